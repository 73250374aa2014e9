#pragma once

#include <string>

#include "app/BatchSettings.h"

// Readies the scripts of a run before any file is converted: the folder
// they are looked up in (FindScriptFolder, script/ScriptFolder.h, beside
// this program) and each name resolved to its file ("sepia" ->
// "sepia.lua"). False, with `problem` in words, when a script cannot be
// found or does not compile: a usage error.
bool PrepareBatchScripts(BatchSettings& settings, std::string& problem);
