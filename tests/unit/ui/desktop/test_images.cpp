#include <QImage>
#include <QPixmap>
#include <QTest>

#include "platform/SharpPicture.h"
#include "ui/desktop/ProgramIcon.h"

using namespace Qt::StringLiterals;

class ImagesTest : public QObject {
    Q_OBJECT

private slots:
    void compiledIn_data();
    void compiledIn();
    void logoBlendsIntoTheIntroductionPage();
    void programIcon();
    void sharpAtTwiceThePixels_data();
    void sharpAtTwiceThePixels();
};

void ImagesTest::compiledIn_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("icon") << u":/images/icon.png"_s << QSize(32, 32);
    QTest::newRow("logo") << u":/images/logo.png"_s << QSize(160, 157);
    QTest::newRow("emblem") << u":/images/emblem.png"_s << QSize(71, 126);
}

void ImagesTest::compiledIn()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    // Linked from the static library: the resources must come along.
    const QImage image(path);
    QVERIFY2(!image.isNull(), qPrintable(path));
    QCOMPARE(image.size(), size);
    QVERIFY(!QPixmap(path).isNull());

    // Drawn in the program's colours: its yellow and its red both show.
    int yellow = 0;
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb c = image.pixel(x, y);
            yellow += c == qRgb(255, 255, 0);
            red += c == qRgb(255, 0, 0);
        }
    QVERIFY(yellow > image.width() * image.height() / 50);
    QVERIFY(red > image.width() * image.height() / 50);
}

void ImagesTest::logoBlendsIntoTheIntroductionPage()
{
    // The logo lies over the white introduction page: opaque, white edges.
    const QImage logo(u":/images/logo.png"_s);
    for (int x = 0; x < logo.width(); ++x) {
        QCOMPARE(logo.pixel(x, 0), qRgb(255, 255, 255));
        QCOMPARE(QColor::fromRgba(logo.pixel(x, logo.height() / 2)).alpha(), 255);
    }
    for (int y = 0; y < logo.height(); ++y)
        QCOMPARE(logo.pixel(0, y), qRgb(255, 255, 255));
}

void ImagesTest::programIcon()
{
    const QIcon icon = arvel::programIcon();
    QVERIFY(!icon.isNull());
    QCOMPARE(icon.pixmap(32, 32).size(), QSize(32, 32));
    // At pixel ratio 2 the window manager gets the drawn 64-pixel icon.
    const QImage twice = icon.pixmap(QSize(32, 32), 2.0).toImage();
    QCOMPARE(twice.size(), QSize(64, 64));
    QCOMPARE(
        twice.convertToFormat(QImage::Format_ARGB32_Premultiplied),
        QImage(u":/images/icon@2x.png"_s).convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

void ImagesTest::sharpAtTwiceThePixels_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QSize>("size");

    QTest::newRow("icon") << u":/images/icon.png"_s << QSize(32, 32);
    QTest::newRow("logo") << u":/images/logo.png"_s << QSize(160, 157);
    QTest::newRow("emblem") << u":/images/emblem.png"_s << QSize(71, 126);
}

void ImagesTest::sharpAtTwiceThePixels()
{
    QFETCH(QString, path);
    QFETCH(QSize, size);

    // The plain screen keeps the plain picture, pixel for pixel.
    const QPixmap plain = arvel::sharpPicture(path, 1.0);
    QCOMPARE(plain.devicePixelRatio(), 1.0);
    QCOMPARE(plain.toImage(), QImage(path).convertToFormat(plain.toImage().format()));

    // Twice the pixels in the same logical size, from the drawn variant
    // (compiled in beside the plain one), not blown up from the plain size.
    const QImage drawn(arvel::doubleSizeName(path));
    QCOMPARE(drawn.size(), size * 2);
    for (const qreal ratio : {1.5, 2.0}) {
        const QPixmap sharp = arvel::sharpPicture(path, ratio);
        QCOMPARE(sharp.deviceIndependentSize().toSize(), size);
        QCOMPARE(sharp.toImage(), drawn.convertToFormat(sharp.toImage().format()));
    }
}

QTEST_MAIN(ImagesTest)
#include "test_images.moc"
