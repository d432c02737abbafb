/*
 * Checks that the program's pictures are compiled in with the expected sizes and colours, that the
 * logo has opaque white top and left edges, and that the program icon comes out at 32 by 32.
 */
#include <QImage>
#include <QPixmap>
#include <QTest>

#include "desktop/ProgramIcon.h"

using namespace Qt::StringLiterals;

class ImagesTest : public QObject {
    Q_OBJECT

private slots:
    void compiledIn_data();
    void compiledIn();
    void logoBlendsIntoTheIntroductionPage();
    void programIcon();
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
            // Each exact, opaque match adds 1; blended edge pixels count for neither colour.
            yellow += c == qRgb(255, 255, 0);
            red += c == qRgb(255, 0, 0);
        }
    // Each colour must cover more than a fiftieth of the picture: for the 32 by 32 icon 1024 / 50
    // gives 20, so at least 21 pixels.
    QVERIFY(yellow > image.width() * image.height() / 50);
    QVERIFY(red > image.width() * image.height() / 50);
}

void ImagesTest::logoBlendsIntoTheIntroductionPage()
{
    // The logo lies over the white introduction page: opaque, white edges.
    const QImage logo(u":/images/logo.png"_s);
    for (int x = 0; x < logo.width(); ++x) {
        // qRgb sets alpha to 255, so the top edge must be opaque too; the middle row may have any
        // colour.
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
    // QIcon may return a smaller pixmap than requested but does not enlarge one, so equal sizes
    // show that the icon really holds 32 pixels.
    QCOMPARE(icon.pixmap(32, 32).size(), QSize(32, 32));
}

QTEST_MAIN(ImagesTest)
#include "test_images.moc"
