#include "app/OutputName.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "formats/NoReplaceCommit.h"

namespace {

enum class NameState { Free, Taken, Unknown };

NameState ProbeName(const std::string& name)
{
    std::error_code error;
    // Not following links: a dangling link is an entry too.
    switch (std::filesystem::symlink_status(name, error).type()) {
    case std::filesystem::file_type::not_found:
        return NameState::Free;
    case std::filesystem::file_type::none:
        return NameState::Unknown;
    default:
        return NameState::Taken;
    }
}

} // namespace

std::string OutputFileName(std::string_view sourcePath, std::string_view extension)
{
    const std::size_t separator = sourcePath.find_last_of("/\\");
    std::string_view file = separator == std::string_view::npos ? sourcePath : sourcePath.substr(separator + 1);
    const std::size_t dot = file.find_last_of('.');
    if (dot != std::string_view::npos)
        file = file.substr(0, dot);
    std::string name(file);
    name += '.';
    name += extension;
    return name;
}

std::string FreeOutputName(const std::string& name)
{
    std::uint64_t number = 0;
    if (ProbeName(name) != NameState::Taken)
        return name;
    std::string candidate;
    do
        candidate = CollisionCandidate(name, ++number);
    while (ProbeName(candidate) == NameState::Taken);
    return candidate;
}
