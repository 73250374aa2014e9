#pragma once

#include <string>

// The entry of `folder` a chosen script name stands for: the name itself
// when `folder`/name exists, else name + ".lua" when that exists ("sepia"
// and "sepia.lua" both name sepia.lua); empty when neither does.
std::string ResolveScriptName(const std::string& folder, const std::string& name);

// Why the script file at `path` cannot run: empty when it reads and
// compiles, otherwise Lua's message ("scripts/a.lua:3: unexpected symbol
// near ','"). Errors the script raises while running are not found here.
std::string ScriptCompileProblem(const std::string& path);
