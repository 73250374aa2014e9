#pragma once

#include <string>

#include "job/ConversionOutcome.h"

// Why the exception in flight stopped a file; call only inside a catch.
std::string DescribeCurrentException();

// An outcome without output, for `reason`.
ConversionOutcome FailedOutcome(std::string reason);
