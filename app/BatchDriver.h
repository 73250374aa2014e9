#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/BatchObserver.h"
#include "app/BatchSettings.h"

class CatalogueUpdate;
class CColourTransformCache;
class CResize;

// The job ConvertFiles runs: the settings' sizing flags, box, quality
// (clamped to 0-100) and force-RGBA, sharpen 1.0 when set, otherwise blur 1.0
// when set, the scripts in order with duplicates kept, and the photo
// settings. With colour management on, the job converts through
// `colourTransforms` (jobs running side by side share one), or a cache of
// its own when that is null.
std::unique_ptr<CResize> MakeResizeJob(const BatchSettings& settings,
                                       std::shared_ptr<CColourTransformCache> colourTransforms = nullptr);

// Where the job's outputs go and their names: the settings' placement, with
// the name template of NameTemplateForBoxes for its boxes.
OutputPlacement OutputPlacementForBoxes(const BatchSettings& settings);

// The formats each output is written in, in order.
std::vector<ImageFormatId> OutputFormatsOf(const BatchSettings& settings);

// How many outputs each source gets: one per box in each format.
std::size_t OutputsPerSource(const BatchSettings& settings);

// Converts `files` in list order as one job into the process's current
// working directory, each output named after its source (see
// app/OutputName.h: the format's extension, and " copy", " copy 2"... so that
// no existing file is ever overwritten).
//
// The settings are read once into one CResize for the whole job, so scripts
// share one Lua state across its files. For the length of the call the
// process-wide progressSignal (job/Signal.h) is connected to
// observer.SetFileProgress; run one job at a time.
//
// One file's failure stays with that file: an unreadable file, an allocation
// failure or any exception while converting it gives a report without output,
// and the job goes on with the next file. A write failure's reason names the
// output. The one exception is a full disk: the job then starts no new file
// and tells the observer (JobStoppedEarly). Only exceptions thrown by the
// observer itself leave the call.
//
// With `update` (planned for `files`, see app/CatalogueUpdate.h) the job
// runs as --update: sources the catalogue has up to date are reported as such
// without image work, and every output is put in place through the
// catalogue. Without it no catalogue is read or written.
//
// Returns the number of files that were processed (fewer than files.size()
// only when the observer asked to stop or the disk is full).
std::size_t ConvertFiles(const BatchSettings& settings, const std::vector<std::string>& files,
                         BatchObserver& observer, CatalogueUpdate* update = nullptr);
