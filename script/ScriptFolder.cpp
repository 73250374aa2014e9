/*
 * Finds the folder for script names, preferring the working directory to the installed tree.
 */
#include "script/ScriptFolder.h"

#include <system_error>

std::filesystem::path RunningProgramFolder()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::string FindScriptFolder(const std::filesystem::path& programFolder)
{
    const std::string local = "scripts";
    std::error_code error;
    // With an empty program folder the installed path would start at the working directory's
    // parent.
    if (std::filesystem::is_directory(local, error) || programFolder.empty())
        return local;
    const std::filesystem::path installed = programFolder / ".." / "share" / "plavenor" / "scripts";
    if (!std::filesystem::is_directory(installed, error))
        return local;
    // Folds "bin/.." away: /usr/bin gives /usr/share/plavenor/scripts.
    return installed.lexically_normal().string();
}
