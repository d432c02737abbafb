/*
 * Loads a picture, preferring its @2x variant on dense screens and falling back to the plain file.
 */
#include "platform/SharpPicture.h"

using namespace Qt::StringLiterals;

namespace arvel {

QString doubleSizeName(const QString &path)
{
    QString name = path;
    const qsizetype dot = name.lastIndexOf(u'.');
    name.insert(dot < 0 ? name.size() : dot, u"@2x"_s);
    return name;
}

QPixmap sharpPicture(const QString &path, qreal pixelRatio)
{
    if (pixelRatio > 1.0) {
        QPixmap twice(doubleSizeName(path));
        if (!twice.isNull()) {
            // A variant 64 pixels wide thus counts as 32, even at a ratio of 1.5.
            twice.setDevicePixelRatio(2.0);
            return twice;
        }
    }
    return QPixmap(path);
}

} // namespace arvel
