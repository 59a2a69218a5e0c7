#pragma once
// What the right-click menu starts outside the program: the user's scripts in the data
// folder, web pages, the clipboard and the Cisco configuration capture file. Behind an
// interface so tests can see what would be started without starting it.

#include "gui/table/ContextMenuItems.h"

#include <QString>
#include <QUrl>

#include <string>

namespace qm::gui {

inline constexpr const char* kPingScript = "QM-Ping.sh";
inline constexpr const char* kTraceRtScript = "QM-TraceRt.sh";
inline constexpr const char* kCustomScript = "QM-Custom.sh";

class ExternalActions {
public:
    virtual ~ExternalActions() = default;
    // Starts program with the one argument, detached, without a shell. False when it could
    // not be started.
    virtual bool StartScript(const QString& program, const QString& argument) = 0;
    // Opens a web address or a local file with the desktop's handler.
    virtual bool OpenUrl(const QUrl& url) = 0;
    virtual void CopyText(const QString& text) = 0;
};

// The real thing: QProcess, QDesktopServices and the clipboard.
class DesktopActions : public ExternalActions {
public:
    bool StartScript(const QString& program, const QString& argument) override;
    bool OpenUrl(const QUrl& url) override;
    void CopyText(const QString& text) override;
};

// What the address items need besides the address.
struct AddressActionContext {
    QString dataFolder;           // where the scripts live
    std::string ipInformationPre;  // IP-Information-Pre
    std::string ipInformationPost; // IP-Information-Post
};

// The script an item runs; empty for the items that run none.
QString ScriptFor(ContextAction action);

// The web address an item opens for address: "http://<address>" or Pre + address + Post;
// an invalid URL when the item opens none, the address is not one IPv4 address or the
// result is not an http or https address.
QUrl AddressUrl(ContextAction action, const std::string& address, const AddressActionContext& context);

// Runs an address item. Nothing happens (and nothing is reported) for an address that is
// not exactly one IPv4 address, a script missing from the data folder, or a start that
// fails. True when something was started, opened or copied.
bool RunAddressAction(const ContextMenuItem& item, const AddressActionContext& context, ExternalActions& actions);

}  // namespace qm::gui
