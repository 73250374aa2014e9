/*
 * Both copy operations share one helper that takes over the texts but not the count, so a
 * copy-constructed object starts at 1.
 */
#include "image/Resource.h"

#include <utility>

CResource::CResource(const CResource& other) { CopyTexts(other); }

CResource& CResource::operator=(const CResource& other)
{
    if (this != &other)
        CopyTexts(other);
    return *this;
}

void CResource::SetTexts(std::string first, std::string second)
{
    firstText = std::move(first);
    secondText = std::move(second);
}

void CResource::CopyTexts(const CResource& other)
{
    firstText = other.firstText;
    secondText = other.secondText;
}
