#include "job/ColourTransformCache.h"

#include <bit>

#include <lcms2.h>

#include "formats/ByteOrder.h"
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

// R G B (A) pixels whose red sample is read as grey, the rest passed over.
cmsUInt32Number GreyInColourType(std::uint32_t channels)
{
    return COLORSPACE_SH(PT_GRAY) | CHANNELS_SH(1) | BYTES_SH(1) | EXTRA_SH(channels - 1);
}

// The colour space an ICC profile's header names (bytes 16-19).
bool IsGreyProfile(const std::vector<std::uint8_t>& profile)
{
    return profile.size() >= 20 && ReadBE32(profile.data() + 16) == cmsSigGrayData;
}

// Every pixel of an RGB or RGBA picture has equal red, green and blue.
bool IsGreyInSubstance(const CImage& image)
{
    const std::size_t step = image.GetBytesPerPixel();
    const std::uint8_t* pixel = image.GetData();
    const std::uint8_t* const end = pixel + std::size_t{image.GetWidth()} * image.GetHeight() * step;
    for (; pixel != end; pixel += step)
        if (pixel[0] != pixel[1] || pixel[0] != pixel[2])
            return false;
    return true;
}

struct InputSpace {
    cmsColorSpaceSignature signature;
    const char* name;
};

// The colour space a profile must have to read pixels of `inputType`.
InputSpace InputSpaceOf(cmsUInt32Number inputType)
{
    switch (T_COLORSPACE(inputType)) {
    case PT_GRAY: return {cmsSigGrayData, "grey"};
    case PT_CMYK: return {cmsSigCmykData, "CMYK"};
    default: return {cmsSigRgbData, "RGB"};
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
CColourTransformCache::FindOrCreate(const std::vector<std::uint8_t>& profile, std::uint32_t inputType,
                                    std::uint32_t outputType, std::string& reason)
{
    const std::lock_guard guard(lock_);
    std::string profileBytes(profile.begin(), profile.end());
    if (const auto refused = refusals_.find(profileBytes); refused != refusals_.end()) {
        reason = refused->second;
        return nullptr;
    }
    auto key = std::make_pair(inputType, profileBytes);
    if (const auto found = transforms_.find(key); found != transforms_.end())
        return found->second;

    const ProfileHandle source(cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
    if (!source) {
        reason = "colour profile ignored: Little CMS cannot read it";
        refusals_.emplace(profileBytes, reason);
        return nullptr;
    }
    const InputSpace space = InputSpaceOf(inputType);
    if (cmsGetColorSpace(source.get()) != space.signature) {
        // Not cached as a refusal: the same profile may suit another image.
        reason = std::string("colour profile ignored: it is not for ") + space.name + " pictures";
        return nullptr;
    }
    const bool greyOutput = T_COLORSPACE(outputType) == PT_GRAY;
    const ProfileHandle target = greyOutput ? CreateSrgbGreyProfile() : ProfileHandle(cmsCreate_sRGBProfile());
    // No cache inside the transform: it is used from several threads at once.
    // Alpha is copied where both sides have it; grey read from R G B A
    // passes over G, B and A, and alpha stays where it is, as the
    // transform works in place.
    const bool copyAlpha = T_EXTRA(inputType) == 1 && T_EXTRA(outputType) == 1;
    const cmsUInt32Number flags = cmsFLAGS_NOCACHE | (copyAlpha ? cmsFLAGS_COPY_ALPHA : 0);
    cmsHTRANSFORM made = target ? cmsCreateTransform(source.get(), inputType, target.get(), outputType,
                                                     INTENT_PERCEPTUAL, flags)
                                : nullptr;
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
    // A grey profile on a picture delivered as RGB (JPEG XL, libtiff's RGBA
    // interface) that is grey in substance: its red samples are converted
    // as grey, into all three.
    const bool greyInColour = channels >= 3 && IsGreyProfile(profile) && IsGreyInSubstance(image);
    const cmsUInt32Number inputType = greyInColour ? GreyInColourType(channels) : PixelType(channels);
    const std::shared_ptr<const Transform> transform =
        FindOrCreate(profile, inputType, PixelType(channels), reason);
    if (!transform)
        return false;
    const std::size_t rowBytes = std::size_t{image.GetWidth()} * image.GetBytesPerPixel();
    std::uint8_t* row = image.GetData();
    for (std::uint32_t y = 0; y < image.GetHeight(); ++y, row += rowBytes)
        cmsDoTransform(transform->handle, row, row, image.GetWidth());
    return true;
}

RowToSrgb CColourTransformCache::RowConversion(const std::vector<std::uint8_t>& profile, std::uint32_t inputType,
                                               std::uint32_t outputType)
{
    std::string reason;
    std::shared_ptr<const Transform> transform = FindOrCreate(profile, inputType, outputType, reason);
    if (!transform)
        return {};
    return [transform = std::move(transform)](const std::uint8_t* samples, std::uint32_t width, std::uint8_t* out) {
        cmsDoTransform(transform->handle, samples, out, width);
    };
}

RowToSrgb CColourTransformCache::CmykToSrgb(const std::vector<std::uint8_t>& profile, InkSamples samples)
{
    // Little CMS's reversed flavour reads 255 as no ink, as Adobe stores it.
    return RowConversion(profile, samples == InkSamples::AdobeInverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, TYPE_RGB_8);
}

RowToSrgb CColourTransformCache::Wide16ToSrgb(const std::vector<std::uint8_t>& profile, std::uint32_t channels,
                                              bool bigEndian, bool wideOutput)
{
    if (channels < 1 || channels > 4)
        return {};
    const cmsUInt32Number wideType = (PixelType(channels) & ~BYTES_SH(7)) | BYTES_SH(2);
    const cmsUInt32Number outputType = wideOutput ? wideType : PixelType(channels);
    cmsUInt32Number inputType = wideType;
    if (bigEndian != (std::endian::native == std::endian::big))
        inputType |= ENDIAN16_SH(1);
    return RowConversion(profile, inputType, outputType);
}
