/*
 * Switches a line edit between showing its text and showing one mask character per typed
 * character.
 */
#include "gui/settings/PasswordField.h"

#include <QLineEdit>

namespace qm::gui {

void MaskPasswordField(QLineEdit& field, bool masked)
{
    field.setStyleSheet(QStringLiteral("lineedit-password-character: 42"));  // "*"
    field.setEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
}

}  // namespace qm::gui
