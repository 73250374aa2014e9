#include "app/gui/ControlTable.h"

#include <array>

#include "app/gui/ControlIds.h"

namespace {

using namespace ControlId;
using enum ControlKind;

constexpr std::array mainWindowControls{
    ControlSpec{Unnumbered, StaticText, "Drag and drop files on this dialog to convert them.", {7, 7, 162, 8}},

    ControlSpec{Unnumbered, GroupBox, "Output File Format", {7, 23, 102, 57}},
    ControlSpec{FormatJpg, RadioButton, "JPG", {16, 35, 28, 10}},
    ControlSpec{FormatPng, RadioButton, "PNG", {46, 35, 29, 10}},
    ControlSpec{FormatTif, RadioButton, "TIF", {76, 35, 29, 10}},
    ControlSpec{FormatBmp, RadioButton, "BMP", {16, 49, 29, 10}},
    ControlSpec{FormatTga, RadioButton, "TGA", {45, 49, 29, 10}},
    ControlSpec{FormatWebp, RadioButton, "WebP", {76, 49, 29, 10}},
    ControlSpec{FormatAvif, RadioButton, "AVIF", {16, 63, 29, 10}},

    ControlSpec{Unnumbered, GroupBox, "Output Options:", {113, 23, 140, 57}},
    ControlSpec{QualityLabel, StaticText, "Quality:", {121, 36, 26, 8}},
    ControlSpec{QualitySlider, TrackBar, "", {150, 33, 76, 15}},
    ControlSpec{QualityValue, StaticText, "0", {227, 36, 12, 8}},
    ControlSpec{ForceRgba, CheckBox, "Force RGBA", {121, 52, 94, 10}},

    ControlSpec{Unnumbered, GroupBox, "Resolution", {7, 82, 246, 57}},
    ControlSpec{Unnumbered, StaticText, "Width:", {15, 96, 22, 8}},
    ControlSpec{WidthEdit, DigitEdit, "", {55, 95, 40, 12}},
    ControlSpec{WidthAuto, CheckBox, "Auto (keep aspect ratio)", {105, 96, 94, 10}},
    ControlSpec{Unnumbered, StaticText, "Height:", {15, 111, 24, 8}},
    ControlSpec{HeightEdit, DigitEdit, "", {55, 109, 40, 12}},
    ControlSpec{HeightAuto, CheckBox, "Auto (keep aspect ratio)", {105, 110, 94, 10}},
    ControlSpec{Stretch, CheckBox, "Stretch", {15, 124, 41, 10}},
    ControlSpec{AutoFit, CheckBox, "Auto Fit", {105, 124, 41, 10}},
    ControlSpec{AutoCrop, CheckBox, "Auto Crop", {200, 124, 45, 10}},

    ControlSpec{Unnumbered, GroupBox, "Filters", {7, 143, 246, 60}},
    ControlSpec{Sharpen, CheckBox, "Sharpen", {15, 156, 43, 10}},
    ControlSpec{Blur, CheckBox, "Blur", {15, 172, 28, 10}},
    ControlSpec{AvailableScripts, SortedListBox, "", {72, 151, 73, 48}},
    ControlSpec{AddScript, IconButton, "", {147, 151, 18, 16}},
    ControlSpec{RemoveScript, IconButton, "", {147, 183, 18, 16}},
    ControlSpec{ChosenScripts, ListBox, "", {167, 151, 73, 48}},

    ControlSpec{Unnumbered, GroupBox, "Files", {7, 207, 246, 103}},
    ControlSpec{Unnumbered, StaticText, "Num Files:", {14, 218, 34, 8}},
    ControlSpec{FileCount, StaticText, "0", {53, 218, 8, 8}},
    ControlSpec{FileList, ListView, "", {14, 229, 229, 53}},
    ControlSpec{FilesProgress, ProgressBar, "", {14, 286, 229, 9}},
    ControlSpec{FileProgress, ProgressBar, "", {14, 297, 229, 9}},
};

} // namespace

std::span<const ControlSpec> MainWindowControls() { return mainWindowControls; }

QString ControlObjectName(int number) { return QStringLiteral("control%1").arg(number); }
