#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/BatchObserver.h"
#include "app/BatchSettings.h"

class CatalogueUpdate;
struct ImageFormat;

// How many files a job converts at once: settings.jobs (0 = one per core),
// and always 1 for a job with scripts.
unsigned EffectiveJobCount(const BatchSettings& settings);

// The processor cores left to each of `filesAtOnce` files converted at the
// same time, at least 1: the threads a decoding library may use for one.
unsigned ProcessorCoresPerFile(unsigned filesAtOnce);

// Converts `files` on `workerCount` threads, each with a job of its own.
// Each worker writes its result under a hidden temporary name; the calling
// thread then commits the files in list order, applying the collision rule
// at that moment, so names and outputs are those of a one-at-a-time run and
// a file that fails never takes a name. At most `workerCount` files are in
// progress or waiting to be committed. Every observer call is made on the
// calling thread, in the order BatchObserver describes; a stop request ends
// the job before the next commit and removes what was not committed. Once a
// write finds the disk full no file is taken any more; those already taken
// are still finished and reported.
//
// With `update` the files it has up to date are reported without being
// taken by a worker, and the others are committed through it (see
// app/CatalogueUpdate.h). Scripts then name their numbered files after the
// output's usual name, as in a job without workers.
std::size_t ConvertFilesInParallel(const BatchSettings& settings, const std::vector<std::string>& files,
                                   const ImageFormat& outputFormat, unsigned workerCount, BatchObserver& observer,
                                   CatalogueUpdate* update = nullptr);
