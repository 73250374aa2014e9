/*
 * Turns decoded planes into a libheif picture that owns its own samples. UseHeifPictureFunctions
 * must fill the function table first, since every libheif call here goes through it.
 * MakeHeifPicture then creates the picture, adds and fills its planes one by one, attaches the
 * colour description and only at the end hands the result to the caller.
 */
#include "formats/HeifDecoderPicture.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

HeifPictureFunctions heif;

constexpr heif_error kOddPicture{heif_error_Decoder_plugin_error, heif_suberror_Unspecified,
                                 "decoded picture of a layout that cannot be handed on"};

struct NclxFree {
    void operator()(heif_color_profile_nclx* nclx) const { heif.freeNclx(nclx); }
};

void Describe(heif_image* picture, const StreamColours& colours)
{
    const std::unique_ptr<heif_color_profile_nclx, NclxFree> nclx(heif.allocateNclx());
    if (!nclx)
        throw std::bad_alloc();
    heif.setPrimaries(nclx.get(), colours.primaries);
    heif.setTransfer(nclx.get(), colours.transfer);
    heif.setMatrix(nclx.get(), colours.matrix);
    nclx->full_range_flag = colours.fullRange ? 1 : 0;
    heif.setNclx(picture, nclx.get());
}

} // namespace

void UseHeifPictureFunctions(const HeifPictureFunctions& functions) { heif = functions; }

heif_error MakeHeifPicture(heif_chroma chroma, std::span<const DecodedPlane> planes, const StreamColours& colours,
                           heif_image** picture)
{
    const bool grey = chroma == heif_chroma_monochrome;
    // Checked before planes[0] is read below, so an empty span is refused here.
    if (planes.size() != (grey ? 1u : 3u))
        return kOddPicture;
    heif_image* created = nullptr;
    const heif_error error = heif.createImage(planes[0].width, planes[0].height,
                                              grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma,
                                              &created);
    if (error.code != heif_error_Ok)
        return error;
    // Owns the picture from here on, so each early return below releases it; `*picture` is written
    // only on full success.
    std::unique_ptr<heif_image, decltype(heif.releaseImage)> owned(created, heif.releaseImage);
    constexpr heif_channel kChannels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (std::size_t index = 0; index < planes.size(); ++index) {
        const DecodedPlane& source = planes[index];
        if (!source.samples || source.width <= 0 || source.height <= 0 || source.bits <= 0 || source.bits > 16)
            return kOddPicture;
        if (const heif_error added = heif.addPlane(owned.get(), kChannels[index], source.width, source.height,
                                                   source.bits);
            added.code != heif_error_Ok)
            return added;
        int stride = 0;
        std::uint8_t* target = heif.plane(owned.get(), kChannels[index], &stride);
        if (!target)
            return kOddPicture;
        // Bytes of real samples in a row: 1920 samples take 1920 bytes at 8 bits but 3840 at 10
        // bits.
        const std::size_t rowBytes = std::size_t(source.width) * (source.bits > 8 ? 2 : 1);
        // Copied row by row because the two strides may differ from each other and from rowBytes;
        // padding is left out.
        for (int y = 0; y < source.height; ++y)
            std::memcpy(target + std::size_t(y) * std::size_t(stride), source.samples + std::ptrdiff_t(y) * source.stride,
                        rowBytes);
    }
    Describe(owned.get(), colours);
    *picture = owned.release();
    return kHeifDecoded;
}
