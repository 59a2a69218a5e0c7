#pragma once
// Pictures of the window in a given state for the user guide, taken by the program itself
// (offscreen as well): the pointer resting on a graph, a graph point's record shown once,
// a quick-find filter in force.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::gui {

class MainWindow;

struct ScreenshotScene {
    enum class Kind { Plain, Hover, TimePoint, Find };
    Kind kind = Kind::Plain;
    std::string findText;  // Find
};

// "hover", "time-point", "find=TEXT" (TEXT not empty), or empty for the plain window; no
// value for anything else.
std::optional<ScreenshotScene> ParseScreenshotScene(std::string_view text);

// Brings the window into the scene, then calls ready on the window's thread once it can be
// photographed. A time point is answered without a question (the window's messages must
// not need a person).
void SetUpScreenshotScene(MainWindow& window, const ScreenshotScene& scene, std::function<void()> ready);

}  // namespace qm::gui
