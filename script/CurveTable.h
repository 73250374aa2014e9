#pragma once

#include <array>
#include <cstdint>

#include <lua.hpp>

#include "script/Curve.h"

// The process-wide 256-entry tone table. All zero at start; only SetCurve
// changes it, so a table set by one script stays for every later script,
// file and job.
const std::array<std::uint8_t, 256>& CurveTable();

// Entry i becomes the curve's height at parameter i / 255 (not at x = i),
// clamped to 0-255 and truncated. A curve of fewer than two nodes clears it.
void FillCurveTable(const CCurve& curve);

// SetCurve(x, y, outX, outY, inX, inY, ...): one node per complete group of
// six integers (position, outgoing handle, incoming handle); rebuilds the
// table. Without arguments, or outside a script run, changes nothing.
int ScriptSetCurve(lua_State* state);

// GetCurve(index) -> the table entry, 0 for an index outside 0-255; no
// result outside a script run or with other than one argument.
int ScriptGetCurve(lua_State* state);
