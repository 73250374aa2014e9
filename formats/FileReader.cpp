/*
 * Steps through a file with a position that never passes the size taken at opening. A short read
 * or a failed seek moves the position to the end, so loops that test AtEnd finish. On a reader
 * that is not open, Read and Skip do nothing.
 */
#include "formats/FileReader.h"

#include <algorithm>
#include <sys/stat.h>

FileReader::FileReader(const std::string& path) : stream(std::fopen(path.c_str(), "rb"))
{
    struct stat info {};
    if (stream && (fstat(fileno(stream), &info) != 0 || !S_ISREG(info.st_mode))) {
        std::fclose(stream);
        stream = nullptr;
    }
    if (stream)
        size = static_cast<std::uint64_t>(info.st_size);
}

FileReader::~FileReader()
{
    if (stream)
        std::fclose(stream);
}

std::uint32_t FileReader::Read(std::uint8_t* destination, std::uint32_t count)
{
    if (!stream)
        return 0;
    const auto got = static_cast<std::uint32_t>(std::fread(destination, 1, count, stream));
    position += got;
    if (got < count)
        position = size; // a short read means nothing more can be had
    return got;
}

void FileReader::Skip(std::uint32_t count)
{
    if (!stream)
        return;
    // With size 100 and position 90, skipping 20 lands on 100.
    const std::uint64_t target = std::min(size, position + count);
    if (std::fseek(stream, static_cast<long>(target), SEEK_SET) != 0)
        position = size;
    else
        position = target;
}
