#pragma once

#include <filesystem>
#include <string>

// The folder of the running program's file (from /proc/self/exe); empty
// when that cannot be read.
std::filesystem::path RunningProgramFolder();

// Where script names are looked up: "scripts" in the working directory when
// it is a folder; otherwise the examples installed with the program,
// `programFolder`/../share/plavenor/scripts (PREFIX/bin beside
// PREFIX/share), when that is a folder; otherwise "scripts", which then
// lists nothing.
std::string FindScriptFolder(const std::filesystem::path& programFolder);
