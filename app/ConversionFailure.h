#pragma once

#include <string>

#include "job/ConversionOutcome.h"

// Why the exception in flight stopped a file; call only inside a catch.
std::string DescribeCurrentException();

// An outcome without output, for `reason`.
ConversionOutcome FailedOutcome(std::string reason);

// A reason that names the output it failed to write, so that the line shown
// for the source says which file: "output 'thumbs/a.jpg': write failed: No
// space left on device".
std::string OutputWriteFailure(const std::string& outputPath, const std::string& reason);
