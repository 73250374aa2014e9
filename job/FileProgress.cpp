/*
 * Routes progress to the calling thread's own counter if one is set, otherwise to the shared
 * signal.
 */
#include "job/FileProgress.h"

#include "job/Signal.h"

namespace {
// Not owned: the counter must stay alive until this thread is given another or null.
thread_local std::atomic<unsigned int>* threadCounter = nullptr;
}

void ReportFileProgress(unsigned int percent)
{
    if (threadCounter)
        threadCounter->store(percent, std::memory_order_relaxed);
    else
        progressSignal.Emit(percent);
}

void SetThreadFileProgressCounter(std::atomic<unsigned int>* counter) { threadCounter = counter; }
