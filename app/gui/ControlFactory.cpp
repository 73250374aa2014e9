/*
 * Turns one row of the control table into a Qt widget: its kind picks a helper that builds and
 * configures the widget, its number becomes the object name, and its rectangle in dialog units
 * becomes pixel geometry. Kinds that show text are then widened if their font needs more room. The
 * helpers keep no state, and each widget belongs to the parent passed in, so callers delete
 * nothing. The main window later finds the widgets by object name to connect and fill them.
 */
#include "app/gui/ControlFactory.h"

#include <algorithm>

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QTreeWidget>

#include "app/gui/ControlIds.h"
#include "app/gui/DialogUnits.h"

namespace {

constexpr int arrowIconPixels = 16;

// The frame's top edge runs through the middle of the title, as the dialog
// units assume; styles that put the title above the frame would push the
// frame into the controls below it.
QWidget* CreateGroupBox(const QString& title, QWidget* parent)
{
    auto* box = new QGroupBox(title, parent);
    box->setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid palette(mid); border-radius: 3px;"
                                      " margin-top: 0.5em; }"
                                      "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
    return box;
}

QWidget* CreateDigitEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setAcceptDrops(false); // dropped files belong to the window
    // The pattern also matches an empty text, so the edit can be cleared, and it sets no limit on
    // length; whoever reads the edit has to cope with both. The edit owns the validator.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

QWidget* CreateTrackBar(QWidget* parent)
{
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setTickPosition(QSlider::TicksAbove);
    slider->setTickInterval(1);
    slider->setFocusPolicy(Qt::StrongFocus);
    return slider;
}

QWidget* CreateListBox(QWidget* parent, bool sorted)
{
    auto* list = new QListWidget(parent);
    // With sorting off, entries stay in the order they were added, which matters for the chosen
    // scripts: the window passes them on in row order.
    list->setSortingEnabled(sorted);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    return list;
}

QWidget* CreateIconButton(QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setIconSize(QSize(arrowIconPixels, arrowIconPixels));
    return button;
}

QWidget* CreateListView(QWidget* parent)
{
    auto* list = new QTreeWidget(parent);
    list->setColumnCount(1);
    list->setHeaderHidden(true);
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A failed row's reason sits on a line below it that never folds away;
    // a double-click opens a written file instead.
    list->setItemsExpandable(false);
    list->setExpandsOnDoubleClick(false);
    // A stretched last section would tie the column to the width of the view; without it the
    // column keeps the width it is given and the list can scroll sideways to long paths.
    list->header()->setStretchLastSection(false);
    list->setColumnWidth(0, FileListColumnPixels);
    // Rows show the thumbnail written at this square size: a line of text
    // high, and never smaller than the status icons.
    const int iconSide = std::max(16, list->fontMetrics().height());
    list->setIconSize(QSize(iconSide, iconSide));
    return list;
}

QWidget* CreateProgressBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    // A starting range that suits a percentage; the window gives the bar that counts files a new
    // range for each job.
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

QWidget* CreateWidget(const ControlLayout& layout, QWidget* parent)
{
    const QString text = QString::fromUtf8(layout.text);
    switch (layout.kind) {
    case ControlKind::StaticText: {
        auto* label = new QLabel(text, parent);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return label;
    }
    case ControlKind::GroupBox:
        return CreateGroupBox(text, parent);
    case ControlKind::RadioButton: {
        auto* radio = new QRadioButton(text, parent);
        radio->setFocusPolicy(Qt::ClickFocus); // not a tab stop
        return radio;
    }
    case ControlKind::CheckBox:
        return new QCheckBox(text, parent);
    case ControlKind::DigitEdit:
        return CreateDigitEdit(parent);
    case ControlKind::TrackBar:
        return CreateTrackBar(parent);
    case ControlKind::SortedListBox:
        return CreateListBox(parent, true);
    case ControlKind::ListBox:
        return CreateListBox(parent, false);
    case ControlKind::IconButton:
        return CreateIconButton(parent);
    case ControlKind::ListView:
        return CreateListView(parent);
    case ControlKind::ProgressBar:
        return CreateProgressBar(parent);
    case ControlKind::PushButton: {
        auto* button = new QPushButton(text, parent);
        button->setAutoDefault(false); // Enter does nothing in the window
        return button;
    }
    }
    // Reached only by a kind outside the enumeration. CreateControl uses the result unchecked, so
    // a new ControlKind needs its case above.
    return nullptr;
}

} // namespace

QWidget* CreateControl(const ControlLayout& layout, const CDialogUnits& units, QWidget* parent)
{
    QWidget* widget = CreateWidget(layout, parent);
    // Unnumbered rows stay nameless; otherwise they would share the name made from -1 and a lookup
    // could not tell them apart.
    if (layout.number != ControlId::Unnumbered)
        widget->setObjectName(ControlObjectName(layout.number));
    // The geometry comes before the widening, which compares the text's needs with the width set
    // here.
    widget->setGeometry(units.ToPixels(layout.rect));
    if (layout.kind == ControlKind::StaticText || layout.kind == ControlKind::CheckBox ||
        layout.kind == ControlKind::RadioButton || layout.kind == ControlKind::PushButton)
        WidenToFitText(widget);
    return widget;
}

void WidenToFitText(QWidget* control)
{
    // With a width of 14 pixels and a text needing 21, the control grows to 21; a later text
    // needing 7 leaves it at 21. The left edge and the height stay put.
    const int needed = control->sizeHint().width();
    if (needed > control->width())
        control->resize(needed, control->height());
}
