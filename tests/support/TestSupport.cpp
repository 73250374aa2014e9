/*
 * Gives tests scratch directories, a temporary change of working directory, whole-file reads and
 * writes, fixture paths and repeatable noise. The two scoped classes act in their constructors and
 * undo it in their destructors, which drop filesystem errors because an exception escaping there
 * would end the process.
 */
#include "support/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <unistd.h>

TemporaryDirectory::TemporaryDirectory()
{
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
    // final name is known only after it succeeds.
    std::string pattern = (std::filesystem::temp_directory_path() / "plavenor-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary directory");
    path = pattern;
}

TemporaryDirectory::~TemporaryDirectory()
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

std::vector<std::string> TemporaryDirectory::List() const
{
    return SortedEntryNames(path);
}

std::vector<std::string> SortedEntryNames(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Directory iteration has no specified order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The old directory is saved before the change, which affects the whole process. Nested scopes
// must end in reverse order to restore it properly.
ScopedWorkingDirectory::ScopedWorkingDirectory(const std::filesystem::path& directory)
    : previous(std::filesystem::current_path())
{
    std::filesystem::current_path(directory);
}

ScopedWorkingDirectory::~ScopedWorkingDirectory()
{
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators copy raw bytes, whitespace included; an empty file gives an empty
    // vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string TestDataPath(const std::string& name)
{
    const char* root = std::getenv("PLAVENOR_TEST_DATA");
    // The environment variable, when set, takes precedence over the directory compiled in.
    return (std::filesystem::path(root ? root : PLAVENOR_TEST_DATA_DIR) / name).string();
}

std::vector<std::uint8_t> SeededBytes(std::size_t count, std::uint32_t seed)
{
    // The standard fixes the output of mt19937, so a seed gives the same bytes everywhere. Each
    // byte is the top eight bits of one draw: 0xAB123456 gives 0xAB.
    std::mt19937 generator(seed);
    std::vector<std::uint8_t> bytes(count);
    for (auto& byte : bytes)
        byte = static_cast<std::uint8_t>(generator() >> 24);
    return bytes;
}
