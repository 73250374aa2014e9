#pragma once

#include <string>

// Holds an exclusive flock on `path` (created when missing) while it lives;
// the system drops it when the process ends, also by SIGKILL, so a killed
// holder never leaves it taken. Waits for another holder to let go.
class ExclusiveFileLock {
public:
    explicit ExclusiveFileLock(const std::string& path);
    ~ExclusiveFileLock();
    ExclusiveFileLock(const ExclusiveFileLock&) = delete;
    ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

private:
    int descriptor = -1;
};
