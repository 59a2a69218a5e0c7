#pragma once
// Password fields show "*" for every character unless the user asks to see the text.

class QLineEdit;

namespace qm::gui {

void MaskPasswordField(QLineEdit& field, bool masked);

}  // namespace qm::gui
