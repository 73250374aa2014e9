#include "app/gui/AboutDialog.h"

#include <algorithm>
#include <vector>

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QtGlobal>

#include "app/LibraryVersions.h"
#include "app/gui/DialogUnits.h"
#include "app/gui/ProjectIcons.h"

namespace {

struct AboutLine {
    QString caption; // empty for a continuation line
    QString value;
};

// Only what is known for certain: the program, its version and build, and
// the libraries it runs on. No licence is shown: the project states none.
std::vector<AboutLine> AboutLines()
{
    std::vector<AboutLine> lines = {
        {QStringLiteral("Program:"), QStringLiteral("Plavenor")},
        {QStringLiteral("Version:"), QStringLiteral(PLAVENOR_VERSION)},
        {QStringLiteral("Built:"), QString::fromStdString(PlavenorBuildDate())},
        {QStringLiteral("Libraries:"), QStringLiteral("Qt ") + QString::fromLatin1(qVersion())},
    };
    for (const LibraryVersion& library : CoreLibraryVersions())
        lines.push_back({QString(), QString::fromStdString(library.name + " " + library.version)});
    return lines;
}

constexpr int aboutWidthUnits = 167;
constexpr int firstLineY = 7;
constexpr int lineStepUnits = 14;
constexpr int bottomUnits = 15; // below the last line's top
constexpr int captionX = 40;
constexpr int valueX = 87;
constexpr int iconX = 7;
constexpr int iconY = 15;
constexpr int iconPixels = 32;
constexpr int marginUnits = 7;
constexpr int buttonWidthUnits = 50;
constexpr int buttonHeightUnits = 14;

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
    int y = firstLineY;
    for (const AboutLine& line : AboutLines()) {
        if (!line.caption.isEmpty()) {
            auto* caption = new QLabel(line.caption, this);
            caption->move(units.HorizontalPixels(captionX), units.VerticalPixels(y));
            caption->adjustSize();
        }
        auto* value = new QLabel(line.value, this);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->move(units.HorizontalPixels(valueX), units.VerticalPixels(y));
        value->adjustSize();
        right = std::max(right, value->geometry().right() + 1 + units.HorizontalPixels(marginUnits));
        y += lineStepUnits;
    }
    // Close sits under the lines at the right; Enter presses it.
    auto* close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("aboutClose"));
    close->setDefault(true);
    const int buttonTop = y - lineStepUnits + bottomUnits;
    const int buttonWidth = std::max(units.HorizontalPixels(buttonWidthUnits), close->sizeHint().width());
    close->setGeometry(right - units.HorizontalPixels(marginUnits) - buttonWidth, units.VerticalPixels(buttonTop),
                       buttonWidth, units.VerticalPixels(buttonHeightUnits));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    close->setFocus();
    setFixedSize(right, units.VerticalPixels(buttonTop + buttonHeightUnits + marginUnits));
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
