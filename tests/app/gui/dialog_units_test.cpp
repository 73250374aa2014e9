/*
 * Checks that CDialogUnits derives its base units from a font and turns dialog units into whole
 * pixels. Each expected value is computed again here, from QFontMetrics or in floating point, and
 * compared over several font sizes. Both tests take their rows from the function of the same name
 * ending in _data.
 */
#include <cmath>

#include <QFont>
#include <QFontMetrics>
#include <QTest>

#include "app/gui/DialogUnits.h"

namespace {

QFont FontOfPixelSize(int pixels)
{
    // A size in pixels, not points, keeps the result independent of the screen's resolution.
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

} // namespace

class DialogUnitsTest : public QObject {
    Q_OBJECT

private slots:
    void baseUnitsFollowTheFont_data();
    void baseUnitsFollowTheFont();
    void unitsRoundToNearestPixel_data();
    void unitsRoundToNearestPixel();
};

void DialogUnitsTest::baseUnitsFollowTheFont_data()
{
    QTest::addColumn<int>("pixelSize");
    for (int pixels : {8, 11, 13, 20, 32})
        QTest::newRow(qPrintable(QString::number(pixels))) << pixels;
}

void DialogUnitsTest::baseUnitsFollowTheFont()
{
    QFETCH(int, pixelSize);
    const QFont font = FontOfPixelSize(pixelSize);
    const CDialogUnits units(font);
    const QFontMetrics metrics(font);

    double advances = 0;
    // Each pass adds one capital and its small letter, 26 times two.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        advances += metrics.horizontalAdvance(QLatin1Char(letter)) +
                    metrics.horizontalAdvance(QLatin1Char(char(letter - 'A' + 'a')));
    // The mean of the 52 letters, within rounding and kerning.
    QVERIFY2(std::abs(units.BaseWidth() - advances / 52) <= 1.0,
             qPrintable(QStringLiteral("%1 vs %2").arg(units.BaseWidth()).arg(advances / 52)));
    QCOMPARE(units.BaseHeight(), metrics.height());

    // Four horizontal units are one average character, eight vertical ones a line.
    QCOMPARE(units.HorizontalPixels(4), units.BaseWidth());
    QCOMPARE(units.VerticalPixels(8), units.BaseHeight());
    // 40 horizontal units are ten average characters and 80 vertical ones ten lines.
    QCOMPARE(units.ToPixels(DialogRect{4, 8, 40, 80}), QRect(units.BaseWidth(), units.BaseHeight(),
                                                              10 * units.BaseWidth(), 10 * units.BaseHeight()));
}

void DialogUnitsTest::unitsRoundToNearestPixel_data()
{
    QTest::addColumn<int>("unitCount");
    // Small counts reach the halves, and -3 the negative side: with a base width of 6, -3 * 6 / 4
    // is -4.5 and must give -5.
    for (int count : {0, 1, 2, 3, 5, 7, 9, 13, 162, 246, 260, 306, -3})
        QTest::newRow(qPrintable(QString::number(count))) << count;
}

void DialogUnitsTest::unitsRoundToNearestPixel()
{
    QFETCH(int, unitCount);
    for (int pixels : {9, 12, 17}) {
        const CDialogUnits units(FontOfPixelSize(pixels));
        // Halves go away from zero.
        const auto nearest = [](double value) { return int(value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5)); };
        QCOMPARE(units.HorizontalPixels(unitCount), nearest(unitCount * units.BaseWidth() / 4.0));
        QCOMPARE(units.VerticalPixels(unitCount), nearest(unitCount * units.BaseHeight() / 8.0));
    }
}

// The include after it supplies the meta-object code of the Q_OBJECT class declared in this source
// file.
QTEST_MAIN(DialogUnitsTest)
#include "dialog_units_test.moc"
