#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Share K of N of a run's sources (--shard K/N), for spreading one library
// over N machines or processes that each run the same command with their
// own K. A source belongs to share KeyHash(key) % N + 1, where its key is
// the path relative to the folder argument it was found in ("2024/a.jpg"
// for photos/2024/a.jpg from the argument photos), or, for a file argument
// or a listed path, that path as given, lexically normalised ("./a.jpg" and
// "x/../a.jpg" are "a.jpg"); '/' separates folders. A folder's sources thus
// keep their share wherever the folder is mounted.
//
// The shares must never move between machines, runs and versions: a
// catalogue kept beside one share stays valid only while its sources stay
// in it. KeyHash is therefore a fixed function, FNV-1a with 64 bits over the
// key's bytes (offset basis 14695981039346656037, prime 1099511628211), and
// its values are pinned by the tests.
class SourceShard {
public:
    // Share 1 of 1: every source.
    SourceShard() = default;

    // "K/N" with whole decimal numbers and 1 <= K <= N; nothing else, not
    // even spaces or a sign.
    static std::optional<SourceShard> FromText(std::string_view text);

    std::uint64_t Index() const { return index; }
    std::uint64_t Count() const { return count; }

    // Whether the source with this key is in this share.
    bool Keeps(std::string_view key) const { return KeyHash(key) % count == index - 1; }

    static std::uint64_t KeyHash(std::string_view key);

private:
    SourceShard(std::uint64_t shareIndex, std::uint64_t shareCount)
        : index(shareIndex)
        , count(shareCount)
    {
    }

    std::uint64_t index = 1;
    std::uint64_t count = 1;
};
