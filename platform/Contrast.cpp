/*
 * Weighs a colour's linear channels into one luminance, compares two colours by it, and picks a
 * text colour from the result.
 */
#include "platform/Contrast.h"

#include <algorithm>
#include <cmath>

namespace arvel {

namespace {

constexpr double kReadable = 4.5;

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(static_cast<double>(rgb.redF())) +
           0.7152 * linear(static_cast<double>(rgb.greenF())) +
           0.0722 * linear(static_cast<double>(rgb.blueF()));
}

} // namespace

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // Adding 0.05 keeps the divisor above zero: white on black is 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableTextColor(const QColor &preferred, const QColor &background)
{
    if (contrastRatio(preferred, background) >= kReadable)
        return preferred;
    const QColor black(0, 0, 0);
    const QColor white(255, 255, 255);
    // The two ratios multiply to 21, so the better one is at least about 4.58, above kReadable.
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

} // namespace arvel
