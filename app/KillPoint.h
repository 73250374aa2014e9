#pragma once

// A test seam for runs killed at a chosen moment. When the environment
// variable PLAVENOR_KILL_AT is "NAME:N", the process sends itself SIGKILL
// the Nth time (from 1) it passes the point called NAME; otherwise passing
// a point does nothing. Tests use it to stop a run between any two steps
// of putting an output in place, without timing anything.
void PassKillPoint(const char* name);
