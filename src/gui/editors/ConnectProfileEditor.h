#pragma once
// "Connect Profile Editor": saves the main window's quick-connect entries (firewall type,
// address, protocol, port, login name and password, enable login and password) as a stored
// connection profile. Only those values are written; the others take their defaults when the
// profile is loaded.

#include "config/ConnectionProfile.h"
#include "gui/editors/EditorHelp.h"

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace qm {
class SettingsStore;
}

namespace qm::gui {

class ConnectionFields;
class MessageService;

class ConnectProfileEditor : public QDialog {
    Q_OBJECT
public:
    ConnectProfileEditor(SettingsStore& store, MessageService& messages, const ConnectionProfile& current,
                         const QString& suggestedName, QWidget* parent = nullptr);
    ~ConnectProfileEditor() override;

    // The Save button: true when the profile was stored, and the dialog then accepted.
    bool Save();
    void Help();

    // The name the profile was stored under; empty until saved.
    const QString& SavedName() const { return savedName_; }
    ConnectionProfile CurrentValues() const;

    void SetHelpOpener(HelpOpener opener) { helpOpener_ = std::move(opener); }

    QLineEdit* ProfileName() const { return profileName_; }
    ConnectionFields& Fields() const { return *fields_; }
    QPushButton* SaveButton() const { return saveButton_; }
    QPushButton* HelpButton() const { return helpButton_; }
    QPushButton* CancelButton() const { return cancelButton_; }

private:
    SettingsStore& store_;
    MessageService& messages_;
    HelpOpener helpOpener_;
    ConnectionProfile current_;
    QString savedName_;

    QLineEdit* profileName_ = nullptr;
    ConnectionFields* fields_ = nullptr;
    QPushButton* saveButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

}  // namespace qm::gui
