#pragma once

#include <QPixmap>
#include <QString>

namespace arvel {

// A compiled-in picture for a screen of the given pixel ratio: above 1, its
// twice-as-large variant (name@2x.png) where there is one, so nothing is
// drawn blown up from the plain size. The logical size stays the plain one.
QPixmap sharpPicture(const QString &path, qreal pixelRatio);

// The name of a picture's variant for a screen of pixel ratio 2.
QString doubleSizeName(const QString &path);

} // namespace arvel
