#pragma once

// The numbers of the main window's controls and its menu commands. They are
// the contract between the window, the settings snapshot and the tests:
// every numbered widget carries its number (see ControlObjectName) and is
// found by it.
namespace ControlId {

inline constexpr int FormatJpg = 1001;
inline constexpr int FormatPng = 1002;
inline constexpr int FormatBmp = 1003;
inline constexpr int FormatTga = 1004;
inline constexpr int FormatTif = 1005;
inline constexpr int QualitySlider = 1007;
inline constexpr int QualityValue = 1008;
inline constexpr int WidthAuto = 1009;
inline constexpr int HeightAuto = 1010;
inline constexpr int WidthEdit = 1011;
inline constexpr int HeightEdit = 1012;
inline constexpr int FileList = 1013;
inline constexpr int FilesProgress = 1014;
inline constexpr int FileCount = 1015;
inline constexpr int QualityLabel = 1016;
inline constexpr int AutoFit = 1017;
inline constexpr int Sharpen = 1018;
inline constexpr int Blur = 1019;
inline constexpr int FileProgress = 1021;
inline constexpr int Stretch = 1023;
inline constexpr int AvailableScripts = 1024;
inline constexpr int ChosenScripts = 1025;
inline constexpr int AddScript = 1026;
inline constexpr int RemoveScript = 1027;
inline constexpr int AutoCrop = 1028;
inline constexpr int ForceRgba = 1029;
inline constexpr int FormatWebp = 1030;
inline constexpr int FormatAvif = 1031;

// The line under the controls saying where thumbnails go.
inline constexpr int OutputFolderLine = 1050;
// Ends a running job after its current file.
inline constexpr int StopButton = 1051;
// Which file a job is at, then what the job did.
inline constexpr int JobLine = 1052;

// Controls that nothing addresses: labels and group boxes.
inline constexpr int Unnumbered = -1;

// Help > About.
inline constexpr int AboutCommand = 40001;
// File > Output Folder... and File > Open Output Folder.
inline constexpr int OutputFolderCommand = 40002;
inline constexpr int OpenOutputFolderCommand = 40003;
// File > Add Files..., Add Folder... and Quit.
inline constexpr int AddFilesCommand = 40004;
inline constexpr int AddFolderCommand = 40005;
inline constexpr int QuitCommand = 40006;
// File > Skip Thumbnails Already Made: drops run as plavenor-batch --update.
inline constexpr int SkipMadeCommand = 40007;
// File > Sizes...: the boxes each file gets an output for, as --size takes them.
inline constexpr int SizesCommand = 40008;

} // namespace ControlId
