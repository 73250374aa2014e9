/*
 * Turns failures into the text and outcomes that a file's report carries.
 */
#include "app/ConversionFailure.h"

#include <exception>
#include <new>
#include <utility>

std::string DescribeCurrentException()
{
    try {
        // Rethrowing lets the handlers below sort the exception by type; with none in flight this
        // would end the program through std::terminate.
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& error) {
        const std::string what = error.what();
        // An empty what() would leave the failure without a reason.
        return what.empty() ? "unexpected error" : what;
    } catch (...) {
        return "unexpected error";
    }
}

ConversionOutcome FailedOutcome(std::string reason)
{
    ConversionOutcome outcome;
    outcome.failureReason = std::move(reason);
    return outcome;
}

std::string OutputWriteFailure(const std::string& outputPath, const std::string& reason)
{
    return "output '" + outputPath + "': " + reason;
}
