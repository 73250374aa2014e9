#pragma once

// Sends what the shared library `handle` (from dlopen) prints on standard
// error nowhere, leaving the process's own standard error alone. libjxl 0.7
// as Debian builds it prints its internal failures and warnings ("./lib/jxl/
// ...", "Skipping N-bit extension(s)") there with no hook to stop it, even
// for files it decodes. Redirecting descriptor 2 around its calls would also
// swallow, or race with, what other threads write meanwhile; instead the
// library's own reference to `stderr` (its global offset table entry) is
// pointed at a stream that discards everything. Call once, before any of the
// library's functions runs; a library that holds no such reference is left
// as it is.
void DiscardLibraryStandardError(void* handle);
