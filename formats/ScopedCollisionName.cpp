/*
 * Keeps the live scopes of a thread as a linked list running from the innermost outwards, which Of
 * searches by path.
 */
#include "formats/ScopedCollisionName.h"

#include <utility>

namespace {

thread_local const ScopedCollisionName* innermost = nullptr;

} // namespace

ScopedCollisionName::ScopedCollisionName(CollisionName chosen) : name(std::move(chosen)), outer(innermost)
{
    innermost = this;
}

ScopedCollisionName::~ScopedCollisionName()
{
    // Correct only while scopes end in the reverse order of their creation.
    innermost = outer;
}

CollisionName ScopedCollisionName::Of(const std::string& target)
{
    for (const ScopedCollisionName* scope = innermost; scope; scope = scope->outer)
        if (scope->name.Path() == target)
            return scope->name;
    return CollisionName{target, 0};
}
