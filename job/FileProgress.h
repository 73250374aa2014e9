#pragma once

#include <atomic>

// Progress inside the file this thread converts, 0 to 100, as the readers
// report it (rows read). By default it goes out through the process-wide
// progressSignal (job/Signal.h), whose slots run on the emitting thread; a
// thread converting beside others sends it to a counter of its own instead,
// which the thread showing progress reads.
void ReportFileProgress(unsigned int percent);

// From now on this thread's reports are stored in `counter`; null returns
// them to progressSignal.
void SetThreadFileProgressCounter(std::atomic<unsigned int>* counter);
