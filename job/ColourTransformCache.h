#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "formats/ProfileRowConverter.h"

class CImage;

// Little CMS 2 transforms from embedded ICC profiles to sRGB (perceptual
// intent, 8 bits per sample), made once per distinct profile and pixel
// layout and shared by every file of a batch, from any number of threads.
// Grey images go to grey with the sRGB tone curve; alpha is carried over.
// A grey profile also serves an RGB or RGBA picture that is grey in
// substance (red, green and blue equal in every pixel), as readers that
// deliver grey as RGB give it; the result is sRGB grey in R G B. CMYK
// profiles serve readers of CMYK files, row by row, as they decode.
class CColourTransformCache : public ProfileRowConverter {
public:
    CColourTransformCache();
    ~CColourTransformCache() override;
    CColourTransformCache(const CColourTransformCache&) = delete;
    CColourTransformCache& operator=(const CColourTransformCache&) = delete;

    // Converts `image` (1-4 channels) from `profile` to sRGB in place. False,
    // with the image untouched and `reason` set, when Little CMS cannot use
    // the profile or it does not describe the image's colour space (a grey
    // profile on an RGB picture with any colour in it).
    bool ConvertToSrgb(const std::vector<std::uint8_t>& profile, CImage& image, std::string& reason);

    RowToSrgb CmykToSrgb(const std::vector<std::uint8_t>& profile, InkSamples samples) override;
    RowToSrgb Wide16ToSrgb(const std::vector<std::uint8_t>& profile, std::uint32_t channels, bool bigEndian,
                           bool wideOutput) override;

private:
    struct Transform;
    // The transform between Little CMS pixel types `inputType` and
    // `outputType` (which follows from the input for one profile); null for
    // a profile found unusable, so it is not parsed again.
    std::shared_ptr<const Transform> FindOrCreate(const std::vector<std::uint8_t>& profile, std::uint32_t inputType,
                                                  std::uint32_t outputType, std::string& reason);
    // The rows of `inputType` through `profile` to `outputType`, or empty.
    RowToSrgb RowConversion(const std::vector<std::uint8_t>& profile, std::uint32_t inputType,
                            std::uint32_t outputType);

    std::mutex lock_;
    // Keyed by the profile's bytes as a string: GCC 12 at -O3 misreads the
    // byte-vector comparison as an overread and would fail the build.
    std::map<std::pair<std::uint32_t, std::string>, std::shared_ptr<const Transform>> transforms_;
    std::map<std::string, std::string> refusals_;
};
