/*
 * Decides at start whether the screen is too small for the window and, if so, builds a message
 * naming the actual width and height.
 */
#include "gui/window/StartChecks.h"

namespace qm::gui {

std::optional<QString> ScreenTooSmallText(QSize screen, bool screenResIgnore)
{
    if (screenResIgnore) return std::nullopt;
    // Both sides must reach the minimum, so 1280x720 still fails on its height.
    if (screen.width() >= kMinimumScreenWidth && screen.height() >= kMinimumScreenHeight) return std::nullopt;
    return QStringLiteral("Screen resolution %1x%2 too low!\n1024x768 is minimum requirement.")
        .arg(screen.width())
        .arg(screen.height());
}

}  // namespace qm::gui
