#pragma once

#include "script/Lua.h"

// Makes the seven script functions globals of `lua`, in this order: GetImage,
// GetPixel, SetPixel, SetCurve, GetCurve, SetProgress, Save. Registering again
// restores any that a script replaced.
void RegisterScriptFunctions(CLua& lua);
