/*
 * Holds the main window's layout as one constant table and hands it out as a read-only view,
 * together with the rule that turns a control number into an object name. The window walks the
 * rows from first to last and has a widget made for each, so a row's position matters as much as
 * its contents. The same naming rule serves when a widget is created and when it is looked up,
 * which keeps both sides in step.
 */
#include "app/gui/ControlTable.h"

#include <array>

#include "app/gui/ControlIds.h"

namespace {

using namespace ControlId;
using enum ControlKind;

// Rectangles count from the window's client area, not from the enclosing group box. The Files box,
// for example, starts at y 207 and is 130 high, so it ends at 337 and leaves 7 of the window's 344
// units as margin. The array takes its length from the rows, so adding one needs no count changed.
constexpr std::array mainWindowControls{
    ControlLayout{Unnumbered, StaticText, "Drag and drop files on this dialog to convert them.", {7, 7, 162, 8}},

    ControlLayout{Unnumbered, GroupBox, "Output File Format", {7, 23, 102, 57}},
    ControlLayout{FormatJpg, RadioButton, "JPG", {16, 35, 28, 10}},
    ControlLayout{FormatPng, RadioButton, "PNG", {46, 35, 29, 10}},
    ControlLayout{FormatTif, RadioButton, "TIF", {76, 35, 29, 10}},
    ControlLayout{FormatBmp, RadioButton, "BMP", {16, 49, 29, 10}},
    ControlLayout{FormatTga, RadioButton, "TGA", {45, 49, 29, 10}},
    ControlLayout{FormatWebp, RadioButton, "WebP", {75, 49, 29, 10}},
    ControlLayout{FormatAvif, RadioButton, "AVIF", {16, 63, 29, 10}},

    ControlLayout{Unnumbered, GroupBox, "Output Options:", {113, 23, 140, 57}},
    ControlLayout{QualityLabel, StaticText, "Quality:", {121, 36, 26, 8}},
    ControlLayout{QualitySlider, TrackBar, "", {150, 33, 76, 15}},
    ControlLayout{QualityValue, StaticText, "0", {227, 36, 12, 8}},
    ControlLayout{ForceRgba, CheckBox, "Force RGBA", {121, 52, 94, 10}},

    ControlLayout{Unnumbered, GroupBox, "Resolution", {7, 82, 246, 57}},
    ControlLayout{Unnumbered, StaticText, "Width:", {15, 96, 22, 8}},
    ControlLayout{WidthEdit, DigitEdit, "", {55, 95, 40, 12}},
    ControlLayout{WidthAuto, CheckBox, "Auto (keep aspect ratio)", {105, 96, 94, 10}},
    ControlLayout{Unnumbered, StaticText, "Height:", {15, 111, 24, 8}},
    ControlLayout{HeightEdit, DigitEdit, "", {55, 109, 40, 12}},
    ControlLayout{HeightAuto, CheckBox, "Auto (keep aspect ratio)", {105, 110, 94, 10}},
    ControlLayout{Stretch, CheckBox, "Stretch", {15, 124, 41, 10}},
    ControlLayout{AutoFit, CheckBox, "Auto Fit", {105, 124, 41, 10}},
    ControlLayout{AutoCrop, CheckBox, "Auto Crop", {200, 124, 45, 10}},

    ControlLayout{Unnumbered, GroupBox, "Filters", {7, 143, 246, 60}},
    ControlLayout{Sharpen, CheckBox, "Sharpen", {15, 156, 43, 10}},
    ControlLayout{Blur, CheckBox, "Blur", {15, 172, 28, 10}},
    ControlLayout{AvailableScripts, SortedListBox, "", {72, 151, 73, 48}},
    ControlLayout{AddScript, IconButton, "", {147, 151, 18, 16}},
    ControlLayout{RemoveScript, IconButton, "", {147, 183, 18, 16}},
    ControlLayout{ChosenScripts, ListBox, "", {167, 151, 73, 48}},

    ControlLayout{Unnumbered, GroupBox, "Files", {7, 207, 246, 130}},
    ControlLayout{Unnumbered, StaticText, "Num Files:", {14, 218, 34, 8}},
    ControlLayout{FileCount, StaticText, "0", {53, 218, 8, 8}},
    ControlLayout{StopButton, PushButton, "Stop", {193, 214, 50, 13}},
    ControlLayout{FileList, ListView, "", {14, 229, 229, 69}},
    ControlLayout{FilesProgress, ProgressBar, "", {14, 302, 229, 9}},
    ControlLayout{FileProgress, ProgressBar, "", {14, 313, 229, 9}},
    ControlLayout{JobLine, StaticText, "", {14, 325, 229, 8}},
};

} // namespace

// The span points into a constant with static lifetime, so callers may keep it.
std::span<const ControlLayout> MainWindowControls() { return mainWindowControls; }

// 1001 becomes "control1001". Menu actions and the output folder label take their names from here
// too.
QString ControlObjectName(int number) { return QStringLiteral("control%1").arg(number); }
