/*
 * Picks a name by probing the file system without creating anything: the plain name first, then
 * collision numbers from 1 upward.
 */
#include "app/OutputName.h"

#include <filesystem>
#include <system_error>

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

CollisionName FreeOutputName(const std::string& name)
{
    CollisionName free{name, 0};
    // Unknown ends the search just as Free does; treated as taken, a folder that cannot be
    // searched would keep the loop below running.
    if (ProbeName(name) != NameState::Taken)
        return free;
    do
        ++free.number;
    while (ProbeName(free.Path()) == NameState::Taken);
    return free;
}
