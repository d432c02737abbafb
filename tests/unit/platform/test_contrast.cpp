// Text on the program's fixed backgrounds keeps the desktop's colour only
// where it reads: at least 4.5:1, else black or white, whichever reads best.
#include <QColor>
#include <QTest>

#include "platform/Contrast.h"

using arvel::contrastRatio;
using arvel::readableTextColor;

class TestContrast : public QObject {
    Q_OBJECT

private slots:
    void ratio_data()
    {
        QTest::addColumn<QColor>("a");
        QTest::addColumn<QColor>("b");
        QTest::addColumn<double>("ratio");
        // The largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
        QTest::newRow("black on white") << QColor(Qt::black) << QColor(Qt::white) << 21.0;
        QTest::newRow("the same") << QColor(255, 255, 0) << QColor(255, 255, 0) << 1.0;
        // Red has a relative luminance of 0.2126, so against black it gives 0.2626 / 0.05 = 5.252.
        // The next row swaps the two colours and must get the same.
        QTest::newRow("either way round") << QColor(255, 0, 0) << QColor(Qt::black) << 5.252;
        QTest::newRow("black on red") << QColor(Qt::black) << QColor(255, 0, 0) << 5.252;
        QTest::newRow("white on red") << QColor(Qt::white) << QColor(255, 0, 0) << 3.998;
        QTest::newRow("black on yellow") << QColor(Qt::black) << QColor(255, 255, 0) << 19.556;
        QTest::newRow("black on grey 192") << QColor(Qt::black) << QColor(192, 192, 192) << 11.541;
    }
    void ratio()
    {
        QFETCH(QColor, a);
        QFETCH(QColor, b);
        QFETCH(double, ratio);
        // The expected ratios are rounded to three decimals, hence a tolerance instead of
        // equality.
        QVERIFY2(qAbs(contrastRatio(a, b) - ratio) < 0.01,
                 qPrintable(QString::number(contrastRatio(a, b))));
    }

    // The button-text colours of the palettes tried, on the list's yellow
    // and red and the About window's grey.
    void readable_data()
    {
        QTest::addColumn<QColor>("preferred");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("drawn");
        const QColor yellow(255, 255, 0);
        const QColor red(255, 0, 0);
        const QColor grey(192, 192, 192);
        const QColor black(Qt::black);
        const QColor white(Qt::white);
        const QColor adwaitaDark(238, 238, 236); // light text of a dark palette
        const QColor darkBlue(0, 0, 128);
        QTest::newRow("default on yellow: kept") << black << yellow << black;
        QTest::newRow("default on red: kept") << black << red << black;
        QTest::newRow("default on grey: kept") << black << grey << black;
        QTest::newRow("dark palette on yellow: black") << adwaitaDark << yellow << black;
        // Black gives 5.252 on red and white only 3.998, so a light text turns black here.
        QTest::newRow("dark palette on red: black reads better than white")
            << adwaitaDark << red << black;
        QTest::newRow("white on grey: black") << white << grey << black;
        // Black would reach 19.556, but about 14.9 is enough: a preferred colour that reads is not
        // traded for a better one.
        QTest::newRow("dark blue on yellow: kept") << darkBlue << yellow << darkBlue;
        QTest::newRow("text the colour of the box: black") << yellow << yellow << black;
        // darker(400) quarters the brightness to about 60 a channel, too near 40 to read. Black
        // reaches only about 1.4 there, white over 14.
        QTest::newRow("on a dark box: white")
            << adwaitaDark.darker(400) << QColor(40, 40, 40) << white;
    }
    void readable()
    {
        QFETCH(QColor, preferred);
        QFETCH(QColor, background);
        QFETCH(QColor, drawn);
        QCOMPARE(readableTextColor(preferred, background), drawn);
        // Can hold on any opaque background: the ratios of black and white against it multiply to
        // 21, so the better one is at least the root of 21, about 4.58.
        QVERIFY(contrastRatio(readableTextColor(preferred, background), background) >= 4.5);
    }
};

QTEST_MAIN(TestContrast)
#include "test_contrast.moc"
