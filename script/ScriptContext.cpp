/*
 * Defines the process-wide script state, which starts from its member defaults.
 */
#include "script/ScriptContext.h"

ScriptContext scriptContext;
