/*
 * Carries out the address items of the right-click menu. RunAddressAction checks the address
 * again, then routes by action. Scripts from the data folder go through StartScript, web pages
 * built by AddressUrl go through OpenUrl, and the address itself goes through CopyText.
 */
#include "gui/table/ExternalActions.h"

#include "gui/table/Ipv4Text.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>

namespace qm::gui {

bool DesktopActions::StartScript(const QString& program, const QString& argument)
{
    // The argument goes as one list entry, so blanks or shell characters in it reach the script
    // unchanged.
    return QProcess::startDetached(program, {argument});
}

bool DesktopActions::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

void DesktopActions::CopyText(const QString& text)
{
    // The clipboard pointer is tested before use, so a missing clipboard copies nothing.
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
}

QString ScriptFor(ContextAction action)
{
    switch (action) {
    case ContextAction::Ping: return QString::fromLatin1(kPingScript);
    case ContextAction::TraceRt: return QString::fromLatin1(kTraceRtScript);
    case ContextAction::CustomCommand: return QString::fromLatin1(kCustomScript);
    default: return {};
    }
}

QUrl AddressUrl(ContextAction action, const std::string& address, const AddressActionContext& context)
{
    if (!IsIpAddressText(address)) return {};
    std::string text;
    const bool ipv6 = address.find(':') != std::string::npos;
    if (action == ContextAction::Http) text = ipv6 ? "http://[" + address + "]" : "http://" + address;
    else if (action == ContextAction::IpInformation) text = context.ipInformationPre + address + context.ipInformationPost;
    else return {};
    QUrl url(QString::fromStdString(text), QUrl::StrictMode);
    // Only web pages; the setting must not turn the menu into a way to open local programs.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return {};
    return url;
}

bool RunAddressAction(const ContextMenuItem& item, const AddressActionContext& context, ExternalActions& actions)
{
    if (!IsIpAddressText(item.address)) return false;
    const QString address = QString::fromStdString(item.address);
    switch (item.action) {
    case ContextAction::Ping:
    case ContextAction::TraceRt:
    case ContextAction::CustomCommand: {
        // An empty folder is refused, because QDir would then resolve the script against the
        // working directory.
        if (context.dataFolder.isEmpty()) return false;
        const QString script = QDir(context.dataFolder).filePath(ScriptFor(item.action));
        // Only an existing regular file is started, and it is started by its absolute path.
        if (!QFileInfo(script).isFile()) return false;
        return actions.StartScript(QFileInfo(script).absoluteFilePath(), address);
    }
    case ContextAction::Http:
    case ContextAction::IpInformation: {
        const QUrl url = AddressUrl(item.action, item.address, context);
        return url.isValid() && actions.OpenUrl(url);
    }
    case ContextAction::CopyAddress:
        actions.CopyText(address);
        return true;
    default:
        return false;
    }
}

}  // namespace qm::gui
