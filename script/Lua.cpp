/*
 * Runs scripts in one Lua state, with the Lua stack carrying values between calls. LoadScript
 * leaves a compiled chunk on top, CallFunction with a null name runs a copy of it, and a failure
 * of either leaves a message for TopMessage to read. These values stay until the caller drops them
 * with SetStackTop.
 */
#include "script/Lua.h"

#include <cstdint>
#include <new>
#include <vector>

#include "formats/CodecStatus.h"
#include "formats/FileBytes.h"

namespace {

// Hands the whole script to lua_load in one piece, then reports the end.
struct ScriptReader {
    // Borrowed: the buffer must outlive the lua_load call.
    const char* bytes;
    std::size_t remaining;
};

const char* ReadWholeScript(lua_State*, void* data, std::size_t* size)
{
    auto* reader = static_cast<ScriptReader*>(data);
    *size = reader->remaining;
    // lua_load asks again until it gets null or size 0, so the second call ends the script. An
    // empty file ends at once and compiles to an empty chunk.
    reader->remaining = 0;
    return *size ? reader->bytes : nullptr;
}

} // namespace

CLua::CLua() : state(luaL_newstate())
{
    // Throwing here means the destructor never runs, so lua_close is not given a null state.
    if (!state)
        throw std::bad_alloc();
    luaL_openlibs(state);
}

CLua::~CLua() { lua_close(state); }

void CLua::RegisterFunction(const char* name, lua_CFunction function)
{
    lua_pushcclosure(state, function, 0);
    lua_setfield(state, LUA_GLOBALSINDEX, name);
}

bool CLua::LoadScript(const char* path)
{
    if (!path) {
        lua_pushstring(state, "no script path");
        return false;
    }
    std::vector<std::uint8_t> bytes;
    // Otherwise the message below could quote the reason an earlier file failed.
    ClearCodecFailure();
    if (!ReadFileBytes(path, bytes)) {
        const std::string message =
            std::string("cannot read ") + path + ": " + LastCodecFailureReason("unreadable file");
        lua_pushlstring(state, message.data(), message.size());
        return false;
    }
    ScriptReader reader{reinterpret_cast<const char*>(bytes.data()), bytes.size()};
    const std::string chunkName = std::string("@") + path;
    return lua_load(state, ReadWholeScript, &reader, chunkName.c_str()) == 0;
}

bool CLua::CallFunction(const char* name, std::span<const LuaArgument> arguments, int results)
{
    if (name) {
        lua_getfield(state, LUA_GLOBALSINDEX, name);
    } else {
        if (lua_gettop(state) == 0) {
            lua_pushstring(state, "nothing to call");
            return false;
        }
        // lua_pcall consumes the function it calls; the copy leaves the chunk in place to be run
        // again.
        lua_pushvalue(state, -1);
    }
    if (!lua_checkstack(state, static_cast<int>(arguments.size()))) {
        // Takes off the function or copy pushed above, so the message is all this failure adds.
        lua_pop(state, 1);
        lua_pushstring(state, "too many arguments");
        return false;
    }
    for (const LuaArgument& argument : arguments) {
        if (const auto* integer = std::get_if<std::int32_t>(&argument))
            lua_pushinteger(state, *integer);
        else if (const auto* number = std::get_if<float>(&argument))
            lua_pushnumber(state, static_cast<lua_Number>(*number));
        else
            lua_pushstring(state, std::get<const char*>(argument));
    }
    // An undefined global was pushed as nil, and calling it fails here with a message like any
    // script error.
    return lua_pcall(state, static_cast<int>(arguments.size()), results, 0) == 0;
}

std::string CLua::TopMessage() const
{
    if (lua_gettop(state) == 0)
        return {};
    switch (lua_type(state, -1)) {
    case LUA_TSTRING: {
        // The length is passed on so that a message with embedded NUL bytes is not cut short.
        std::size_t length = 0;
        const char* text = lua_tolstring(state, -1, &length);
        return std::string(text, length);
    }
    case LUA_TNUMBER: {
        // lua_tostring converts in place, so convert a copy.
        lua_pushvalue(state, -1);
        std::string text = lua_tostring(state, -1);
        lua_pop(state, 1);
        return text;
    }
    // A script may raise any value: error({}) gives "(error object is a table value)".
    default: return std::string("(error object is a ") + luaL_typename(state, -1) + " value)";
    }
}
