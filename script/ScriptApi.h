#pragma once

#include <cstdint>
#include <string>

#include <lua.hpp>

// The script functions that reach the image, as Lua C functions. They work on
// scriptContext; none raises a Lua error: a bad call returns no results.
// Integer arguments are read by ReadScriptInteger. Coordinates count columns
// from the left and rows from the bottom row (row 0) of the picture.

// GetImage() -> width, height, channel count of the current script image.
int ScriptGetImage(lua_State* state);

// GetPixel(x, y [, fromSnapshot]) -> one sample per channel. Without a third
// argument, or with a true one, reads the image as it was when the script
// started; false or nil reads the working image as it is now.
int ScriptGetPixel(lua_State* state);

// SetPixel(x, y, samples...) writes up to one sample per channel into the
// working image, each the low 8 bits of its argument; extra samples are ignored.
int ScriptSetPixel(lua_State* state);

// SetProgress(p) emits progressBase + p * progressStep on progressSignal, so
// each script's 0-100 fills its own share of the file's progress.
int ScriptSetProgress(lua_State* state);

// Save() writes the working image to "NNNN - <output name>" in the format that
// name selects (converted on a copy when the writer cannot store its
// channels), then resets the working image to the snapshot and advances the
// counter, also when nothing could be written. An existing file of that name
// is kept: the new one gets the " copy" name the normal output would.
int ScriptSave(lua_State* state);

// "0001 - photo.png": the counter with at least four digits, " - ", the
// name; a folder in front stays in front ("out/0001 - photo.png").
std::string NumberedSaveName(std::uint32_t counter, const std::string& outputName);
