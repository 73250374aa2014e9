#pragma once

#include <span>

#include <QString>

// What the main window is made of: every control with its kind, its text and
// its place in dialog units (see CDialogUnits), in creation order. Creation
// order is also tab order and stacking order, so group boxes come before the
// controls drawn inside them.

enum class ControlKind {
    StaticText,
    GroupBox,
    RadioButton,
    CheckBox,
    DigitEdit,
    TrackBar,
    SortedListBox,
    ListBox,
    IconButton,
    ListView,
    ProgressBar,
    PushButton,
};

struct DialogRect {
    int x;
    int y;
    int width;
    int height;
};

struct ControlLayout {
    int number; // ControlId value, or ControlId::Unnumbered
    ControlKind kind;
    const char* text;
    DialogRect rect;
};

// The client area of the main window, in dialog units.
inline constexpr int MainWindowWidthUnits = 260;
inline constexpr int MainWindowHeightUnits = 344;

// The file list's one column is at least this wide, in pixels; it widens to
// fit longer paths, which the list then scrolls to.
inline constexpr int FileListColumnPixels = 320;

std::span<const ControlLayout> MainWindowControls();

// The object name a numbered widget carries, so it can be found by number.
QString ControlObjectName(int number);
