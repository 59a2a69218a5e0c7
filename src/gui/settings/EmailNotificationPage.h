#pragma once
// "Email Notification": the alert e-mail settings and "Test email settings", which sends the
// test message with the page's current values on a worker thread and reports the result
// here on the window's thread.

#include "gui/settings/SettingsPage.h"

#include <memory>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QThread;

namespace qm::gui {

inline constexpr const char* kTestMailQuestion =
    "Testing email settings can take up to 30 seconds. If an error occurs, please check QuillmartenDebug.txt for "
    "details. OK to proceed?";
inline constexpr const char* kTestMailSucceeded =
    "Testing email settings has completed successfully. If test email has not been received, please check "
    "QuillmartenDebug.txt for details.";
inline constexpr const char* kTestMailFailedQuestion =
    "An error (%1) has occured, would you like QuillmartenDebug.txt opened?";

class EmailNotificationPage : public SettingsPage {
    Q_OBJECT
public:
    explicit EmailNotificationPage(SettingsPageContext context, QWidget* parent = nullptr);
    // Waits for a test message still being sent: the worker must not outlive the page.
    ~EmailNotificationPage() override;

    QLineEdit* AlertTextField() const { return alertText_; }
    QLineEdit* FromField() const { return from_; }
    QLineEdit* ToField() const { return to_; }
    QLineEdit* ServerField() const { return server_; }
    QCheckBox* AuthenticationBox() const { return authentication_; }
    QLineEdit* UserField() const { return user_; }
    QLineEdit* PasswordField() const { return password_; }
    QPushButton* TestButton() const { return test_; }
    bool TestRunning() const;

    // The settings with the page's current values in place.
    GlobalSettings WithPageValues() const;

    // What "Test email settings" does.
    void TestMailSettings();

    void Store() override;
    void ResetToDefaults() override;

signals:
    void TestMailFinished(bool sent);

private:
    void ShowValues(const GlobalSettings& settings);
    void EnableLogin();
    void ReportTestResult(const MailSendResult& result);

    QLineEdit* alertText_ = nullptr;
    QLineEdit* from_ = nullptr;
    QLineEdit* to_ = nullptr;
    QLineEdit* server_ = nullptr;
    QCheckBox* authentication_ = nullptr;
    QLineEdit* user_ = nullptr;
    QLineEdit* password_ = nullptr;
    QPushButton* test_ = nullptr;
    std::unique_ptr<QThread> mailThread_;
};

}  // namespace qm::gui
