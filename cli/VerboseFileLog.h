#pragma once

#include <ostream>

#include "app/BatchObserver.h"

// Passes a job's progress on to another observer and prints, for -v, one
// line "SOURCE -> OUTPUT" on `out` for each file written (each numbered
// file, when scripts saved instead), so that a " copy" name is never a
// surprise.
class VerboseFileLog : public BatchObserver {
public:
    VerboseFileLog(BatchObserver& next, std::ostream& out);

    void SetFilesRange(std::size_t fileCount) override;
    void SetFilesPosition(std::size_t filesDone) override;
    void SetFileProgress(unsigned int position) override;
    void FileFinished(const BatchFileReport& report) override;
    bool StopRequested() override;

private:
    BatchObserver& next;
    std::ostream& out;
};
