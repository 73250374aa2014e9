#pragma once

#include <string>
#include <vector>

// The names a user can choose from `folder` (normally "scripts" in the
// working directory): every file whose name contains ".lua" (case-sensitive, so
// "notes.lua.bak" counts and "A.LUA" does not), and every subfolder, in the
// order the system lists them. Empty when there is no such folder.
std::vector<std::string> FillScriptList(const std::string& folder = "scripts");
