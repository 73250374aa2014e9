/*
 * Keeps one failure record per thread, so codecs running in parallel don't overwrite each other's
 * reasons. The setters fill separate parts of it and only ClearCodecFailure resets the whole, so
 * it must run before a codec call whose outcome is read here, or an earlier failure is still
 * reported.
 */
#include "formats/CodecStatus.h"

#include <utility>

namespace {
thread_local CodecFailure lastFailure;
}

const char* DescribeCodecStatus(CodecStatus status)
{
    switch (status) {
    case CodecStatus::Ok: return "no error";
    case CodecStatus::CannotOpen: return "cannot open file";
    case CodecStatus::BadHeader: return "invalid file header";
    case CodecStatus::Unsupported: return "unsupported image variant";
    case CodecStatus::Truncated: return "file is truncated";
    case CodecStatus::Corrupt: return "image data is corrupt";
    case CodecStatus::TooLarge: return "image too large";
    case CodecStatus::WriteFailed: return "cannot write file";
    }
    return "unknown error";
}

void SetCodecFailure(CodecStatus status, std::string reason)
{
    lastFailure.status = status;
    // The reason is never left empty, and a later failure replaces an earlier one.
    lastFailure.reason = reason.empty() ? DescribeCodecStatus(status) : std::move(reason);
}

bool RefuseCall(CodecStatus status, std::string reason)
{
    SetCodecFailure(status, std::move(reason));
    return false;
}

void NoteDiskFull() { lastFailure.diskFull = true; }

void SetCodecWarning(std::string warning) { lastFailure.warning = std::move(warning); }

void ClearCodecFailure() { lastFailure = CodecFailure{}; }

// Refers to the live record, which later calls on this thread change; copy what must outlast them.
const CodecFailure& LastCodecFailure() { return lastFailure; }

std::string LastCodecFailureReason(std::string fallback)
{
    return lastFailure.status == CodecStatus::Ok ? std::move(fallback) : lastFailure.reason;
}
