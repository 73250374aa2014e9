#pragma once

#include <cstdint>
#include <string>

// Polymorphic base of resources. Its two text fields are carried along when an
// image is copied; nothing in the system fills them yet.
class CResource {
public:
    CResource() = default;
    CResource(const CResource& other);
    CResource& operator=(const CResource& other);
    virtual ~CResource() = default;

    const std::string& GetFirstText() const { return firstText; }
    const std::string& GetSecondText() const { return secondText; }
    void SetTexts(std::string first, std::string second);
    std::int32_t GetReferenceCount() const { return referenceCount; }

protected:
    void CopyTexts(const CResource& other);

private:
    std::string firstText;
    std::string secondText;
    // Set once at construction; neither copied nor changed afterwards.
    std::int32_t referenceCount = 1;
};
