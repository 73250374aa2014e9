#include "job/SrgbProfileBytes.h"

#include <algorithm>
#include <lcms2.h>

namespace {

// Where the ICC header keeps the profile's creation date and time.
constexpr std::size_t kCreationDateOffset = 24;
constexpr std::size_t kCreationDateSize = 12;

} // namespace

const std::vector<std::uint8_t>& SrgbProfileBytes()
{
    static const std::vector<std::uint8_t> bytes = [] {
        std::vector<std::uint8_t> saved;
        cmsHPROFILE profile = cmsCreate_sRGBProfile();
        cmsUInt32Number size = 0;
        if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
            saved.resize(size);
            if (!cmsSaveProfileToMem(profile, saved.data(), &size))
                saved.clear();
            // Little CMS dates the profile now; a fixed date keeps outputs
            // the same from run to run.
            if (saved.size() >= kCreationDateOffset + kCreationDateSize)
                std::fill_n(saved.begin() + kCreationDateOffset, kCreationDateSize, std::uint8_t{0});
        }
        if (profile)
            cmsCloseProfile(profile);
        return saved;
    }();
    return bytes;
}
