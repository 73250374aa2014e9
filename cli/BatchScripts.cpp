/*
 * Looks up and test-compiles each requested script, replacing the typed names in the settings with
 * file names and stopping at the first failure.
 */
#include "cli/BatchScripts.h"

#include "script/ScriptCheck.h"
#include "script/ScriptFolder.h"

bool PrepareBatchScripts(BatchSettings& settings, std::string& problem)
{
    settings.scriptFolder = FindScriptFolder(RunningProgramFolder());
    for (std::string& name : settings.scripts) {
        const std::string file = ResolveScriptName(settings.scriptFolder, name);
        if (file.empty()) {
            problem = "script '" + name + "' is not in " + settings.scriptFolder +
                      " (--list-scripts shows the names there)";
            return false;
        }
        const std::string compileProblem = ScriptCompileProblem(settings.scriptFolder + "/" + file);
        if (!compileProblem.empty()) {
            problem = "cannot use script '" + name + "': " + compileProblem;
            return false;
        }
        // Replaced only after both checks, so the messages above quote the name as typed.
        name = file;
    }
    return true;
}
