#include "script/ScriptRegistration.h"

#include <cstdio>
#include <exception>

#include "script/CurveTable.h"
#include "script/ScriptApi.h"

namespace {

// Turns a C++ exception (such as running out of memory while copying an
// image) into a Lua error, so it ends only the script. Lua raises errors with
// longjmp, so the message is copied into a plain buffer and no C++ object is
// alive when luaL_error is called.
template <int (*Function)(lua_State*)>
int GuardedScriptFunction(lua_State* state)
{
    char message[256];
    try {
        return Function(state);
    } catch (const std::exception& error) {
        std::snprintf(message, sizeof message, "%s", error.what());
    } catch (...) {
        std::snprintf(message, sizeof message, "unknown error");
    }
    return luaL_error(state, "%s", message);
}

} // namespace

void RegisterScriptFunctions(CLua& lua)
{
    lua.RegisterFunction("GetImage", GuardedScriptFunction<ScriptGetImage>);
    lua.RegisterFunction("GetPixel", GuardedScriptFunction<ScriptGetPixel>);
    lua.RegisterFunction("SetPixel", GuardedScriptFunction<ScriptSetPixel>);
    lua.RegisterFunction("SetCurve", GuardedScriptFunction<ScriptSetCurve>);
    lua.RegisterFunction("GetCurve", GuardedScriptFunction<ScriptGetCurve>);
    lua.RegisterFunction("SetProgress", GuardedScriptFunction<ScriptSetProgress>);
    lua.RegisterFunction("Save", GuardedScriptFunction<ScriptSave>);
}
