/*
 * Measures the font once on construction, then scales by the two base sizes, so a later font
 * change needs a new converter.
 */
#include "app/gui/DialogUnits.h"

#include <QFontMetrics>
#include <QString>

namespace {

// units * base / divisor, rounded half away from zero as the classic
// conversion does.
int ScaleUnits(int units, int base, int divisor)
{
    // Integer division drops the fraction, so half the divisor is added first: 6 units at base 7
    // over 4 give (42 + 2) / 4 = 11, and -6 units give -11.
    const long long product = static_cast<long long>(units) * base;
    const long long half = divisor / 2;
    return static_cast<int>(product >= 0 ? (product + half) / divisor : (product - half) / divisor);
}

int AverageCharacterWidth(const QFontMetrics& metrics)
{
    // A total advance of 390 gives 390 / 26 = 15, then (15 + 1) / 2 = 8, for a mean of 7.5.
    const int alphabetWidth = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The mean of 52 advances, rounded.
    return (alphabetWidth / 26 + 1) / 2;
}

} // namespace

CDialogUnits::CDialogUnits(const QFont& font)
{
    const QFontMetrics metrics(font);
    baseWidth = AverageCharacterWidth(metrics);
    baseHeight = metrics.height();
}

int CDialogUnits::HorizontalPixels(int units) const { return ScaleUnits(units, baseWidth, 4); }

int CDialogUnits::VerticalPixels(int units) const { return ScaleUnits(units, baseHeight, 8); }

QSize CDialogUnits::ToPixels(int widthUnits, int heightUnits) const
{
    return {HorizontalPixels(widthUnits), VerticalPixels(heightUnits)};
}

QRect CDialogUnits::ToPixels(const DialogRect& rect) const
{
    return {HorizontalPixels(rect.x), VerticalPixels(rect.y), HorizontalPixels(rect.width),
            VerticalPixels(rect.height)};
}
