/*
 * Checks that a job with colour management takes pictures to sRGB through their embedded ICC
 * profile, and that a job without it leaves the stored samples alone. The job tests run a tagged
 * file through KeepSizeJob and compare the PNG it writes with Little CMS's own conversion of the
 * same samples or, for JPEG XL, with a reference picture. The cache tests call ConvertToSrgb
 * directly. CImage keeps its bottom row first while the codec libraries work from the top, so
 * TopFirstBytes brings the two into one order before comparing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <lcms2.h>
#include <tiffio.h>

#include "formats/Jpeg.h"
#include "formats/JpegXl.h"
#include "formats/PngDecoder.h"
#include "formats/Tiff.h"
#include "job/ColourTransformCache.h"
#include "job/Resize.h"
#include "support/ImageFixtures.h"
#include "support/LibpngReference.h"
#include "support/ModernFixtures.h"
#include "support/PhotoFixtures.h"
#include "support/ReferenceJpeg.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The image takes over the released pixels and frees them, as the final false marks them as not
// borrowed. A failed load gives an empty image. Dividing the bits by 8 yields the channel count
// for one-byte samples only.
CImage ToImage(LoadedImage loaded)
{
    CImage image;
    if (loaded)
        image.Attach(loaded.pixels.release(), loaded.width, loaded.height, loaded.bitsPerPixel / 8,
                     loaded.bitsPerPixel, false);
    return image;
}

// Little CMS's own conversion of `image` (RGB) from `profile` to its
// built-in sRGB, perceptual, 8 bits.
CImage LittleCmsSrgb(const CImage& image, const Bytes& profile)
{
    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    EXPECT_NE(transform, nullptr);
    // Copying gives the result the right size and layout before its pixels are overwritten. Rows
    // are packed, so the whole buffer can be converted as one run of pixels, and the bottom-up
    // order makes no difference.
    CImage converted(image);
    cmsDoTransform(transform, image.GetData(), converted.GetData(),
                   static_cast<cmsUInt32Number>(std::size_t{image.GetWidth()} * image.GetHeight()));
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);
    return converted;
}

// With the resizing flags off, the output has the size of the input and samples can be compared
// position by position. Setting a transform cache is what switches colour management on.
std::unique_ptr<CResize> KeepSizeJob(bool colourManagement)
{
    auto job = std::make_unique<CResize>(false, false, false, false, false, 100, 75, 75, false);
    if (colourManagement)
        job->SetColourTransforms(std::make_shared<CColourTransformCache>());
    return job;
}

// write builds a tagged file in memory and decode reads it back with the same format's decoder,
// which gives the samples the job starts from. The table's lambdas capture nothing, so they
// convert to these plain function pointers.
struct ProfiledCase {
    const char* name;
    const char* fileName;
    Bytes (*write)(const CImage& image, const Bytes& profile);
    LoadedImage (*decode)(const std::uint8_t* bytes, std::size_t size);
};

const ProfiledCase kProfiledSources[] = {
    {"Jpeg", "photo.jpg", [](const CImage& image, const Bytes& profile) { return TaggedJpeg(image, {}, profile, 200); },
     DecodeJPEG},
    {"Png", "photo.png", [](const CImage& image, const Bytes& profile) { return TaggedPng(image, {}, profile); },
     DecodePNG},
    {"Tiff", "photo.tif", [](const CImage& image, const Bytes& profile) { return TaggedTiff(image, 0, profile); },
     DecodeTIFF},
};

class ColourManagementTest : public ::testing::TestWithParam<ProfiledCase> {
protected:
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd{directory.Path()};
};

TEST_P(ColourManagementTest, AdobeRgbPictureBecomesLittleCmsSrgb)
{
    const ProfiledCase& c = GetParam();
    const Bytes profile = FreeIccProfile("compatibleWithAdobeRGB1998.icc");
    ASSERT_FALSE(profile.empty()) << "icc-profiles-free is missing";
    const Bytes file = c.write(RandomImage(20, 12, 3, 7), profile);
    WriteBytes(c.fileName, file);

    // JPEG changes the samples, so the expected result starts from the decoded file rather than
    // from the random picture. Checking the profile here separates a decoder that loses it from a
    // job that ignores it.
    LoadedImage stored = c.decode(file.data(), file.size());
    ASSERT_EQ(stored.iccProfile, profile);
    CImage storedPixels = ToImage(std::move(stored));
    storedPixels.ConvertChannels(3); // TIFF delivers RGBA

    const ConversionOutcome outcome = KeepSizeJob(true)->Process(c.fileName, "out.png");
    ASSERT_TRUE(outcome.Produced());
    EXPECT_TRUE(outcome.messages.empty());
    CImage written = ToImage(LoadPNG("out.png"));
    written.ConvertChannels(3);
    const CImage expected = LittleCmsSrgb(storedPixels, profile);
    EXPECT_EQ(ImageBytes(written), ImageBytes(expected));
    // If the profile changed nothing, the comparison above would also pass for a job that skipped
    // the conversion.
    EXPECT_NE(ImageBytes(written), ImageBytes(storedPixels));

    ASSERT_TRUE(KeepSizeJob(false)->Process(c.fileName, "plain.png").Produced());
    CImage plain = ToImage(LoadPNG("plain.png"));
    plain.ConvertChannels(3);
    EXPECT_EQ(ImageBytes(plain), ImageBytes(storedPixels));
}

TEST_P(ColourManagementTest, SrgbProfileStaysWithinOneLevel)
{
    const ProfiledCase& c = GetParam();
    const Bytes file = c.write(RandomImage(20, 12, 3, 9), FreeIccProfile("sRGB.icc"));
    WriteBytes(c.fileName, file);
    CImage stored = ToImage(c.decode(file.data(), file.size()));
    stored.ConvertChannels(3);
    ASSERT_TRUE(KeepSizeJob(true)->Process(c.fileName, "out.png").Produced());
    CImage written = ToImage(LoadPNG("out.png"));
    written.ConvertChannels(3);
    // The loop indexes both buffers by the stored size, so the sizes have to agree first. One
    // level is left for rounding on the way through the profile.
    ASSERT_EQ(written.GetDataSize(), stored.GetDataSize());
    for (std::size_t i = 0; i < stored.GetDataSize(); ++i)
        ASSERT_LE(std::abs(int{written.GetData()[i]} - int{stored.GetData()[i]}), 1) << "sample " << i;
}

TEST_P(ColourManagementTest, UnusableProfileIsIgnoredWithAMessage)
{
    const ProfiledCase& c = GetParam();
    // 300 seeded bytes stand where the profile belongs, and they are no valid ICC data. The
    // picture must still be written, with one message and its samples untouched.
    const Bytes file = c.write(RandomImage(20, 12, 3, 11), SeededBytes(300, 5));
    WriteBytes(c.fileName, file);
    CImage stored = ToImage(c.decode(file.data(), file.size()));
    const ConversionOutcome outcome = KeepSizeJob(true)->Process(c.fileName, "out.png");
    ASSERT_TRUE(outcome.Produced());
    ASSERT_EQ(outcome.messages.size(), 1u);
    EXPECT_NE(outcome.messages[0].find("colour profile ignored"), std::string::npos);
    // Neither side goes through ConvertChannels here, so the output must keep the channel count as
    // well as the samples.
    EXPECT_EQ(ImageBytes(ToImage(LoadPNG("out.png"))), ImageBytes(stored));
}

// A small CMYK printer profile made with Little CMS: its inks are not the
// ideal ones of the plain inversion (cyan also takes some green, magenta
// some blue, black is not quite black), so the two conversions differ.
Bytes MakeCmykProfile()
{
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    // Turns the sampler's RGB values into the 16-bit Lab values the table stores. It is handed to
    // the sampler as cargo, so it has to live until the sampling is done.
    cmsHTRANSFORM toLab = cmsCreateTransform(srgb, TYPE_RGB_DBL, lab, TYPE_Lab_16, INTENT_PERCEPTUAL, 0);
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSigCmykData);
    cmsSetPCS(profile, cmsSigLabData);
    cmsPipeline* lut = cmsPipelineAlloc(nullptr, 4, 3);
    // Five grid points for each of four inks make 5 * 5 * 5 * 5 = 625 nodes of three values. The
    // null table is filled by the sampling call that follows.
    cmsStage* grid = cmsStageAllocCLut16bit(nullptr, 5, 4, 3, nullptr);
    cmsStageSampleCLut16bit(
        grid,
        [](const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) -> cmsInt32Number {
            auto ink = [in](int i) { return in[i] / 65535.0; };
            const double paper = 1.0 - 0.9 * ink(3);
            // Solid cyan gives red 0, green 1 - 0.2 = 0.8 and blue 1. Full black alone leaves 0.1
            // in each channel, and no ink gives pure white.
            const double rgb[3] = {(1 - ink(0)) * (1 - 0.05 * ink(1)) * paper,
                                   (1 - ink(1)) * (1 - 0.2 * ink(0)) * paper,
                                   (1 - ink(2)) * (1 - 0.15 * ink(1)) * paper};
            cmsDoTransform(static_cast<cmsHTRANSFORM>(cargo), rgb, out, 1);
            // A zero return would stop the sampling before the table is full.
            return TRUE;
        },
        toLab, 0);
    // Null curves stand for identity curves, so the grid alone decides the colours. The pipeline
    // takes over the stages inserted into it, and freeing lut later frees them too.
    cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 4, nullptr));
    cmsPipelineInsertStage(lut, cmsAT_END, grid);
    cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, nullptr));
    cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    cmsUInt32Number size = 0;
    // The first call, without a buffer, reports the size needed; the second one writes the
    // profile.
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsPipelineFree(lut);
    cmsCloseProfile(profile);
    cmsDeleteTransform(toLab);
    cmsCloseProfile(lab);
    cmsCloseProfile(srgb);
    return bytes;
}

// The C M Y K samples libjpeg decodes from `file`, top row first.
Bytes DecodedCmyk(const Bytes& file)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before the decompressor is created, as errors are
    // reported through it. The standard one ends the process on a fatal error.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // jpeg_read_header sets the defaults, so this choice has to come after it and before
    // decompression starts. The samples feed an exact comparison, so the inverse DCT used here has
    // to agree with the job's decoder.
    info.dct_method = JDCT_FLOAT;
    jpeg_start_decompress(&info);
    // libjpeg hands CMYK samples over as stored and does not undo Adobe's inversion. That is left
    // to the Little CMS type of the case.
    EXPECT_EQ(info.out_color_space, JCS_CMYK);
    Bytes samples(std::size_t{info.output_width} * info.output_height * 4);
    while (info.output_scanline < info.output_height) {
        // output_scanline advances with each row read, so it also gives the place of the next one:
        // at 24 pixels a row, row 2 starts at byte 192.
        JSAMPROW row = samples.data() + std::size_t{info.output_width} * 4 * info.output_scanline;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return samples;
}

// `image`'s samples with the top row first.
Bytes TopFirstBytes(const CImage& image)
{
    Bytes bytes;
    // The test comes before the decrement, so an unsigned y runs from height - 1 down to 0 without
    // wrapping, and a height of 0 skips the loop.
    for (std::uint32_t y = image.GetHeight(); y-- > 0;) {
        const Bytes row = RowBytes(image, y);
        bytes.insert(bytes.end(), row.begin(), row.end());
    }
    return bytes;
}

// The mean distance between the samples of two pictures of the same shape.
double MeanGap(const Bytes& a, const Bytes& b)
{
    // A size mismatch is reported, and the loop then stops at the shorter picture, so it stays in
    // range. For {10, 20} and {13, 19} the result is (3 + 1) / 2 = 2.
    EXPECT_EQ(a.size(), b.size());
    double total = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        total += std::abs(int{a[i]} - int{b[i]});
    return a.empty() ? 0 : total / static_cast<double>(a.size());
}

struct CmykCase {
    const char* name;
    bool adobe;
    // Must match the storage chosen by adobe: TYPE_CMYK_8_REV reads 255 as no ink, TYPE_CMYK_8
    // reads it as full ink.
    cmsUInt32Number littleCmsType;
};
void PrintTo(const CmykCase& c, std::ostream* out) { *out << c.name; }

class CmykProfileTest : public ::testing::TestWithParam<CmykCase> {
protected:
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd{directory.Path()};
};

// With colour management, the inks go through the file's CMYK profile:
// Little CMS's own conversion of the decoded samples, and no message.
// Without it, the plain ink inversion, as before.
TEST_P(CmykProfileTest, InksGoThroughTheEmbeddedProfile)
{
    const CmykCase& c = GetParam();
    const Bytes profile = MakeCmykProfile();
    ASSERT_FALSE(profile.empty());
    const std::uint32_t width = 24;
    const std::uint32_t height = 16;
    // With the Adobe marker the samples count as stored inverted, as Adobe
    // writers store them.
    const ReferenceJpeg inks{width, height, 4, JCS_CMYK, c.adobe ? InkStorage::AdobeCmyk : InkStorage::PlainCmyk,
                             SeededBytes(std::size_t{width} * height * 4, 13)};
    const Bytes file = EncodeReference(inks, profile);
    WriteBytes("inks.jpg", file);
    // The ink samples are taken back from the encoded file because JPEG does not keep the seeded
    // bytes exactly.
    const Bytes samples = DecodedCmyk(file);

    cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM transform = cmsCreateTransform(source, c.littleCmsType, srgb, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
    ASSERT_NE(transform, nullptr);
    Bytes expected(std::size_t{width} * height * 3);
    cmsDoTransform(transform, samples.data(), expected.data(), width * height);
    cmsDeleteTransform(transform);
    cmsCloseProfile(srgb);
    cmsCloseProfile(source);

    const ConversionOutcome outcome = KeepSizeJob(true)->Process("inks.jpg", "out.png");
    ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
    const Bytes written = TopFirstBytes(ToImage(LoadPNG("out.png")));
    EXPECT_EQ(written, expected);

    ASSERT_TRUE(KeepSizeJob(false)->Process("inks.jpg", "plain.png").Produced());
    const Bytes plain = TopFirstBytes(ToImage(LoadPNG("plain.png")));
    EXPECT_EQ(plain, TopFirstBytes(ToImage(DecodeJPEG(file.data(), file.size()))));
    // Shows that the profile's inks really differ from the plain inversion. Were the two close,
    // the exact match above would say little about which conversion ran.
    EXPECT_GT(MeanGap(plain, expected), 3.0);
}

INSTANTIATE_TEST_SUITE_P(Storage, CmykProfileTest,
                         ::testing::Values(CmykCase{"AdobeInverted", true, TYPE_CMYK_8_REV},
                                           CmykCase{"Plain", false, TYPE_CMYK_8}),
                         [](const auto& param) { return std::string(param.param.name); });

// Linear light (gamma 1.0) with Rec. 2020 primaries, as HDR and
// scientific tools tag their 16-bit pictures.
Bytes MakeLinearRec2020Profile()
{
    const cmsCIExyYTRIPLE primaries = {{0.708, 0.292, 1.0}, {0.170, 0.797, 1.0}, {0.131, 0.046, 1.0}};
    cmsCIExyY white;
    cmsWhitePointFromTemp(&white, 6504);
    // One curve serves all three channels and is freed once. The profile keeps its own copy, so
    // freeing it at the end is in order.
    cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
    cmsToneCurve* curves[3] = {linear, linear, linear};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    cmsFreeToneCurve(linear);
    return bytes;
}

// A picture of 16-bit samples (top row first, `channels` a pixel, alpha
// last) to write with its profile.
struct WidePicture {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t channels;
    // samples and profile are references, so the vectors behind them must outlive the WidePicture.
    const std::vector<std::uint16_t>& samples;
    const Bytes& profile;
};

// Written by libpng, big-endian as the format stores them.
void WriteWidePng(const WidePicture& picture, const std::string& path)
{
    png_test::LibpngSource source;
    source.width = picture.width;
    source.height = picture.height;
    source.colourType = picture.channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB;
    source.bitDepth = 16;
    source.iccProfile = picture.profile;
    const std::size_t rowSamples = std::size_t{picture.width} * picture.channels;
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        std::vector<std::uint8_t> row;
        for (std::size_t i = 0; i < rowSamples; ++i) {
            const std::uint16_t sample = picture.samples[y * rowSamples + i];
            // The high byte goes first: 0x1234 becomes 0x12, 0x34 on any machine.
            row.push_back(static_cast<std::uint8_t>(sample >> 8));
            row.push_back(static_cast<std::uint8_t>(sample & 0xFF));
        }
        source.rows.push_back(row);
    }
    Bytes file;
    // ASSERT macros need a function that returns void, and they leave this function but not the
    // test that called it. The caller has to ask HasFatalFailure.
    ASSERT_TRUE(png_test::EncodeWithLibpng(source, file));
    WriteBytes(path, file);
}

// Written by libtiff in strips of two rows, alpha unassociated.
void WriteWideTiff(const WidePicture& picture, const std::string& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, picture.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, picture.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, picture.channels);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // The test's 8 rows make four strips, so the reader has to join strips as well as rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 2);
    if (picture.channels == 4) {
        // Declares what the fourth sample is, since RGB accounts for just three. Unassociated
        // means the colours are not multiplied by alpha.
        const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, extra);
    }
    // TIFFSetField is variadic, so nothing converts the count for it. The cast passes exactly the
    // 32-bit value libtiff reads before the pointer.
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<std::uint32_t>(picture.profile.size()), picture.profile.data());
    std::vector<std::uint16_t> row(std::size_t{picture.width} * picture.channels);
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // TIFFWriteScanline takes a writable buffer and the samples are const, so each row is
        // copied out first. The samples are in the machine's order, as libtiff expects them.
        std::copy_n(picture.samples.begin() + static_cast<std::ptrdiff_t>(y * row.size()), row.size(), row.begin());
        ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), y, 0), 1);
    }
    TIFFClose(tiff);
}

struct WideCase {
    const char* name;
    const char* fileName;
    void (*write)(const WidePicture& picture, const std::string& path);
    std::uint32_t channels;
    cmsUInt32Number inputType;
    // Besides the result, this type describes the input of the comparison conversion that starts
    // from the high bytes alone.
    cmsUInt32Number outputType;
};
void PrintTo(const WideCase& c, std::ostream* out) { *out << c.name; }

class WideColourTest : public ::testing::TestWithParam<WideCase> {
protected:
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd{directory.Path()};
};

// A 16-bit PNG or TIFF with a linear-light profile is converted at 16 bits
// before the cut to 8: its shadows stay within one level of Little CMS's
// own 16-bit conversion, where the high byte alone would crush them.
TEST_P(WideColourTest, ShadowsSurviveTheProfile)
{
    const WideCase& c = GetParam();
    const std::uint32_t width = 32;
    const std::uint32_t height = 8;
    const Bytes profile = MakeLinearRec2020Profile();
    // Mostly deep shadows (below 1/16 of full scale), where linear light
    // needs the low byte; the last rows span the whole range.
    const Bytes noise = SeededBytes(std::size_t{width} * height * c.channels * 2, 17);
    std::vector<std::uint16_t> samples(std::size_t{width} * height * c.channels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const std::uint16_t value = static_cast<std::uint16_t>(noise[2 * i] << 8 | noise[2 * i + 1]);
        // For RGB there are 32 * 8 * 3 = 768 samples, and the first 576, six rows of 96, are
        // shadows. Alpha, each fourth sample of an RGBA picture, keeps its full range. The shift
        // turns 0xABCD into 0x0ABC, so a shadow's high byte is 15 at most.
        const bool shadow = i < samples.size() * 3 / 4 && (c.channels < 4 || i % 4 != 3);
        samples[i] = shadow ? value >> 4 : value;
    }
    c.write({width, height, c.channels, samples, profile}, c.fileName);
    // A failed assertion inside the writer has ended that function only, so the test stops itself
    // here rather than convert a file that was not written properly.
    if (HasFatalFailure())
        return;

    cmsHPROFILE linear = cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size()));
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    // Without this flag Little CMS does not carry alpha over, and the expected alpha samples would
    // stay at the zeros the vector starts with.
    const cmsUInt32Number flags = c.channels == 4 ? cmsFLAGS_COPY_ALPHA : 0;
    cmsHTRANSFORM wide = cmsCreateTransform(linear, c.inputType, srgb, c.outputType, INTENT_PERCEPTUAL, flags);
    cmsHTRANSFORM narrow = cmsCreateTransform(linear, c.outputType, srgb, c.outputType, INTENT_PERCEPTUAL, flags);
    ASSERT_NE(wide, nullptr);
    ASSERT_NE(narrow, nullptr);
    Bytes expected(samples.size());
    cmsDoTransform(wide, samples.data(), expected.data(), width * height);
    Bytes highBytes(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        highBytes[i] = static_cast<std::uint8_t>(samples[i] >> 8);
    Bytes crushed(samples.size());
    cmsDoTransform(narrow, highBytes.data(), crushed.data(), width * height);
    cmsDeleteTransform(narrow);
    cmsDeleteTransform(wide);
    cmsCloseProfile(srgb);
    cmsCloseProfile(linear);

    const ConversionOutcome outcome = KeepSizeJob(true)->Process(c.fileName, "out.png");
    ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
    EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
    CImage output = ToImage(LoadPNG("out.png"));
    output.ConvertChannels(c.channels); // TIFF delivers RGBA
    // The expected samples follow the order they were written in, top row first, so the output is
    // turned round to match.
    const Bytes written = TopFirstBytes(output);
    ASSERT_EQ(written.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_LE(std::abs(int{written[i]} - int{expected[i]}), 1) << "sample " << i;
    // The fixture shows the fault: cut to 8 bits first, the shadows are off.
    EXPECT_GT(MeanGap(crushed, expected), 1.0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WideColourTest,
    ::testing::Values(WideCase{"PngRgb", "wide.png", WriteWidePng, 3, TYPE_RGB_16, TYPE_RGB_8},
                      WideCase{"PngRgba", "wide.png", WriteWidePng, 4, TYPE_RGBA_16, TYPE_RGBA_8},
                      WideCase{"TiffRgb", "wide.tif", WriteWideTiff, 3, TYPE_RGB_16, TYPE_RGB_8},
                      WideCase{"TiffRgba", "wide.tif", WriteWideTiff, 4, TYPE_RGBA_16, TYPE_RGBA_8}),
                         [](const auto& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(Formats, ColourManagementTest, ::testing::ValuesIn(kProfiledSources),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ColourTransformCacheTest, GreyProfileKeepsGreyAndAlpha)
{
    CColourTransformCache cache;
    const Bytes profile = FreeIccProfile("Gray.icc");
    CImage image = RandomImage(16, 4, 2, 3);
    std::string reason;
    ASSERT_TRUE(cache.ConvertToSrgb(profile, image, reason)) << reason;
    EXPECT_EQ(image.GetChannels(), 2u);
    // The conversion works in place, so the original is made again from the same arguments. Two
    // channels are grey and alpha; index 1 is the alpha, which must come through unchanged.
    const CImage original = RandomImage(16, 4, 2, 3);
    for (std::uint32_t x = 0; x < 16; ++x)
        EXPECT_EQ(image.PixelAt(x, 0)[1], original.PixelAt(x, 0)[1]);

    // An RGB profile does not describe a grey picture: left as it is.
    CImage grey = RandomImage(16, 4, 1, 3);
    EXPECT_FALSE(cache.ConvertToSrgb(FreeIccProfile("compatibleWithAdobeRGB1998.icc"), grey, reason));
    EXPECT_EQ(ImageBytes(grey), ImageBytes(RandomImage(16, 4, 1, 3)));
}

TEST(ColourTransformCacheTest, RgbaKeepsAlphaAndMatchesRgb)
{
    CColourTransformCache cache;
    const Bytes profile = FreeIccProfile("compatibleWithAdobeRGB1998.icc");
    CImage rgba = RandomImage(8, 8, 4, 21);
    // Split off before either conversion, so both pictures start from the same colours.
    CImage rgb = rgba;
    rgb.ConvertChannels(3);
    std::string reason;
    ASSERT_TRUE(cache.ConvertToSrgb(profile, rgba, reason));
    ASSERT_TRUE(cache.ConvertToSrgb(profile, rgb, reason));
    const CImage original = RandomImage(8, 8, 4, 21);
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(rgba.PixelAt(x, y)[3], original.PixelAt(x, y)[3]);
            // Compares three bytes a pixel, so the alpha of the RGBA picture stays out of it.
            EXPECT_TRUE(std::equal(rgb.PixelAt(x, y), rgb.PixelAt(x, y) + 3, rgba.PixelAt(x, y)));
        }
}

// A grey picture delivered as R G B (A) by its reader: red, green and blue
// equal, alpha (when `channels` is 4) left from the random start.
CImage GreyAsColour(std::uint32_t channels, std::uint32_t seed)
{
    CImage image = RandomImage(16, 4, channels, seed);
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 16; ++x) {
            std::uint8_t* pixel = image.PixelAt(x, y);
            pixel[1] = pixel[2] = pixel[0];
        }
    return image;
}

TEST(ColourTransformCacheTest, GreyProfileOnGreyRgbConvertsLikeTheGreyPicture)
{
    CColourTransformCache cache;
    const Bytes profile = FreeIccProfile("Gray.icc");
    for (const std::uint32_t channels : {3u, 4u}) {
        SCOPED_TRACE(channels);
        const CImage original = GreyAsColour(channels, 5);
        CImage colour = original;
        CImage grey = original;
        // The mean of three equal values is that value, so the one-channel picture holds exactly
        // the levels of the colour one.
        grey.ConvertChannels(1);
        std::string reason;
        ASSERT_TRUE(cache.ConvertToSrgb(profile, colour, reason)) << reason;
        ASSERT_TRUE(cache.ConvertToSrgb(profile, grey, reason)) << reason;
        EXPECT_EQ(colour.GetChannels(), channels);
        int changed = 0;
        for (std::uint32_t y = 0; y < 4; ++y)
            for (std::uint32_t x = 0; x < 16; ++x) {
                const std::uint8_t* pixel = colour.PixelAt(x, y);
                EXPECT_EQ(pixel[1], pixel[0]);
                EXPECT_EQ(pixel[2], pixel[0]);
                // One level of difference is allowed because the two layouts need not round alike
                // on their way through the conversion.
                EXPECT_LE(std::abs(int{pixel[0]} - int{grey.PixelAt(x, y)[0]}), 1);
                if (channels == 4) {
                    EXPECT_EQ(pixel[3], original.PixelAt(x, y)[3]);
                }
                // Counts the pixels whose level moved. The checks above would also hold if neither
                // conversion did anything, and the count rules that out.
                changed += pixel[0] != original.PixelAt(x, y)[0];
            }
        EXPECT_GT(changed, 0);
    }

    // One pixel with colour: the grey profile does not describe the picture.
    CImage tinted = GreyAsColour(3, 5);
    // Flips the lowest bit of blue in one of 64 pixels, the smallest departure from grey there can
    // be. The picture must be refused as a whole and left unchanged.
    tinted.PixelAt(3, 2)[2] ^= 1;
    const CImage before = tinted;
    std::string reason;
    EXPECT_FALSE(cache.ConvertToSrgb(profile, tinted, reason));
    EXPECT_NE(reason.find("not for RGB pictures"), std::string::npos);
    EXPECT_EQ(ImageBytes(tinted), ImageBytes(before));
}

// JPEG XL grey pictures come as RGB(A) with their grey profile; a job with
// colour management gives Little CMS's own conversion of their pixels.
struct GreyJxlCase {
    const char* name;
    const char* file;
    std::uint32_t bitsPerPixel;
};
void PrintTo(const GreyJxlCase& c, std::ostream* out) { *out << c.name; }

class GreyJxlColourTest : public ::testing::TestWithParam<GreyJxlCase> {
protected:
    TemporaryDirectory directory;
    ScopedWorkingDirectory cwd{directory.Path()};
};

// MeanGap of two decoded pictures.
double MeanDifference(const LoadedImage& a, const LoadedImage& b)
{
    return MeanGap(DecodedBytes(a), DecodedBytes(b));
}

TEST_P(GreyJxlColourTest, GreyProfileIsApplied)
{
    // A version of 0 means the library could not be loaded on this machine, so the test is skipped
    // instead of failed.
    if (JxlLibraryVersionNumber() == 0)
        GTEST_SKIP() << "libjxl cannot be loaded";
    const GreyJxlCase& c = GetParam();
    const std::string source = TestDataPath(std::string("wild/") + c.file);
    const LoadedImage stored = LoadJXL(source);
    ASSERT_TRUE(stored) << LastCodecFailure().reason;
    EXPECT_EQ(stored.bitsPerPixel, c.bitsPerPixel);
    // Bytes 16 to 19 of an ICC header name the colour space, so at least 20 bytes are needed
    // before they are read.
    ASSERT_GE(stored.iccProfile.size(), 20u);
    EXPECT_EQ(std::string(stored.iccProfile.begin() + 16, stored.iccProfile.begin() + 20), "GRAY");

    const ConversionOutcome outcome = KeepSizeJob(true)->Process(source, "out.png");
    ASSERT_TRUE(outcome.Produced()) << outcome.failureReason;
    EXPECT_TRUE(outcome.messages.empty()) << outcome.messages.front();
    const std::string reference = std::string(c.file) + ".ref.png";
    // Allows one level between the job's output and the stored reference, which has the source's
    // name with .ref.png added.
    ExpectMatchesReference(LoadPNG("out.png"), reference, 1, "wild/");
    // Unconverted, the stored values are far from it (the linear picture by
    // 47 levels on average, its alpha-less samples all counted).
    EXPECT_GT(MeanDifference(stored, ModernReference(reference, "wild/")), 5.0);
}

INSTANTIATE_TEST_SUITE_P(Files, GreyJxlColourTest,
                         ::testing::Values(GreyJxlCase{"Linear", "grey_linear.jxl", 24},
                                           GreyJxlCase{"GammaWithAlpha", "grey_alpha_gamma.jxl", 32}),
                         [](const auto& param) { return std::string(param.param.name); });

} // namespace
