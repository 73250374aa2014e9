/*
 * Runs a program as a child process and collects its exit code and output. The constructor forks
 * and sends both output streams to files in a temporary directory; Wait() reaps the child and then
 * reads them. `pid` is positive only while there is a child left to reap, which tells the
 * destructor whether to kill it.
 */
#include "support/CommandRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TestSupport.h"

namespace {

std::string ReadText(const std::string& path)
{
    const std::vector<std::uint8_t> bytes = ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

RunningCommand::RunningCommand(const std::string& program, const std::filesystem::path& directory,
                               const std::vector<std::string>& arguments)
    : capture(std::make_unique<TemporaryDirectory>())
{
    const std::string outputPath = capture->File("stdout");
    const std::string errorPath = capture->File("stderr");
    // execv wants writable strings, and argv points into `copies`, which must not change from here
    // on.
    std::vector<std::string> copies = arguments;
    copies.insert(copies.begin(), program);
    std::vector<char*> argv;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid = fork();
    if (pid == 0) {
        // Both files are opened before chdir, so their paths are resolved against the parent's
        // working directory.
        const int output = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errors = open(errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (output < 0 || errors < 0 || dup2(output, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0 ||
            chdir(directory.c_str()) != 0)
            _exit(127);
        // A relative program path is resolved after chdir, against `directory`; PATH is not
        // searched.
        execv(argv[0], argv.data());
        _exit(127);
    }
}

RunningCommand::~RunningCommand()
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

CommandResult RunningCommand::Wait()
{
    CommandResult result;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid) {
        // Exit status 3 gives 3; death by SIGKILL (9) gives 137.
        if (WIFEXITED(status))
            result.exitCode = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            result.exitCode = 128 + WTERMSIG(status);
    }
    // Once reaped, the number may belong to another process, so the destructor must not signal it.
    pid = -1;
    result.output = ReadText(capture->File("stdout"));
    result.errors = ReadText(capture->File("stderr"));
    return result;
}

CommandResult RunCommand(const std::string& program, const std::filesystem::path& directory,
                         const std::vector<std::string>& arguments)
{
    return RunningCommand(program, directory, arguments).Wait();
}
