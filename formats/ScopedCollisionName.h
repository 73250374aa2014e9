#pragma once

#include <string>

#include "formats/CollisionName.h"

// Tells the file writers on this thread, while it lives, which collision
// name their target is. Writers take a path only, and a caller that chose a
// free collision name ("photo copy.jpg") hands them that path; when another
// program takes it before the file is put in place, the commit must go on
// with the plain name's next candidate, which the path alone cannot say
// ("photo copy.jpg" may be a plain name of its own). Scopes nest: a script's
// numbered save names its own file inside the conversion of a file.
class ScopedCollisionName {
public:
    explicit ScopedCollisionName(CollisionName name);
    ~ScopedCollisionName();
    ScopedCollisionName(const ScopedCollisionName&) = delete;
    ScopedCollisionName& operator=(const ScopedCollisionName&) = delete;

    // The name of the innermost live scope on this thread that spells
    // `target`; without one, `target` as a plain name of its own.
    static CollisionName Of(const std::string& target);

private:
    CollisionName name;
    const ScopedCollisionName* outer;
};
