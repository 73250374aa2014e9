#pragma once

#include <string>
#include <vector>

#include "app/BatchFileReport.h"
#include "app/ManifestEntry.h"

// What a run made, source by source, for a site generator: built from the
// observer's FileFinished reports, in the order they came, so an interrupted
// run lists exactly the files it finished.
class BatchManifest {
public:
    void Record(const BatchFileReport& report);
    const std::vector<ManifestEntry>& Entries() const { return entries; }

    // The manifest as JSON:
    //   {"sources": [{"path", "width", "height", "captureDate" (ISO 8601,
    //   only when known), "outputs": [{"path", "format" (its extension),
    //   "width", "height", "bytes"}]} or {"path", "error"}...]}
    // `bytes` is each output's size on disk now; -1 when it cannot be read.
    // Files scripts saved in place of the normal output are not outputs.
    std::string ToJson() const;

private:
    std::vector<ManifestEntry> entries;
};
