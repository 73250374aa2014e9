/*
 * Keeps a per-thread current step that nested scopes replace and restore; RunOn calls the
 * innermost one, not those around it.
 */
#include "formats/ScopedCommitStep.h"

#include <utility>

namespace {

thread_local ScopedCommitStep* currentStep = nullptr;

} // namespace

ScopedCommitStep::ScopedCommitStep(Step commitStep) : step(std::move(commitStep)), outer(currentStep)
{
    currentStep = this;
}

ScopedCommitStep::~ScopedCommitStep()
{
    currentStep = outer;
}

void ScopedCommitStep::RunOn(const std::string& temporaryPath)
{
    if (currentStep)
        currentStep->step(temporaryPath);
}
