#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

#include "app/gui/ControlTable.h"

// Converts dialog units to pixels for one font, so a window laid out in
// dialog units keeps its arrangement whatever font the desktop uses. A
// horizontal unit is a quarter of the font's average character width (the
// mean advance of A-Z and a-z), a vertical unit an eighth of its height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int BaseWidth() const { return baseWidth; }
    int BaseHeight() const { return baseHeight; }

    int HorizontalPixels(int units) const;
    int VerticalPixels(int units) const;
    QSize ToPixels(int widthUnits, int heightUnits) const;
    QRect ToPixels(const DialogRect& rect) const;

private:
    int baseWidth;
    int baseHeight;
};
