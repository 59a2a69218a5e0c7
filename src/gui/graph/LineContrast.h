#pragma once
// Line colours that stay visible on the graph's background: a configured colour too close to
// the background (grey on grey) is drawn darker or lighter until the eye can tell them apart.
// Closeness is the CIELAB colour difference, so a saturated red of the background's own
// brightness still counts as distinct.

#include <cstdint>

namespace qm::gui {

// The smallest CIELAB difference (ΔE*ab, CIE 1976) a line keeps from the background.
inline constexpr double kMinimumLineContrast = 25.0;

// CIE 1976 colour difference of two 0x00BBGGRR colours.
double ColourDifference(std::uint32_t a, std::uint32_t b);

// colour itself when it differs enough from background; else colour mixed step by step with
// black (when it is not lighter than the background) or white until it does.
std::uint32_t ContrastingLineColour(std::uint32_t colour, std::uint32_t background);

}  // namespace qm::gui
