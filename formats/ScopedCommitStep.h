#pragma once

#include <functional>
#include <string>

// While it exists, every AtomicFileWriter on this thread hands its finished
// temporary file to `step` just before putting it in place, so the step's
// changes (metadata written into the file) appear together with the file or
// not at all. The step reports its own problems; it cannot fail the write.
class ScopedCommitStep {
public:
    using Step = std::function<void(const std::string& temporaryPath)>;
    explicit ScopedCommitStep(Step step);
    ~ScopedCommitStep();
    ScopedCommitStep(const ScopedCommitStep&) = delete;
    ScopedCommitStep& operator=(const ScopedCommitStep&) = delete;

    // Runs this thread's current step on `temporaryPath`; nothing when none is set.
    static void RunOn(const std::string& temporaryPath);

private:
    Step step;
    ScopedCommitStep* outer;
};
