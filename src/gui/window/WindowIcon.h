#pragma once
// The program's icon, drawn in code so the window has it without an image plugin: a brick
// wall with a bandwidth line across it (share/icons/quillmarten.svg is the same picture).

#include <QIcon>

namespace qm::gui {

QIcon ApplicationIcon();

}  // namespace qm::gui
