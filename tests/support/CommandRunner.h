#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class TemporaryDirectory;

struct CommandResult {
    // The exit status, or 128 + the signal that ended the program.
    int exitCode = -1;
    std::string output;
    std::string errors;
};

// A program started in `directory` with `arguments`, its standard output and
// error captured in files; Wait() collects them. Not waited for, it is killed.
class RunningCommand {
public:
    RunningCommand(const std::string& program, const std::filesystem::path& directory,
                   const std::vector<std::string>& arguments);
    ~RunningCommand();
    RunningCommand(const RunningCommand&) = delete;
    RunningCommand& operator=(const RunningCommand&) = delete;

    pid_t Pid() const { return pid; }
    CommandResult Wait();

private:
    std::unique_ptr<TemporaryDirectory> capture;
    pid_t pid = -1;
};

CommandResult RunCommand(const std::string& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments);
