#pragma once
// The checks the desktop program makes before its window opens.

#include <QSize>
#include <QString>

#include <optional>

namespace qm::gui {

inline constexpr int kMinimumScreenWidth = 1024;
inline constexpr int kMinimumScreenHeight = 768;

// "Screen resolution %dx%d too low!\n1024x768 is minimum requirement." for a screen below
// 1024 x 768 unless ScreenResIgnore is set; no value when the window may open.
std::optional<QString> ScreenTooSmallText(QSize screen, bool screenResIgnore);

}  // namespace qm::gui
