/*
 * Checks which metadata a thumbnail carries over from its source and how it is altered to suit the
 * new picture. A source tagged like a camera's picture is written in one of five formats,
 * converted by a job with a chosen selection, and the output is read back with Exiv2. The
 * parameterised tests run over each pairing of source and output format; the others cover several
 * outputs from one read and blocks too damaged to parse. The tagging helpers must run before the
 * conversion, and its outcome must be checked before the reopened image is used.
 */
#include <gtest/gtest.h>

#include <exiv2/exiv2.hpp>
#include <string>
#include <vector>

#include "formats/ExivMetadataReader.h"
#include "formats/FormatTable.h"
#include "formats/ScopedEncodeMetadata.h"
#include "job/ColourTransformCache.h"
#include "job/Resize.h"
#include "job/SrgbProfileBytes.h"
#include "formats/WebPIccProfile.h"
#include "support/PhotoFixtures.h"
#include "support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The sides differ, so the output's size tells whether the picture was turned.
constexpr std::uint32_t kStoredWidth = 40;
constexpr std::uint32_t kStoredHeight = 30;

// A plain picture of `name`'s format, written by our own writer.
void WritePicture(const std::string& path)
{
    const Bytes pixels = SeededBytes(kStoredWidth * kStoredHeight * 3, 5);
    const ImageFormat* format = FindFormatForWriting(path);
    // A failed ASSERT returns from this helper only, which is why it must return void; the caller
    // carries on.
    ASSERT_NE(format, nullptr);
    ASSERT_TRUE(format->save(path, kStoredWidth, kStoredHeight, 24, pixels.data(), 90));
}

// Serves twice: as the thumbnail embedded in the camera picture's Exif, and as the sound JPEG that
// the damage tests put a broken block into.
Bytes SmallJpeg(const TemporaryDirectory& folder)
{
    const std::string path = folder.File("thumbnail-source.jpg");
    WritePicture(path);
    return ReadBytes(path);
}

// Opens `path` for Exiv2 as the program reads it: AVIF and HEIC as ISO media,
// which Exiv2 would otherwise take for QuickTime video and invent XMP for.
Exiv2::Image::AutoPtr OpenWithExiv2(const std::string& path)
{
    Exiv2::enableBMFF(true);
    return Exiv2::ImageFactory::open(path);
}

// A camera's picture: turned (orientation 6), with GPS, a maker note, an
// embedded thumbnail, XMP, IPTC and an Adobe RGB profile.
void TagAsCameraPicture(const std::string& path, const Bytes& thumbnail)
{
    const Exiv2::Image::AutoPtr image = OpenWithExiv2(path);
    // Loads what the file already holds, because writeMetadata below writes back the whole set
    // kept in memory.
    image->readMetadata();
    Exiv2::ExifData& exif = image->exifData();
    exif["Exif.Image.Make"] = "Plavenor Camera";
    exif["Exif.Image.Orientation"] = std::uint16_t{6};
    exif["Exif.Photo.DateTimeOriginal"] = "2024:05:06 07:08:09";
    exif["Exif.Photo.PixelXDimension"] = std::uint32_t{kStoredWidth};
    exif["Exif.Photo.PixelYDimension"] = std::uint32_t{kStoredHeight};
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    exif["Exif.GPSInfo.GPSLatitude"] = Exiv2::URationalValue(Exiv2::URational(51, 1));
    // Exif stores a maker note as type undefined, so the bytes go in raw through a DataValue. The
    // add call clones the value, so this local one need not outlive the function.
    Exiv2::DataValue makerNote(Exiv2::undefined);
    const Exiv2::byte noteBytes[] = {'N', 'O', 'T', 'E', 0, 1, 2, 3};
    makerNote.read(noteBytes, sizeof noteBytes);
    exif.add(Exiv2::ExifKey("Exif.Photo.MakerNote"), &makerNote);
    Exiv2::ExifThumb(exif).setJpegThumbnail(thumbnail.data(), static_cast<long>(thumbnail.size()));
    Exiv2::XmpData& xmp = image->xmpData();
    // XMP repeats the orientation and the latitude that Exif holds, so a conversion has to correct
    // or drop them in both places.
    xmp["Xmp.dc.creator"] = "Ann Example";
    xmp["Xmp.tiff.Orientation"] = "6";
    xmp["Xmp.exif.GPSLatitude"] = "51,0.0N";
    image->iptcData()["Iptc.Application2.Copyright"] = "(c) Ann Example";
    Bytes profile = FreeIccProfile("compatibleWithAdobeRGB1998.icc");
    ASSERT_FALSE(profile.empty()) << "icc-profiles-free is missing";
    const bool webp = path.ends_with(".webp");
    if (!webp) {
        Exiv2::DataBuf profileBuffer(profile.data(), static_cast<long>(profile.size()));
        image->setIccProfile(profileBuffer);
    }
    image->writeMetadata();
    // Exiv2 0.27 misnames a WebP's profile chunk.
    if (webp) {
        // Done after writeMetadata, so the profile goes into the file as Exiv2 left it, with no
        // later rewrite by Exiv2.
        ASSERT_TRUE(EmbedWebPIccProfile(path, profile));
    }
}

// Describes a format in either role, source or output. The tests look at turnsByExif for the
// source only, and at carriesIptc for both.
struct OutputKind {
    const char* name;
    const char* extension;
    // WebP and AVIF have no place for IPTC.
    bool carriesIptc;
    // HEIF turns pictures by its own boxes, never by Exif's orientation.
    bool turnsByExif = true;
};

const OutputKind kOutputs[] = {{"Jpeg", "jpg", true},
                                {"Png", "png", true},
                                {"Tiff", "tif", true},
                                {"WebP", "webp", false},
                                {"Avif", "avif", false}};
// The same formats as kOutputs, except that AVIF has turnsByExif off: its Exif still says 6, yet
// the job is expected to leave the picture unturned.
const OutputKind kSources[] = {{"Jpeg", "jpg", true},
                                {"Png", "png", true},
                                {"Tiff", "tif", true},
                                {"WebP", "webp", false},
                                {"Avif", "avif", false, false}};

// The camera's picture as `path`'s format. Exiv2 cannot write AVIF: its
// blocks, as they are, go in through the AVIF writer's encode-time path.
void WriteCameraPicture(const TemporaryDirectory& folder, const std::string& path)
{
    if (!path.ends_with(".avif")) {
        WritePicture(path);
        TagAsCameraPicture(path, SmallJpeg(folder));
        return;
    }
    const std::string tagged = folder.File("tagged.jpg");
    WritePicture(tagged);
    TagAsCameraPicture(tagged, SmallJpeg(folder));
    // GPS is a flag of its own beside Exif. All five are set so that the AVIF source is given the
    // position too, which the tests later expect to be dropped or kept.
    MetadataSelection everything;
    everything.exif = everything.gps = everything.xmp = everything.iptc = everything.icc = true;
    std::vector<std::string> warnings;
    const MetadataBlocks blocks = ReadMetadataBlocks(tagged, everything, warnings);
    ASSERT_TRUE(warnings.empty()) << warnings.front();
    // WritePicture takes no metadata argument, so the writer gets the blocks through this object,
    // which must stay alive until that call returns. It is declared after the blocks and therefore
    // destroyed before them.
    const ScopedEncodeMetadata embedded(blocks);
    WritePicture(path);
}

struct ConversionCase {
    OutputKind source;
    OutputKind output;
};

// Five sources times five outputs make 25 pairs, and each of the three KeptMetadataTest bodies
// runs on all of them.
std::vector<ConversionCase> AllConversions()
{
    std::vector<ConversionCase> cases;
    for (const OutputKind& source : kSources)
        for (const OutputKind& output : kOutputs)
            cases.push_back({source, output});
    return cases;
}

// The image pointer is null when the job produced nothing, so assert outcome.Produced() before
// using it.
struct Converted {
    Exiv2::Image::AutoPtr image;
    ConversionOutcome outcome;
};

// Converts `source` to a 20 x 20 fit of `extension` with `selection` kept.
Converted Convert(const TemporaryDirectory& folder, const std::string& source, const std::string& extension,
                  const MetadataSelection& selection, bool colourManaged)
{
    CResize job(false, false, true, false, false, 20, 20, 90, false);
    job.SetAutoOrient(true);
    // This decides which profile a kept ICC block should hold: sRGB when the job converts colours,
    // the source's own when it does not.
    if (colourManaged)
        job.SetColourTransforms(std::make_shared<CColourTransformCache>());
    job.SetKeptMetadata(selection);
    const std::string output = folder.File("out." + extension);
    Converted converted;
    converted.outcome = job.Process(source, output);
    if (converted.outcome.Produced()) {
        converted.image = OpenWithExiv2(converted.outcome.writtenFiles.front());
        converted.image->readMetadata();
    }
    return converted;
}

class KeptMetadataTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(KeptMetadataTest, KeepsEachKindMadeFitForTheThumbnail)
{
    const TemporaryDirectory folder;
    const std::string source = folder.File(std::string("camera.") + GetParam().source.extension);
    WriteCameraPicture(folder, source);

    MetadataSelection all;
    // The gps flag stays off, so both copies of the latitude, in Exif and in XMP, must be gone
    // below although Exif and XMP are kept.
    all.exif = all.xmp = all.iptc = all.icc = true;
    const Converted kept = Convert(folder, source, GetParam().output.extension, all, true);
    ASSERT_TRUE(kept.outcome.Produced()) << kept.outcome.failureReason;
    // The streamed front() is evaluated only when the check fails, that is, when there is a
    // message to show.
    EXPECT_TRUE(kept.outcome.messages.empty()) << kept.outcome.messages.front();
    // Orientation 6 turns 40 x 30 to 30 x 40; the fit makes it 15 x 20.
    // Unturned, it is 20 x 14 (the classic resampler truncates 14.99).
    const long width = GetParam().source.turnsByExif ? 15 : 20;
    const long height = GetParam().source.turnsByExif ? 20 : 14;
    ASSERT_EQ(kept.image->pixelWidth(), width);
    ASSERT_EQ(kept.image->pixelHeight(), height);

    Exiv2::ExifData& exif = kept.image->exifData();
    // Presence is tested with findKey because operator[] adds an empty entry for a missing key.
    // For the same reason the GPS and maker note checks below do not use operator[].
    ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.Image.Make")), exif.end());
    EXPECT_EQ(exif["Exif.Image.Make"].toString(), "Plavenor Camera");
    EXPECT_EQ(exif["Exif.Photo.DateTimeOriginal"].toString(), "2024:05:06 07:08:09");
    // The turn is already in the pixels, so a viewer that still found 6 here would turn the
    // picture a second time.
    EXPECT_EQ(exif["Exif.Image.Orientation"].toLong(), 1);
    EXPECT_EQ(exif["Exif.Photo.PixelXDimension"].toLong(), width);
    EXPECT_EQ(exif["Exif.Photo.PixelYDimension"].toLong(), height);
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")), exif.end());
    EXPECT_EQ(exif.findKey(Exiv2::ExifKey("Exif.Photo.MakerNote")), exif.end());
    // ExifThumbC gives an empty buffer when the Exif holds no thumbnail.
    EXPECT_EQ(Exiv2::ExifThumbC(exif).copy().size_, 0);

    Exiv2::XmpData& xmp = kept.image->xmpData();
    EXPECT_EQ(xmp["Xmp.dc.creator"].toString(), "Ann Example");
    EXPECT_EQ(xmp["Xmp.tiff.Orientation"].toString(), "1");
    EXPECT_EQ(xmp.findKey(Exiv2::XmpKey("Xmp.exif.GPSLatitude")), xmp.end());

    // IPTC survives only if both ends can hold it: JpegToPng is checked here, while JpegToWebP
    // loses it on writing and WebPToJpeg never had it.
    if (GetParam().source.carriesIptc && GetParam().output.carriesIptc) {
        EXPECT_EQ(kept.image->iptcData()["Iptc.Application2.Copyright"].toString(), "(c) Ann Example");
    }

    ASSERT_TRUE(kept.image->iccProfileDefined());
    const Exiv2::DataBuf* profile = kept.image->iccProfile();
    // The pixels were converted from Adobe RGB, so the old profile would now describe them
    // wrongly; the output must hold the sRGB bytes exactly.
    EXPECT_EQ(Bytes(profile->pData_, profile->pData_ + profile->size_), SrgbProfileBytes());
}

TEST_P(KeptMetadataTest, KeepsGpsAndTheOriginalProfileWhenAsked)
{
    const TemporaryDirectory folder;
    const std::string source = folder.File(std::string("camera.") + GetParam().source.extension);
    WriteCameraPicture(folder, source);

    MetadataSelection selection;
    // The iptc flag is left off, so the output must have none even where both formats could carry
    // it. Colours are not converted in this test, so the source's profile must come through byte
    // for byte.
    selection.exif = selection.gps = selection.xmp = selection.icc = true;
    const Converted kept = Convert(folder, source, GetParam().output.extension, selection, false);
    ASSERT_TRUE(kept.outcome.Produced()) << kept.outcome.failureReason;
    Exiv2::ExifData& exif = kept.image->exifData();
    ASSERT_NE(exif.findKey(Exiv2::ExifKey("Exif.GPSInfo.GPSLatitude")), exif.end());
    EXPECT_EQ(exif["Exif.GPSInfo.GPSLatitude"].toRational(0), Exiv2::Rational(51, 1));
    EXPECT_EQ(kept.image->xmpData()["Xmp.exif.GPSLatitude"].toString(), "51,0.0N");
    EXPECT_TRUE(kept.image->iptcData().empty());
    ASSERT_TRUE(kept.image->iccProfileDefined());
    const Exiv2::DataBuf* profile = kept.image->iccProfile();
    EXPECT_EQ(Bytes(profile->pData_, profile->pData_ + profile->size_),
              FreeIccProfile("compatibleWithAdobeRGB1998.icc"));
}

TEST_P(KeptMetadataTest, KeepsNothingByDefault)
{
    const TemporaryDirectory folder;
    const std::string source = folder.File(std::string("camera.") + GetParam().source.extension);
    WriteCameraPicture(folder, source);

    // The empty selection clears each flag while colour conversion stays on, so even the sRGB
    // profile must not be written.
    const Converted plain = Convert(folder, source, GetParam().output.extension, {}, true);
    ASSERT_TRUE(plain.outcome.Produced()) << plain.outcome.failureReason;
    // Looks for one camera tag instead of expecting empty Exif, because Exiv2 also reports a
    // TIFF's own structural tags, such as its width, as Exif data.
    EXPECT_EQ(plain.image->exifData().findKey(Exiv2::ExifKey("Exif.Image.Make")), plain.image->exifData().end());
    EXPECT_TRUE(plain.image->xmpData().empty());
    EXPECT_TRUE(plain.image->iptcData().empty());
    EXPECT_FALSE(plain.image->iccProfileDefined());
}

INSTANTIATE_TEST_SUITE_P(SourcesAndOutputs, KeptMetadataTest, testing::ValuesIn(AllConversions()),
                         [](const testing::TestParamInfo<ConversionCase>& conversion) {
                             // Gives names such as JpegToPng. GoogleTest needs them unique and
                             // made of letters, digits and underscores, which is why the short
                             // name is used and not a path.
                             return std::string(conversion.param.source.name) + "To" + conversion.param.output.name;
                         });

// Several sizes in several formats from one read: each output's Exif gives
// its own size.
TEST(KeptMetadataSeveralOutputsTest, EachOutputTellsItsOwnSize)
{
    const TemporaryDirectory folder;
    const std::string source = folder.File("camera.jpg");
    WriteCameraPicture(folder, source);
    CResize job(false, false, true, false, false, 20, 20, 90, false);
    job.SetAutoOrient(true);
    // Two boxes in two formats give the four pictures asserted below.
    job.SetBoxes({OutputBox{20, 20}, OutputBox{8, 8}});
    MetadataSelection exif;
    exif.exif = true;
    job.SetKeptMetadata(exif);
    const ConversionOutcome outcome =
        job.Process(source, {ImageFormatId::Jpeg, ImageFormatId::WebP}, [&](const OutputPicture& planned) {
            // Box width and extension together keep the four names apart; with either one alone,
            // two outputs would share a path.
            return CollisionName{folder.File(std::to_string(planned.boxWidth) + "." +
                                             FindImageFormat(planned.format)->extensions[0]),
                                 0};
        });
    ASSERT_EQ(outcome.pictures.size(), 4u) << outcome.failureReason;
    for (const OutputPicture& picture : outcome.pictures) {
        SCOPED_TRACE(picture.path);
        const Exiv2::Image::AutoPtr image = OpenWithExiv2(picture.path);
        image->readMetadata();
        Exiv2::ExifData& read = image->exifData();
        EXPECT_EQ(read["Exif.Image.Orientation"].toLong(), 1);
        EXPECT_EQ(read["Exif.Photo.PixelXDimension"].toLong(), static_cast<long>(picture.width));
        EXPECT_EQ(read["Exif.Photo.PixelYDimension"].toLong(), static_cast<long>(picture.height));
    }
    // Turned by its Exif, 40 x 30 is shown 30 x 40.
    EXPECT_EQ(outcome.pictures[0].height, 20u);
    // Counts on the pictures being grouped by box, with the formats inside each: 0 and 1 belong to
    // the box of 20, 2 and 3 to the box of 8. In the small box 30 x 40 becomes 6 x 8.
    EXPECT_EQ(outcome.pictures[2].height, 8u);
}

// A JPEG with one APP1 block put in front of its own segments.
Bytes JpegWithApp1(const Bytes& plain, const std::string& payload)
{
    // A JPEG segment's length counts its own two bytes but not the marker, and is stored high byte
    // first. A payload of 14 bytes gives 16, written as 00 10. The two bytes limit a payload to
    // 65533.
    const std::size_t length = payload.size() + 2;
    Bytes segment = {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length & 0xFF)};
    segment.insert(segment.end(), payload.begin(), payload.end());
    Bytes file = plain;
    // The first two bytes are the start-of-image marker, which has to stay in front of every
    // segment.
    file.insert(file.begin() + 2, segment.begin(), segment.end());
    return file;
}

struct DamagedCase {
    const char* name;
    // The APP1 block: a known signature, then no valid structure.
    std::string payload;
    // Points to the selection flag that asks for this block, so one test body can switch on either
    // kind.
    bool MetadataSelection::*kind;
};

class KeptMetadataDamageTest : public testing::TestWithParam<DamagedCase> {};

// Only the metadata is broken and the picture data is intact, so the job must still produce its
// file, report the loss as a warning and pass nothing of the block on.
TEST_P(KeptMetadataDamageTest, DropsTheBlockWithAWarningAndWritesTheFile)
{
    const TemporaryDirectory folder;
    const std::string source = folder.File("damaged.jpg");
    WriteBytes(source, JpegWithApp1(SmallJpeg(folder), GetParam().payload));

    MetadataSelection selection;
    selection.*GetParam().kind = true;
    const Converted converted = Convert(folder, source, "jpg", selection, true);
    ASSERT_TRUE(converted.outcome.Produced()) << converted.outcome.failureReason;
    ASSERT_FALSE(converted.outcome.messages.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    for (const std::string& message : converted.outcome.messages)
        EXPECT_EQ(message.rfind("warning: ", 0), 0u) << message;
    EXPECT_TRUE(converted.image->exifData().empty());
    EXPECT_TRUE(converted.image->xmpData().empty());
}

// The lengths are spelled out because the signatures contain zero bytes, at which a plain C string
// would end. For Exif, 4 letters, 2 zeros and 8 characters of junk make 14.
INSTANTIATE_TEST_SUITE_P(
    Blocks, KeptMetadataDamageTest,
    testing::Values(DamagedCase{"Exif", std::string("Exif\0\0not tiff", 14), &MetadataSelection::exif},
                    DamagedCase{"Xmp", std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta><rdf:RDF", 48),
                                &MetadataSelection::xmp}),
    [](const testing::TestParamInfo<DamagedCase>& damaged) { return std::string(damaged.param.name); });

} // namespace
