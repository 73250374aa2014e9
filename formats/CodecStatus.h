#pragma once

#include <string>

// The one vocabulary in which every reader and writer says why it failed.
// Codecs keep their plain results (no buffer, -1, no file written) and record
// the reason of a failure here, per thread, for the batch to show the user.
enum class CodecStatus {
    Ok,
    CannotOpen,   // the file could not be opened or created
    BadHeader,    // not a file of this format, or a header that makes no sense
    Unsupported,  // a valid variant this codec does not handle
    Truncated,    // the file ends before the data its header declares
    Corrupt,      // damaged data: bad compression stream, run or index
    TooLarge,     // above the image size bound, or too large for the format
    WriteFailed,  // writing or renaming the output failed
};

// A short, readable text for each status, used when no detail is given.
const char* DescribeCodecStatus(CodecStatus status);

struct CodecFailure {
    CodecStatus status = CodecStatus::Ok;
    std::string reason;
    // A write failed for lack of space (ENOSPC or EDQUOT), whatever reason
    // the codec recorded after it: every later file would fail alike.
    bool diskFull = false;
    // Damage a reader worked around, in its library's words ("Premature end
    // of JPEG file"): the picture was still delivered.
    std::string warning;
};

// Records a failure of the current codec call on this thread. An empty
// reason stands for DescribeCodecStatus(status).
void SetCodecFailure(CodecStatus status, std::string reason = {});
// Records the failure and returns false, for `return RefuseCall(...)` in
// code that answers with a bool.
bool RefuseCall(CodecStatus status, std::string reason = {});
// Notes that a write on this thread failed for lack of space; kept until
// ClearCodecFailure, also when a failure is recorded afterwards.
void NoteDiskFull();
// Records what a reader worked around; kept until ClearCodecFailure.
void SetCodecWarning(std::string warning);
// Clears the failure, the disk-full note and the warning.
void ClearCodecFailure();
// The last failure recorded on this thread (status Ok when none).
const CodecFailure& LastCodecFailure();
// The last failure's reason, or `fallback` when none was recorded.
std::string LastCodecFailureReason(std::string fallback);
