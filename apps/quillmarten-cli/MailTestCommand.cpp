/*
 * Registers the mail-test subcommand and, when it runs, sends one test message using SMTP settings
 * taken from the loaded global configuration plus the optional CA file. A failure goes to err with
 * the debug log path and status 1; success goes to out with status 0.
 */
#include "MailTestCommand.h"

#include "alerts/SmtpClient.h"
#include "alerts/SmtpSettings.h"
#include "support/HarrowUtils.h"

#include <CLI/CLI.hpp>

#include <iostream>

namespace qm::cli {

MailTestCommand::MailTestCommand(CLI::App& app)
{
    command_ = app.add_subcommand("mail-test", "Send a test e-mail with the SMTP settings (SMTPServer, "
                                               "SMTPEmailFrom, SMTPEmailTo, SMTPServerAuth, SMTPUser, SMTPPass)");
    // CLI::ExistingFile rejects a path that does not exist at parse time. When the option is not
    // given, caFile_ stays an empty path.
    command_->add_option("--ca-file", caFile_, "Trust the server certificate signed by this CA file (PEM)")
        ->check(CLI::ExistingFile);
}

bool MailTestCommand::Chosen() const
{
    return command_->parsed();
}

int MailTestCommand::Run(std::ostream& out, std::ostream& err, const ProgramEnvironment& env) const
{
    const GlobalSettings& global = env.configuration.global;
    SmtpSettings settings = SmtpSettingsFrom(global);
    settings.caFile = caFile_;
    const MailSendResult result = SendTestMail(settings, global.alertText);
    // A false result carries the failure text in result.error.
    if (!result) {
        err << "quillmarten-cli: An error (" << result.error << ") has occurred. Details are in "
            << CHarrowUtils::Instance().DebugLogPath().string() << '\n';
        return 1;
    }
    out << "Testing email settings has completed successfully. If test email has not been received, please check "
        << kDebugLogFileName << " for details.\n";
    return 0;
}

}  // namespace qm::cli
