#include "job/ColourTransformCache.h"

#include <lcms2.h>

#include "image/Image.h"

namespace {

struct ProfileClose {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
using ProfileHandle = std::unique_ptr<void, ProfileClose>;

struct ToneCurveFree {
    void operator()(cmsToneCurve* curve) const { cmsFreeToneCurve(curve); }
};

// Grey with the sRGB tone curve, so grey pictures stay one channel.
ProfileHandle CreateSrgbGreyProfile()
{
    // The sRGB curve as Little CMS's parametric type 4.
    const cmsFloat64Number parameters[5] = {2.4, 1.0 / 1.055, 0.055 / 1.055, 1.0 / 12.92, 0.04045};
    const std::unique_ptr<cmsToneCurve, ToneCurveFree> curve(cmsBuildParametricToneCurve(nullptr, 4, parameters));
    if (!curve)
        return nullptr;
    return ProfileHandle(cmsCreateGrayProfile(cmsD50_xyY(), curve.get()));
}

cmsUInt32Number PixelType(std::uint32_t channels)
{
    switch (channels) {
    case 1: return TYPE_GRAY_8;
    case 2: return TYPE_GRAYA_8;
    case 3: return TYPE_RGB_8;
    default: return TYPE_RGBA_8;
    }
}

} // namespace

struct CColourTransformCache::Transform {
    explicit Transform(cmsHTRANSFORM made) : handle(made) {}
    ~Transform() { cmsDeleteTransform(handle); }
    Transform(const Transform&) = delete;
    Transform& operator=(const Transform&) = delete;

    cmsHTRANSFORM handle;
};

CColourTransformCache::CColourTransformCache() = default;
CColourTransformCache::~CColourTransformCache() = default;

std::shared_ptr<const CColourTransformCache::Transform>
CColourTransformCache::FindOrCreate(const std::vector<std::uint8_t>& profile, std::uint32_t channels,
                                    std::string& reason)
{
    const std::lock_guard guard(lock_);
    std::string profileBytes(profile.begin(), profile.end());
    if (const auto refused = refusals_.find(profileBytes); refused != refusals_.end()) {
        reason = refused->second;
        return nullptr;
    }
    auto key = std::make_pair(channels, profileBytes);
    if (const auto found = transforms_.find(key); found != transforms_.end())
        return found->second;

    const ProfileHandle source(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!source) {
        reason = "colour profile ignored: Little CMS cannot read it";
        refusals_.emplace(profileBytes, reason);
        return nullptr;
    }
    const bool grey = channels <= 2;
    if (cmsGetColorSpace(source.get()) != (grey ? cmsSigGrayData : cmsSigRgbData)) {
        // Not cached as a refusal: the same profile may suit another image.
        reason = std::string("colour profile ignored: it is not for ") + (grey ? "grey" : "RGB") + " pictures";
        return nullptr;
    }
    const ProfileHandle target = grey ? CreateSrgbGreyProfile() : ProfileHandle(cmsCreate_sRGBProfile());
    const cmsUInt32Number type = PixelType(channels);
    // No cache inside the transform: it is used from several threads at once.
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (channels == 2 || channels == 4 ? cmsFLAGS_COPY_ALPHA : 0);
    cmsHTRANSFORM made =
        target ? cmsCreateTransform(source.get(), type, target.get(), type, INTENT_PERCEPTUAL, flags) : nullptr;
    if (!made) {
        reason = "colour profile ignored: Little CMS cannot convert from it";
        refusals_.emplace(profileBytes, reason);
        return nullptr;
    }
    auto transform = std::make_shared<const Transform>(made);
    transforms_.emplace(std::move(key), transform);
    return transform;
}

bool CColourTransformCache::ConvertToSrgb(const std::vector<std::uint8_t>& profile, CImage& image,
                                          std::string& reason)
{
    const std::uint32_t channels = image.GetChannels();
    if (!image.GetData() || channels < 1 || channels > 4)
        return true;
    const std::shared_ptr<const Transform> transform = FindOrCreate(profile, channels, reason);
    if (!transform)
        return false;
    const std::size_t rowBytes = std::size_t{image.GetWidth()} * image.GetBytesPerPixel();
    std::uint8_t* row = image.GetData();
    for (std::uint32_t y = 0; y < image.GetHeight(); ++y, row += rowBytes)
        cmsDoTransform(transform->handle, row, row, image.GetWidth());
    return true;
}
