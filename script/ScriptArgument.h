#pragma once

#include <cstdint>
#include <optional>

#include <lua.hpp>

// How the script functions read their arguments.

// Rounds to the nearest integer, halves to the even neighbour (127.5 -> 128,
// 126.5 -> 126), saturating at the int64 range; NaN gives 0.
std::int64_t RoundHalfToEven(double value);

// Argument `index` as an integer: a number, or a string that reads as one, is
// rounded half to even; anything else (nil, boolean, table, missing) is 0.
std::int64_t ReadScriptInteger(lua_State* state, int index);

// Argument `index` as a pixel coordinate; none when it is negative or beyond
// the 32-bit range, which no image reaches.
std::optional<std::uint32_t> ReadScriptCoordinate(lua_State* state, int index);
