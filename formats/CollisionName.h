#pragma once

#include <cstdint>
#include <string>

// One name of the collision rule: candidate `number` of `plainName`
// (CollisionCandidate in formats/NoReplaceCommit.h). Kept as the pair, not
// as the path it spells, so that the next candidate is always the plain
// name's next one: "photo copy 2.jpg" after "photo copy.jpg", never
// "photo copy copy.jpg".
struct CollisionName {
    std::string plainName;
    std::uint64_t number = 0;

    std::string Path() const;
};
