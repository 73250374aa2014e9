/*
 * Turns a chosen script name into an existing folder entry, and compiles a script file to learn
 * why it cannot run.
 */
#include "script/ScriptCheck.h"

#include <filesystem>
#include <system_error>

#include "script/Lua.h"

std::string ResolveScriptName(const std::string& folder, const std::string& name)
{
    std::error_code error;
    // The exact name is tried before the one with ".lua" added.
    for (const std::string& candidate : {name, name + ".lua"})
        if (std::filesystem::exists(std::filesystem::path(folder) / candidate, error))
            return candidate;
    return {};
}

std::string ScriptCompileProblem(const std::string& path)
{
    CLua lua;
    if (lua.LoadScript(path.c_str()))
        return {};
    return lua.TopMessage();
}
