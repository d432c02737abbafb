#pragma once

#include <QColor>

namespace arvel {

// The contrast ratio of two colours as the web's accessibility guidelines
// define it, from 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);

// Text on a background of a fixed colour: the preferred colour (the desktop
// palette's) where it reads well enough, at least 4.5:1 against it, and
// otherwise black or white, whichever reads better.
QColor readableTextColor(const QColor &preferred, const QColor &background);

} // namespace arvel
