/*
 * Puts the editors' few message shapes on the message service and fills their templates. Each show
 * or ask call builds a message value and hands it to Ask; the SSH warning goes through Warn
 * together with a do-not-show name. FormatMessage fills the "%s" markers one at a time with
 * Substitute.
 */
#include "gui/editors/EditorMessages.h"

#include "gui/widgets/MessageBox.h"

namespace qm::gui {

namespace {

constexpr const char* kSshRecommendedTitle = "Warning: SSH is recommended";
constexpr const char* kSshRecommendedName = "SSHRec";

// Replaces the "%s" markers in order; text inserted earlier is never searched again.
QString Substitute(const char* format, std::initializer_list<QString> arguments)
{
    const QString pattern = QString::fromUtf8(format);
    QString result;
    qsizetype from = 0;
    for (const QString& argument : arguments) {
        const qsizetype marker = pattern.indexOf(QStringLiteral("%s"), from);
        // With more arguments than markers the rest are dropped; with fewer, the leftover markers
        // stay in the text as "%s".
        if (marker < 0) break;
        result += pattern.mid(from, marker - from);
        result += argument;
        from = marker + 2;
    }
    result += pattern.mid(from);
    return result;
}

}  // namespace

void ShowInformation(MessageService& messages, QWidget* parent, const QString& text)
{
    messages.Ask(parent, InformationMessage(text));
}

void ShowRefusal(MessageService& messages, QWidget* parent, const QString& text)
{
    messages.Ask(parent, WarningMessage(text));
}

bool AskYesNo(MessageService& messages, QWidget* parent, const QString& question)
{
    // Any result other than MessageResult::Yes counts as No.
    return messages.Ask(parent, QuestionMessage(question)) == MessageResult::Yes;
}

void WarnSshRecommended(MessageService& messages, QWidget* parent)
{
    DoNotShowWarning warning;
    warning.title = QString::fromLatin1(kSshRecommendedTitle);
    warning.paragraphs = {
        QStringLiteral("Telnet sends login names and passwords across the network as plain text."),
        QStringLiteral("SSH is recommended wherever the firewall offers it."),
    };
    warning.doNotShowName = QString::fromLatin1(kSshRecommendedName);
    messages.Warn(parent, warning);
}

QString FormatMessage(const char* format, const QString& first)
{
    return Substitute(format, {first});
}

QString FormatMessage(const char* format, const QString& first, const QString& second)
{
    return Substitute(format, {first, second});
}

}  // namespace qm::gui
