/*
 * Reads one kill plan from the environment on first use, then counts passes of the planned point
 * across all threads until the process kills itself.
 */
#include "app/KillPoint.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

struct KillPlan {
    std::string name;
    long passes = 0;
};

const KillPlan& PlannedKill()
{
    static const KillPlan plan = [] {
        KillPlan read;
        const char* value = std::getenv("PLAVENOR_KILL_AT");
        const std::string text = value ? value : "";
        const std::size_t colon = text.rfind(':');
        if (colon != std::string::npos) {
            read.name = text.substr(0, colon);
            // strtol gives 0 where no number follows the colon, which PassKillPoint treats as no
            // plan.
            read.passes = std::strtol(text.c_str() + colon + 1, nullptr, 10);
        }
        return read;
    }();
    return plan;
}

std::atomic<long> passed{0};

} // namespace

void PassKillPoint(const char* name)
{
    const KillPlan& plan = PlannedKill();
    if (plan.passes <= 0 || plan.name != name)
        return;
    // fetch_add returns the count before adding, so for N = 3 the third pass compares 2 + 1.
    if (passed.fetch_add(1) + 1 == plan.passes)
        kill(getpid(), SIGKILL);
}
