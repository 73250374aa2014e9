/*
 * Spells the path afresh from the stored pair at each call.
 */
#include "formats/CollisionName.h"

#include "formats/NoReplaceCommit.h"

std::string CollisionName::Path() const
{
    return CollisionCandidate(plainName, number);
}
