#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <libheif/heif.h>

#include "formats/DecoderThreads.h"
#include "formats/Heif.h"
#include "support/CodecTestSupport.h"
#include "support/ParamNames.h"

// The reader hands on 8-bit pictures without alpha from the library's own
// planes, interleaving each row itself; these files, written here through
// libheif's encoders in the layouts and colour descriptions that matter,
// must read exactly as the library's own interleaved RGB decoding gives them.
// The reader decodes HEVC and AV1 pictures with decoders of its own on two
// threads, while each test's reference, decoded before the reader first runs
// in the test's process, comes from the library's decoders.

namespace {

struct HeifContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HeifImageRelease {
    void operator()(heif_image* image) const { heif_image_release(image); }
};
struct HeifHandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct HeifEncoderRelease {
    void operator()(heif_encoder* encoder) const { heif_encoder_release(encoder); }
};
using Context = std::unique_ptr<heif_context, HeifContextFree>;
using Image = std::unique_ptr<heif_image, HeifImageRelease>;
using Handle = std::unique_ptr<heif_image_handle, HeifHandleRelease>;
using Encoder = std::unique_ptr<heif_encoder, HeifEncoderRelease>;

struct CodedCase {
    const char* name;
    heif_compression_format codec;
    heif_chroma chroma; // heif_chroma_monochrome for grey
    int width;
    int height;
    bool fullRange;
    std::uint16_t matrix; // nclx matrix coefficients
};

void PrintTo(const CodedCase& c, std::ostream* out) { *out << c.name; }

// Fills a plane with a pattern that crosses the whole range (so that both
// ends clip in RGB) and changes from sample to sample.
void FillPlane(heif_image* image, heif_channel channel, int width, int height, int seed)
{
    ASSERT_EQ(heif_image_add_plane(image, channel, width, height, 8).code, heif_error_Ok);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, channel, &stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            plane[y * stride + x] = static_cast<std::uint8_t>((x * 37 + y * 11 + seed * 29 + (x * y) % 7 * 13) % 256);
}

heif_error AppendToVector(heif_context*, const void* data, std::size_t size, void* bytes)
{
    const auto* begin = static_cast<const std::uint8_t*>(data);
    static_cast<std::vector<std::uint8_t>*>(bytes)->insert(static_cast<std::vector<std::uint8_t>*>(bytes)->end(), begin,
                                                           begin + size);
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// A file of the case's picture, coded from YCbCr (or grey) planes as given,
// with the case's colour description in the file.
std::vector<std::uint8_t> EncodeCase(const CodedCase& c)
{
    const bool grey = c.chroma == heif_chroma_monochrome;
    heif_image* created = nullptr;
    EXPECT_EQ(heif_image_create(c.width, c.height, grey ? heif_colorspace_monochrome : heif_colorspace_YCbCr, c.chroma,
                                &created)
                  .code,
              heif_error_Ok);
    Image image(created);
    FillPlane(image.get(), heif_channel_Y, c.width, c.height, 0);
    if (!grey) {
        const int shiftX = c.chroma == heif_chroma_444 ? 0 : 1;
        const int shiftY = c.chroma == heif_chroma_420 ? 1 : 0;
        const int chromaWidth = (c.width + (1 << shiftX) - 1) >> shiftX;
        const int chromaHeight = (c.height + (1 << shiftY) - 1) >> shiftY;
        FillPlane(image.get(), heif_channel_Cb, chromaWidth, chromaHeight, 1);
        FillPlane(image.get(), heif_channel_Cr, chromaWidth, chromaHeight, 2);
    }
    heif_color_profile_nclx* nclx = heif_nclx_color_profile_alloc();
    nclx->matrix_coefficients = static_cast<heif_matrix_coefficients>(c.matrix);
    nclx->full_range_flag = c.fullRange;
    EXPECT_EQ(heif_image_set_nclx_color_profile(image.get(), nclx).code, heif_error_Ok);

    Context context(heif_context_alloc());
    heif_encoder* createdEncoder = nullptr;
    EXPECT_EQ(heif_context_get_encoder_for_format(context.get(), c.codec, &createdEncoder).code, heif_error_Ok);
    Encoder encoder(createdEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), 80);
    // The encoders take 4:2:0 unless told otherwise.
    if (c.chroma == heif_chroma_444)
        heif_encoder_set_parameter_string(encoder.get(), "chroma", "444");
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->output_nclx_profile = nclx;
    EXPECT_EQ(heif_context_encode_image(context.get(), image.get(), encoder.get(), options, nullptr).code,
              heif_error_Ok);
    heif_encoding_options_free(options);
    heif_nclx_color_profile_free(nclx);
    std::vector<std::uint8_t> bytes;
    heif_writer writer{1, AppendToVector};
    EXPECT_EQ(heif_context_write(context.get(), &writer, &bytes).code, heif_error_Ok);
    return bytes;
}

// The library's own decoding to interleaved RGB, bottom row first as the
// reader delivers it; the range flag of the file's colour description in
// `fullRange`, when it has one.
std::vector<std::uint8_t> LibraryRgb(const std::vector<std::uint8_t>& file, std::optional<bool>& fullRange)
{
    Context context(heif_context_alloc());
    EXPECT_EQ(heif_context_read_from_memory_without_copy(context.get(), file.data(), file.size(), nullptr).code,
              heif_error_Ok);
    heif_image_handle* primary = nullptr;
    EXPECT_EQ(heif_context_get_primary_image_handle(context.get(), &primary).code, heif_error_Ok);
    Handle handle(primary);
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle.get(), &nclx).code == heif_error_Ok && nclx) {
        fullRange = nclx->full_range_flag != 0;
        heif_nclx_color_profile_free(nclx);
    }
    heif_image* decoded = nullptr;
    EXPECT_EQ(heif_decode_image(handle.get(), &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr).code,
              heif_error_Ok);
    Image image(decoded);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    std::vector<std::uint8_t> rows(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        std::memcpy(rows.data() + std::size_t(height - 1 - y) * width * 3, plane + std::size_t(y) * stride,
                    std::size_t(width) * 3);
    return rows;
}

class HeifRows : public testing::TestWithParam<CodedCase> {};

TEST_P(HeifRows, MatchTheLibrarysInterleavedDecoding)
{
    const CodedCase& c = GetParam();
    const std::vector<std::uint8_t> file = EncodeCase(c);
    ASSERT_FALSE(file.empty());
    std::optional<bool> fullRange;
    const std::vector<std::uint8_t> expected = LibraryRgb(file, fullRange);
    // The file says what the case meant to test. The library writes the
    // HEVC stream's description without a box of its own.
    if (c.codec == heif_compression_AV1) {
        EXPECT_EQ(fullRange, c.fullRange);
    }

    const ScopedDecoderThreadsPerFile threads(2);
    const LoadedImage image = DecodeHEIF(file.data(), file.size());
    ASSERT_TRUE(image) << LastCodecFailure().reason;
    ExpectShape(image, {std::uint32_t(c.width), std::uint32_t(c.height), 24});
    EXPECT_TRUE(DecodedBytes(image) == expected);
}

TEST(HeifDecoders, HevcAndAv1PicturesGoToTheThreadedDecodersOnceTheReaderHasRun)
{
    const CodedCase c{"heic", heif_compression_HEVC, heif_chroma_420, 16, 16, true, 6};
    const std::vector<std::uint8_t> file = EncodeCase(c);
    ASSERT_TRUE(DecodeHEIF(file.data(), file.size())) << LastCodecFailure().reason;
    for (const auto& [format, name] : {std::pair{heif_compression_HEVC, "Plavenor HEVC decoder"},
                                       std::pair{heif_compression_AV1, "Plavenor AV1 decoder"}}) {
        SCOPED_TRACE(name);
        const heif_decoder_descriptor* decoders[16] = {};
        const int count = heif_get_decoder_descriptors(format, decoders, 16);
        bool registered = false;
        for (int i = 0; i < count; ++i) {
            const char* decoderName = heif_decoder_descriptor_get_name(decoders[i]);
            registered = registered || (decoderName && std::string(decoderName).starts_with(name));
        }
        EXPECT_TRUE(registered);
    }
}

const CodedCase kCodedCases[] = {
    {"heic_420_full_601", heif_compression_HEVC, heif_chroma_420, 64, 48, true, 6},
    // Several rows of coding blocks, which two threads decode side by side.
    {"heic_420_limited_709_rows", heif_compression_HEVC, heif_chroma_420, 200, 333, false, 1},
    {"heic_420_limited_709_odd", heif_compression_HEVC, heif_chroma_420, 37, 23, false, 1},
    {"heic_444_full_709_odd", heif_compression_HEVC, heif_chroma_444, 33, 17, true, 1},
    {"heic_444_limited_601", heif_compression_HEVC, heif_chroma_444, 40, 30, false, 6},
    {"avif_420_full_601_odd", heif_compression_AV1, heif_chroma_420, 35, 21, true, 6},
    {"avif_420_full_709_tiles", heif_compression_AV1, heif_chroma_420, 300, 211, true, 1},
    {"avif_420_limited_2020", heif_compression_AV1, heif_chroma_420, 48, 32, false, 9},
    {"avif_444_full_709", heif_compression_AV1, heif_chroma_444, 32, 24, true, 1},
    {"avif_444_limited_601_odd", heif_compression_AV1, heif_chroma_444, 31, 19, false, 6},
    {"avif_grey_full_odd", heif_compression_AV1, heif_chroma_monochrome, 29, 15, true, 6},
    {"avif_grey_limited", heif_compression_AV1, heif_chroma_monochrome, 32, 16, false, 6},
};

INSTANTIATE_TEST_SUITE_P(Layouts, HeifRows, testing::ValuesIn(kCodedCases), NameFromPrintedParam());

} // namespace
