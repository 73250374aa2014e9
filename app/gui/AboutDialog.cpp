#include "app/gui/AboutDialog.h"

#include <algorithm>

#include <QKeyEvent>
#include <QLabel>

#include "app/gui/DialogUnits.h"
#include "app/gui/ProjectIcons.h"

namespace {

struct AboutLine {
    const char* caption;
    const char* value;
    int y; // dialog units
};

// The project's own contact details; no person is named.
constexpr AboutLine aboutLines[] = {
    {"Author:", "The Plavenor developers", 7},
    {"EMail:", "plavenor@example.org", 21},
    {"Website:", "https://example.org/plavenor", 35},
};

constexpr int aboutWidthUnits = 167;
constexpr int aboutHeightUnits = 50;
constexpr int captionX = 40;
constexpr int valueX = 87;
constexpr int iconX = 7;
constexpr int iconY = 15;
constexpr int iconPixels = 32;
constexpr int marginUnits = 7;

} // namespace

CAboutDialog::CAboutDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(QStringLiteral("About Plavenor"));
    setWindowIcon(ProgramIcon());
    const CDialogUnits units(font());

    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("aboutIcon"));
    icon->setPixmap(ProgramIcon().pixmap(iconPixels, iconPixels));
    icon->setGeometry(units.HorizontalPixels(iconX), units.VerticalPixels(iconY), iconPixels, iconPixels);

    // The values keep their natural width; the box widens when a value would
    // not fit in the classic 167 units.
    int right = units.HorizontalPixels(aboutWidthUnits);
    for (const AboutLine& line : aboutLines) {
        auto* caption = new QLabel(QString::fromUtf8(line.caption), this);
        caption->move(units.HorizontalPixels(captionX), units.VerticalPixels(line.y));
        caption->adjustSize();
        auto* value = new QLabel(QString::fromUtf8(line.value), this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->move(units.HorizontalPixels(valueX), units.VerticalPixels(line.y));
        value->adjustSize();
        right = std::max(right, value->geometry().right() + 1 + units.HorizontalPixels(marginUnits));
    }
    setFixedSize(right, units.VerticalPixels(aboutHeightUnits));
}

void CAboutDialog::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        accept();
        return;
    case Qt::Key_Escape:
        event->accept(); // swallowed: Escape must not end the box
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
