/*
 * Measures how far apart two colours look. When a line colour is too close to the graph
 * background, it is shifted towards black or white in steps of ten percent until the CIELAB
 * difference reaches kMinimumLineContrast.
 */
#include "gui/graph/LineContrast.h"

#include <cmath>

namespace qm::gui {

namespace {

struct Lab {
    double l = 0;
    double a = 0;
    double b = 0;
};

double Linear(std::uint32_t component)
{
    const double c = static_cast<double>(component) / 255.0;
    // The sRGB decoding curve: turns one 0–255 channel into linear light, using a straight segment
    // for the darkest values.
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double LabF(double t)
{
    constexpr double kEpsilon = 216.0 / 24389.0;
    constexpr double kKappa = 24389.0 / 27.0;
    // CIELAB's cube-root curve, which turns into a straight line below kEpsilon so that very dark
    // values do not rise too steeply.
    return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0;
}

// sRGB (0x00BBGGRR) to CIELAB under D65.
Lab ToLab(std::uint32_t colour)
{
    // Red sits in the low byte and blue in bits 16–23.
    const double r = Linear(colour & 0xFF);
    const double g = Linear((colour >> 8) & 0xFF);
    const double b = Linear((colour >> 16) & 0xFF);
    const double x = (0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047;
    const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double z = (0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883;
    const double fx = LabF(x);
    const double fy = LabF(y);
    const double fz = LabF(z);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

std::uint32_t Mix(std::uint32_t colour, std::uint32_t target, int percent)
{
    std::uint32_t mixed = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const int from = static_cast<int>((colour >> shift) & 0xFF);
        const int to = static_cast<int>((target >> shift) & 0xFF);
        // Each channel moves in an integer step; for example, 200 mixed 30 percent towards 0 gives
        // 200 + (-200 * 30 / 100) = 140. Bits above 23 are not carried over.
        mixed |= static_cast<std::uint32_t>(from + (to - from) * percent / 100) << shift;
    }
    return mixed;
}

}  // namespace

double ColourDifference(std::uint32_t a, std::uint32_t b)
{
    const Lab first = ToLab(a);
    const Lab second = ToLab(b);
    return std::hypot(first.l - second.l, first.a - second.a, first.b - second.b);
}

std::uint32_t ContrastingLineColour(std::uint32_t colour, std::uint32_t background)
{
    // The top byte is dropped, so the colour returned is only the 24-bit colour.
    colour &= 0x00FFFFFF;
    if (ColourDifference(colour, background) >= kMinimumLineContrast) return colour;
    // A colour that is not lighter than the background is darkened, and a lighter one is
    // lightened, so each step widens the gap in brightness.
    const bool darken = ToLab(colour).l <= ToLab(background).l;
    const std::uint32_t target = darken ? 0x00000000 : 0x00FFFFFF;
    for (int percent = 10; percent < 100; percent += 10) {
        const std::uint32_t shifted = Mix(colour, target, percent);
        if (ColourDifference(shifted, background) >= kMinimumLineContrast) return shifted;
    }
    // When even the 90 percent step is not enough, pure black or pure white is returned whatever
    // its difference.
    return target;
}

}  // namespace qm::gui
