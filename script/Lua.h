#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include <lua.hpp>

// A value handed to a Lua function by CLua::CallFunction: an integer, a
// float (widened to a Lua number) or a NUL-terminated string.
using LuaArgument = std::variant<std::int32_t, float, const char*>;

// Owns one Lua 5.1 state with every standard library open (base, package,
// table, io, os, string, math, debug). Scripts run in it share its globals
// for as long as the object lives.
class CLua {
public:
    CLua();
    virtual ~CLua();
    CLua(const CLua&) = delete;
    CLua& operator=(const CLua&) = delete;

    // Makes `function` the global `name`, replacing any earlier value.
    void RegisterFunction(const char* name, lua_CFunction function);

    // Reads the whole file and compiles it as one chunk named "@" + path, so
    // error messages name the file. On success the chunk is on top of the
    // stack; on failure (null path, unreadable file, syntax error) an error
    // message is. Compiled chunks are accepted like source text.
    bool LoadScript(const char* path);

    // Calls the global function `name` with `arguments`, or, with a null
    // name, a copy of the value on top of the stack (a chunk LoadScript left
    // there), in protected mode. `results` values stay on the stack on
    // success, the error message on failure.
    bool CallFunction(const char* name, std::span<const LuaArgument> arguments, int results);

    // The value on top of the stack as text, for the message a failed
    // LoadScript or CallFunction left there.
    std::string TopMessage() const;

    int GetStackTop() const { return lua_gettop(state); }
    // Drops everything above `top`, such as chunks and error messages.
    void SetStackTop(int top) { lua_settop(state, top); }

    lua_State* GetState() const { return state; }

private:
    lua_State* state;
};
