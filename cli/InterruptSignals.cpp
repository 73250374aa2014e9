/*
 * Records the first interrupt signal for the batch to poll, and ends the process on a second.
 */
#include "cli/InterruptSignals.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

#include "formats/WriteInterruption.h"

namespace {

std::atomic<int> firstSignal{0};

extern "C" void OnInterruptSignal(int signalNumber)
{
    int expected = 0;
    // Succeeds only from 0: after SIGINT, a SIGTERM fails here and exits with 128 + 15 = 143.
    if (firstSignal.compare_exchange_strong(expected, signalNumber)) {
        InterruptWrites();
        return;
    }
    RemoveTrackedTemporaryFiles();
    _exit(128 + signalNumber);
}

} // namespace

void InstallInterruptHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnInterruptSignal;
    sigemptyset(&action.sa_mask);
    // Blocks all three while the handler runs, so it cannot interrupt itself.
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, signalNumber);
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
}

int ReceivedInterruptSignal()
{
    return firstSignal.load();
}
