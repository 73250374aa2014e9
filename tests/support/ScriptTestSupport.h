#pragma once

#include <string>
#include <vector>

#include "image/Image.h"
#include "script/Lua.h"

class TemporaryDirectory;

// Writes `text` as scripts/<name> inside `directory`, creating the folder.
void WriteScript(const TemporaryDirectory& directory, const std::string& name, const std::string& text);

// An image of the given format whose bytes count 1, 2, 3, ... (wrapping at 256),
// so every sample of every pixel is told apart.
CImage SequenceImage(std::uint32_t width, std::uint32_t height, std::uint32_t channels);

// Runs a chunk of Lua source in `lua` and returns the integers it returns;
// a failed run or a result that is not a number fails the current test.
std::vector<lua_Integer> RunLua(CLua& lua, const std::string& code);
