#pragma once
// The few kinds of message the profile editors show, all through the program's message
// service so that tests answer in the user's place.

#include <QString>

class QWidget;

namespace qm::gui {

class MessageService;

// OK with an information icon: a change was made.
void ShowInformation(MessageService& messages, QWidget* parent, const QString& text);
// OK with a warning icon: the input was refused or a change failed.
void ShowRefusal(MessageService& messages, QWidget* parent, const QString& text);
// A Yes/No question; true for Yes.
bool AskYesNo(MessageService& messages, QWidget* parent, const QString& question);
// "Warning: SSH is recommended", unless the user asked never to see it again.
void WarnSshRecommended(MessageService& messages, QWidget* parent);

// printf-like "%s" substitution for the editors' message templates, which come with the
// program; the arguments are user text and are inserted literally.
QString FormatMessage(const char* format, const QString& first);
QString FormatMessage(const char* format, const QString& first, const QString& second);

}  // namespace qm::gui
