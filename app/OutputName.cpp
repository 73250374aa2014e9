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

std::string FreeOutputName(const std::string& name)
{
    if (ProbeName(name) != NameState::Taken)
        return name;
    const std::size_t dot = name.find_last_of('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    std::string candidate = stem + " copy" + extension;
    for (unsigned long long number = 2; ProbeName(candidate) == NameState::Taken; ++number)
        candidate = stem + " copy " + std::to_string(number) + extension;
    return candidate;
}
