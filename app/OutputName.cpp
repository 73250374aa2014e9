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
