#include "job/Signal.h"

// Constant-initialised, so it is usable from any other static initialiser.
constinit ProgressSignal progressSignal;
