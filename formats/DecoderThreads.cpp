/*
 * Holds one shared count that a scope object swaps in and its destructor puts back, so overlapping
 * scopes must end in reverse order.
 */
#include "formats/DecoderThreads.h"

#include <algorithm>
#include <atomic>

namespace {
// Set on the driver's thread, read on the workers'.
std::atomic<unsigned> threadsPerFile{1};
} // namespace

// Relaxed order is enough because the count guards no other data.
unsigned DecoderThreadsPerFile() { return threadsPerFile.load(std::memory_order_relaxed); }

ScopedDecoderThreadsPerFile::ScopedDecoderThreadsPerFile(unsigned threads)
    : previous_(threadsPerFile.exchange(std::max(threads, 1u), std::memory_order_relaxed))
{
}

ScopedDecoderThreadsPerFile::~ScopedDecoderThreadsPerFile() { threadsPerFile.store(previous_, std::memory_order_relaxed); }
