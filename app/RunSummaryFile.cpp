/*
 * Writes a text to a file through the atomic writer, where only a successful commit counts as
 * success.
 */
#include "app/RunSummaryFile.h"

#include "formats/AtomicFileWriter.h"
#include "formats/CodecStatus.h"

bool WriteRunSummaryFile(const std::string& path, const std::string& text, std::string& failure)
{
    // Forget older codec failures, or the message below could give one of theirs.
    ClearCodecFailure();
    AtomicFileWriter writer(path, ExistingTarget::Replaced);
    writer.CommitAfterInterrupt();
    if (writer.IsOpen() && writer.Write(text.data(), text.size()) && writer.Commit())
        return true;
    failure = "cannot write '" + path + "': " + LastCodecFailureReason("write failed");
    return false;
}
