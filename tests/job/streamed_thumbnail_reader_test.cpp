/*
 * Checks that a thumbnail made while a picture's rows are still being read equals, byte for byte,
 * the one made from the whole loaded picture. The comparison tests write or pick a source file,
 * run it through ThumbnailFromStream and WholePictureThumbnail with the same job, and compare the
 * results for both resamplers. Where the linear resampler is given 16-bit samples, the reference
 * is resized from a 16-bit picture instead, built by DeepPicture or collected by ReadWide. The
 * last two tests look at the 16-bit samples themselves and run the job's Process on complete and
 * on cut files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include <tiffio.h>

#include "formats/ByteOrder.h"
#include "formats/FormatTable.h"
#include "formats/Heif.h"
#include "formats/WebP.h"
#include "image/LinearResampler.h"
#include "job/Resize.h"
#include "job/SizingStage.h"
#include "job/StreamedThumbnailReader.h"
#include "support/ImageFixtures.h"
#include "support/LibpngReference.h"
#include "support/TestSupport.h"
#include "support/WholePictureThumbnail.h"
#include "support/WideRowCollector.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Thumbnail {
    CImage image;
    // Set when the reader handed back a decided size along with the picture. That covers more than
    // halving: with the linear resampler it also stands for a source brought to its thumbnail
    // while it was read, even an enlarged one.
    bool halvedWhileRead = false;
};

// The job's pipeline up to the sizing stage, with the source streamed.
Thumbnail ThumbnailFromStream(const CResize& job, const std::string& path)
{
    const ImageFormat* format = FindFormatForReading(path);
    // EXPECT and an early return are used here because ASSERT macros compile only in functions
    // that return void. The caller then gets an empty Thumbnail, and the failure is already
    // recorded.
    EXPECT_NE(format, nullptr);
    if (!format)
        return {};
    std::vector<StreamedThumbnail> read;
    PictureMetadata metadata;
    // The sizings go in as a list, and this one holds a single entry, so exactly one picture is
    // expected back. Any other count gives an empty Thumbnail, which keeps read[0] below in range.
    EXPECT_TRUE(ReadForThumbnail({job.GetSizing()}, job.GetFastJpeg(), job.GetAutoOrient(), *format, path, read,
                                 metadata))
        << LastCodecFailure().reason;
    if (read.size() != 1)
        return {};
    CImage& source = read[0].image;
    // A reference into read, so read must stay alive and unchanged until the sizing stage has run.
    const std::optional<ThumbnailSize>& decided = read[0].decidedSize;
    // The conversion comes after the reader has done its reducing and before the sizing stage. A
    // reference picture built by hand has to follow the same order, as StreamedFixtureTest does.
    if (job.GetForceRGBA())
        source.ConvertChannels(4);
    Thumbnail thumbnail;
    thumbnail.halvedWhileRead = decided.has_value();
    ConversionOutcome outcome;
    // Orientation 1 means upright in EXIF, so with auto-orient off the stage gets a value that
    // turns nothing, whatever the file's metadata says.
    const std::uint8_t orientation = job.GetAutoOrient() ? metadata.orientation : std::uint8_t{1};
    // The decided size goes along when there is one, because source may already be reduced and its
    // own dimensions no longer tell what the original was. A null pointer means the reader settled
    // nothing and the stage works from the source as it is.
    EXPECT_TRUE(RunSizingStage(job.GetSizing(), orientation, source, thumbnail.image, outcome,
                               decided ? &*decided : nullptr))
        << outcome.failureReason;
    return thumbnail;
}

// Each of the first four modes raises its own flag in MakeJob. KeepSize raises none of them, which
// is how the job is told to leave the size alone.
enum class Mode { Fit, AutoWidth, AutoHeight, Stretch, KeepSize };

// The default box of 100x75 is the yardstick for the tables below: their source sizes and expected
// halving are chosen against it. Changing it means going over the halvedWhileRead values and the
// sizes in ThinLineCase again.
CResize MakeJob(Mode mode, bool forceRGBA, std::uint32_t boxWidth = 100, std::uint32_t boxHeight = 75)
{
    return CResize(mode == Mode::AutoWidth, mode == Mode::AutoHeight, mode == Mode::Fit, mode == Mode::Stretch, false,
                   boxWidth, boxHeight, 75, forceRGBA);
}

// Every equality between the paths holds for both resamplers.
constexpr ResamplerKind kResamplers[] = {ResamplerKind::Classic, ResamplerKind::Linear};

// Ways to write the source picture. Rows of `picture` are in the CImage
// layout; writers that take rows top first get them flipped.
using SourceWriter = std::function<void(const std::string& path, const CImage& picture)>;

// Row 0 of a CImage is the bottom one, so the rows are copied from the last to the first. The test
// y-- > 0 compares before it decrements, which lets the unsigned counter visit row 0 and stop
// there; a height of 0 gives an empty buffer.
Bytes TopFirstRows(const CImage& picture)
{
    Bytes rows;
    for (std::uint32_t y = picture.GetHeight(); y-- > 0;) {
        const Bytes row = RowBytes(picture, y);
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

// The path decides the format, so it must be one that FindFormatForWriting knows: its result is
// used at once. The rows go in as the CImage holds them, without a flip. Lossy formats are fine as
// well, since the tests compare two readings of the same file and never the file with picture.
void SaveWith(const std::string& path, const CImage& picture)
{
    ASSERT_TRUE(FindFormatForWriting(path)->save(path, picture.GetWidth(), picture.GetHeight(),
                                                 picture.GetBitsPerPixel(), picture.GetData(), 90))
        << LastCodecFailure().reason;
}

void SaveLosslessWebP(const std::string& path, const CImage& picture)
{
    // Calls the codec directly because the lossless choice is an argument of its own here, which
    // the shared save call in SaveWith does not pass.
    ASSERT_TRUE(SaveWEBP(path, picture.GetWidth(), picture.GetHeight(), picture.GetBitsPerPixel(), picture.GetData(),
                         100, true))
        << LastCodecFailure().reason;
}

// BMP with a negative height: rows stored top first.
void SaveTopDownBmp(const std::string& path, const CImage& picture)
{
    SaveWith(path, picture);
    Bytes file = ReadBytes(path);
    // The height field of a BMP info header starts at byte 22, after 14 bytes of file header, 4 of
    // header size and 4 of width. A height of 317 becomes -317, stored as 0xFFFFFEC3. The pixel
    // rows are not moved, so the file now shows the picture upside down, which is harmless because
    // both paths read this same file.
    WriteLE32(&file[22], static_cast<std::uint32_t>(-static_cast<std::int32_t>(picture.GetHeight())));
    WriteBytes(path, file);
}

// TGA with descriptor origin bits set (0x20 top first, 0x10 right to left).
SourceWriter TgaWithOrigin(std::uint8_t originBits)
{
    return [originBits](const std::string& path, const CImage& picture) {
        SaveWith(path, picture);
        Bytes file = ReadBytes(path);
        // Byte 17 is the image descriptor of the TGA header. The origin bits are OR-ed in so that
        // the alpha depth in its low four bits survives. The pixels stay where they were, so the
        // file shows a mirrored picture to both paths alike.
        file[17] |= originBits;
        WriteBytes(path, file);
    };
}

// The 16-bit sample the deep writers store for an 8-bit one: the low byte
// differs from the high one, so a reader that keeps it gives other
// thumbnails than one that cuts it.
std::uint16_t DeepSample(std::uint8_t sample) { return static_cast<std::uint16_t>(sample << 8 | (sample ^ 0x5A)); }

// The picture the deep writers store, as two-byte samples in the machine's
// order, with `channels` samples a pixel: grey spread to R G B, and alpha
// added opaque, as readers that deliver R G B A give it.
CImage DeepPicture(const CImage& picture, std::uint32_t channels)
{
    // The source may have fewer channels than are asked for. Grey 7 without alpha, asked for as
    // four channels, becomes D(7) D(7) D(7) 0xFFFF, where D is DeepSample; grey with alpha becomes
    // D(g) D(g) D(g) D(a). Only the samples widen: the rows keep their CImage order, so no flip is
    // needed.
    const std::uint32_t have = picture.GetChannels();
    const bool haveAlpha = have == 2 || have == 4;
    const bool wantAlpha = channels == 2 || channels == 4;
    const std::size_t pixels = std::size_t{picture.GetWidth()} * picture.GetHeight();
    std::vector<std::uint16_t> samples(pixels * channels);
    for (std::size_t p = 0; p < pixels; ++p) {
        const std::uint8_t* in = picture.GetData() + p * have;
        std::uint16_t* out = samples.data() + p * channels;
        // The number of samples before alpha. They all read input sample 0 when the source is
        // grey, and their own index when it has colour.
        const std::uint32_t colours = wantAlpha ? channels - 1 : channels;
        for (std::uint32_t c = 0; c < colours; ++c)
            out[c] = DeepSample(in[have < 3 ? 0 : c]);
        if (wantAlpha)
            out[channels - 1] = haveAlpha ? DeepSample(in[have - 1]) : 0xFFFF;
    }
    CImage deep;
    // The last argument is bits per pixel, so four channels are passed as 64. This depth is what
    // marks the picture as having two-byte samples.
    deep.SetData(reinterpret_cast<const std::uint8_t*>(samples.data()), picture.GetWidth(), picture.GetHeight(),
                 channels, channels * 16);
    return deep;
}

// PNG through libpng: every filter type, many IDAT chunks, optionally
// interlaced, 16-bit samples or a palette (of the picture's grey levels).
SourceWriter LibpngWriter(int interlace, int bitDepth, bool palette)
{
    return [=](const std::string& path, const CImage& picture) {
        png_test::LibpngSource source;
        source.width = picture.GetWidth();
        source.height = picture.GetHeight();
        source.interlace = interlace;
        source.bitDepth = bitDepth;
        // Indexed by channel count, 1 to 4; entry 0 only fills the place of a count that does not
        // occur. A palette file needs a one-channel picture, because each sample is then written
        // as an index into the 256 entries. Index 100 stands for the colour 100, 155, 50, so a
        // reader that took indices for grey levels would give a different picture.
        const int colourTypes[] = {0, PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                                   PNG_COLOR_TYPE_RGB_ALPHA};
        source.colourType = palette ? PNG_COLOR_TYPE_PALETTE : colourTypes[picture.GetChannels()];
        if (palette)
            for (int level = 0; level < 256; ++level)
                source.palette.push_back({static_cast<png_byte>(level), static_cast<png_byte>(255 - level),
                                          static_cast<png_byte>(level / 2)});
        // The encoder gets the rows top first, hence the countdown from the bottom-up CImage.
        for (std::uint32_t y = picture.GetHeight(); y-- > 0;) {
            Bytes row;
            for (std::uint8_t sample : RowBytes(picture, y)) {
                // PNG stores 16-bit samples with the high byte first. The high byte of DeepSample
                // is the sample itself, and the cast below keeps only the low one: 0x80 is written
                // as 0x80 0xDA.
                row.push_back(sample);
                if (bitDepth == 16)
                    row.push_back(static_cast<std::uint8_t>(DeepSample(sample)));
            }
            source.rows.push_back(row);
        }
        Bytes file;
        ASSERT_TRUE(png_test::EncodeWithLibpng(source, file));
        WriteBytes(path, file);
    };
}

// TIFF through libtiff: in strips of `rowsPerStrip` rows, or in tiles when
// `tileSide` is set; grey pictures may be written as palette indices, and
// any picture as 16-bit samples (DeepSample).
SourceWriter LibtiffWriter(std::uint32_t rowsPerStrip, std::uint32_t tileSide, bool palette, std::uint16_t alpha,
                           std::uint16_t bitsPerSample = 8)
{
    // The settings are captured by value, since the writer runs long after LibtiffWriter has
    // returned. rowsPerStrip counts only when tileSide is 0 and must then be above 0, because it
    // is the step of the strip loop; the tiled cases pass 0 for it.
    return [=](const std::string& path, const CImage& picture) {
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        const std::uint32_t width = picture.GetWidth();
        const std::uint32_t height = picture.GetHeight();
        const std::uint16_t samples = static_cast<std::uint16_t>(picture.GetChannels());
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bitsPerSample);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC,
                     palette ? PHOTOMETRIC_PALETTE : samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        if (samples == 2 || samples == 4)
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &alpha);
        // TIFF colour maps hold 16-bit values, and multiplying by 257 stretches 0..255 to exactly
        // 0..65535. The three curves differ, so index 90 becomes 90, 165, 30 (each times 257) and
        // cannot be mistaken for a grey level. The tables reach the file only for palette
        // pictures.
        std::vector<std::uint16_t> red(256), green(256), blue(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            red[i] = static_cast<std::uint16_t>(i * 257);
            green[i] = static_cast<std::uint16_t>((255 - i) * 257);
            blue[i] = static_cast<std::uint16_t>(i / 3 * 257);
        }
        if (palette)
            TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        Bytes rows = TopFirstRows(picture);
        const std::size_t sampleBytes = bitsPerSample / 8;
        // The samples are copied in the machine's byte order, which is what libtiff expects from
        // its caller and also the order of a file opened with plain "w". From here on the byte
        // counts must use sampleBytes, since rows has doubled in length.
        if (sampleBytes == 2) {
            Bytes deep(rows.size() * 2);
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const std::uint16_t sample = DeepSample(rows[i]);
                std::memcpy(&deep[2 * i], &sample, 2);
            }
            rows.swap(deep);
        }
        const std::size_t pixelBytes = samples * sampleBytes;
        const std::size_t rowBytes = std::size_t{width} * pixelBytes;
        if (tileSide == 0) {
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
            for (std::uint32_t top = 0, strip = 0; top < height; top += rowsPerStrip, ++strip) {
                // The last strip holds only what is left: 317 rows in strips of 7 make 45 full
                // strips and one of 2 rows. Without the minimum the write would run past the end
                // of rows.
                const std::uint32_t count = std::min(rowsPerStrip, height - top);
                ASSERT_GE(TIFFWriteEncodedStrip(tiff, strip, const_cast<std::uint8_t*>(&rows[rowBytes * top]),
                                                static_cast<tmsize_t>(rowBytes * count)),
                          0);
            }
        } else {
            TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tileSide);
            TIFFSetField(tiff, TIFFTAG_TILELENGTH, tileSide);
            Bytes tile(std::size_t{tileSide} * tileSide * pixelBytes);
            for (std::uint32_t top = 0; top < height; top += tileSide)
                for (std::uint32_t left = 0; left < width; left += tileSide) {
                    // Every tile is written at full size, also at the right and bottom edges. A
                    // width of 421 with tiles of 64 leaves 37 columns in the seventh tile, and the
                    // rest must be cleared or it would still hold pixels of the tile before.
                    // Readers cut that padding off by the image size.
                    std::fill(tile.begin(), tile.end(), 0);
                    for (std::uint32_t y = 0; y < tileSide && top + y < height; ++y) {
                        const std::uint32_t columns = std::min(tileSide, width - left);
                        // The source offset steps by picture rows and the target offset by tile
                        // rows, which differ in length. Only the columns inside the picture are
                        // copied.
                        std::copy_n(&rows[rowBytes * (top + y) + std::size_t{left} * pixelBytes],
                                    std::size_t{columns} * pixelBytes, &tile[std::size_t{tileSide} * pixelBytes * y]);
                    }
                    ASSERT_GE(TIFFWriteTile(tiff, tile.data(), left, top, 0, 0), 0);
                }
        }
        TIFFClose(tiff);
    };
}

// One source file and the job run on it. The extension in fileName matters, as both reading and
// writing find the format through the path.
struct StreamCase {
    const char* name;
    const char* fileName;
    SourceWriter write;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t channels;
    Mode mode;
    bool forceRGBA;
    // Checked as it stands for the classic resampler only. For the linear one the test expects a
    // decided size in every mode but KeepSize, so pngEnlarged says false here and is still
    // expected to be reduced while read under Linear.
    bool halvedWhileRead; // the source is large enough for the reader to halve it
    // Has a default so that the 8-bit cases can leave it out. It must be true for files written
    // with 16-bit samples, or the linear result would be compared with a reference made from 8-bit
    // ones.
    bool deep = false;    // written with 16-bit samples (DeepSample)
};

// GoogleTest finds this overload through the namespace of the type, so it has to stay beside the
// struct. Failures then show the case's name instead of the raw bytes of the object.
void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamedThumbnailReaderTest : public ::testing::TestWithParam<StreamCase> {};

TEST_P(StreamedThumbnailReaderTest, ThumbnailIsBitExactToResizingTheWholePicture)
{
    const StreamCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.File(c.fileName);
    // The last argument is worked out from the case itself, 3267 for 421x317 with three channels,
    // so a case gets the same number on each run and cases of different shape mostly differ.
    const CImage picture = RandomImage(c.width, c.height, c.channels, c.width * 7 + c.height + c.channels);
    c.write(path, picture);
    for (const ResamplerKind resampler : kResamplers) {
        SCOPED_TRACE(static_cast<int>(resampler));
        CResize job = MakeJob(c.mode, c.forceRGBA);
        job.SetResampler(resampler);
        const Thumbnail streamed = ThumbnailFromStream(job, path);
        // For deep cases under the linear resampler this picture still supplies the size and the
        // channel count, and only its samples are replaced below. Taking the channel count from it
        // lets DeepPicture spread grey, or add alpha, just as the normal loading did.
        CImage whole = WholePictureThumbnail(job, path);
        // The linear resampler takes deep samples whole, as the reader gives
        // them to it while it streams; a whole load has their high bytes.
        if (c.deep && resampler == ResamplerKind::Linear && c.mode != Mode::KeepSize)
            whole = CLinearResampler::Resize(DeepPicture(picture, whole.GetChannels()), whole.GetWidth(),
                                             whole.GetHeight());
        // The linear resampler makes every thumbnail while the rows come.
        const bool reducedWhileRead =
            resampler == ResamplerKind::Classic ? c.halvedWhileRead : c.mode != Mode::KeepSize;
        // Checked apart from the pixels, because equal bytes alone would also come out if the
        // reader quietly fell back to reading the whole picture.
        EXPECT_EQ(streamed.halvedWhileRead, reducedWhileRead);
        EXPECT_EQ(streamed.image.GetWidth(), whole.GetWidth());
        EXPECT_EQ(streamed.image.GetHeight(), whole.GetHeight());
        EXPECT_EQ(streamed.image.GetChannels(), whole.GetChannels());
        EXPECT_EQ(ImageBytes(streamed.image), ImageBytes(whole));
    }
}

const SourceWriter kSave = SaveWith;

// Classic halving needs a source well above the 100x75 box. 421x317 is over four times as large
// each way, while 150x110 is less than twice and 40x30 is smaller than the box, so those two
// expect no halving. The names become test names: GoogleTest wants them unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Sources, StreamedThumbnailReaderTest,
    ::testing::Values(
        // PNG: the codec's own files, then libpng's with every filter type.
        StreamCase{"pngFit", "a.png", kSave, 421, 317, 3, Mode::Fit, false, true},
        StreamCase{"pngTall", "a.png", kSave, 151, 603, 3, Mode::Fit, false, true},
        StreamCase{"pngAutoWidth", "a.png", kSave, 421, 317, 3, Mode::AutoWidth, false, true},
        StreamCase{"pngAutoHeight", "a.png", kSave, 421, 317, 3, Mode::AutoHeight, false, true},
        StreamCase{"pngStretch", "a.png", kSave, 517, 389, 3, Mode::Stretch, false, true},
        StreamCase{"pngKeepSize", "a.png", kSave, 67, 45, 3, Mode::KeepSize, false, false},
        StreamCase{"pngEnlarged", "a.png", kSave, 40, 30, 3, Mode::Fit, false, false},
        StreamCase{"pngLessThanHalf", "a.png", kSave, 150, 110, 3, Mode::Fit, false, false},
        StreamCase{"pngGrey", "a.png", kSave, 421, 317, 1, Mode::Fit, false, true},
        StreamCase{"pngGreyAlpha", "a.png", kSave, 421, 317, 2, Mode::Fit, false, true},
        StreamCase{"pngRgba", "a.png", kSave, 421, 317, 4, Mode::Fit, false, true},
        StreamCase{"pngForcedToRGBA", "a.png", kSave, 421, 317, 3, Mode::Fit, true, true},
        StreamCase{"pngGreyForcedToRGBA", "a.png", kSave, 421, 317, 1, Mode::Fit, true, true},
        StreamCase{"pngEveryFilter", "a.png", LibpngWriter(PNG_INTERLACE_NONE, 8, false), 333, 251, 3, Mode::Fit, false,
                   true},
        StreamCase{"pngEveryFilterRgba", "a.png", LibpngWriter(PNG_INTERLACE_NONE, 8, false), 333, 251, 4, Mode::Fit,
                   false, true},
        StreamCase{"pngSixteenBit", "a.png", LibpngWriter(PNG_INTERLACE_NONE, 16, false), 333, 251, 4, Mode::Fit, false,
                   true, true},
        StreamCase{"pngSixteenBitGrey", "a.png", LibpngWriter(PNG_INTERLACE_NONE, 16, false), 333, 251, 1,
                   Mode::Stretch, false, true, true},
        StreamCase{"pngSixteenBitInterlaced", "a.png", LibpngWriter(PNG_INTERLACE_ADAM7, 16, false), 333, 251, 2,
                   Mode::Fit, false, true, true},
        StreamCase{"pngSixteenBitKeepSize", "a.png", LibpngWriter(PNG_INTERLACE_NONE, 16, false), 67, 45, 3,
                   Mode::KeepSize, false, false, true},
        StreamCase{"pngPalette", "a.png", LibpngWriter(PNG_INTERLACE_NONE, 8, true), 333, 251, 1, Mode::Fit, false,
                   true},
        StreamCase{"pngInterlaced", "a.png", LibpngWriter(PNG_INTERLACE_ADAM7, 8, false), 333, 251, 3, Mode::Fit, false,
                   true},
        // BMP: bottom-up as written, top-down with a negative height.
        StreamCase{"bmpFit", "a.bmp", kSave, 421, 317, 3, Mode::Fit, false, true},
        StreamCase{"bmpStretch", "a.bmp", kSave, 517, 389, 3, Mode::Stretch, false, true},
        StreamCase{"bmpAutoHeight", "a.bmp", kSave, 421, 317, 3, Mode::AutoHeight, false, true},
        StreamCase{"bmpKeepSize", "a.bmp", kSave, 67, 45, 3, Mode::KeepSize, false, false},
        StreamCase{"bmpGrey", "a.bmp", kSave, 421, 317, 1, Mode::Fit, false, true},
        StreamCase{"bmpRgba", "a.bmp", kSave, 421, 317, 4, Mode::Fit, false, true},
        StreamCase{"bmpForcedToRGBA", "a.bmp", kSave, 421, 317, 3, Mode::Fit, true, true},
        StreamCase{"bmpTopDown", "a.bmp", SaveTopDownBmp, 421, 317, 3, Mode::Fit, false, true},
        StreamCase{"bmpTopDownRgba", "a.bmp", SaveTopDownBmp, 421, 317, 4, Mode::AutoWidth, false, true},
        // TGA: bottom-up as written, top-down and right-to-left by origin bits.
        StreamCase{"tgaFit", "a.tga", kSave, 421, 317, 3, Mode::Fit, false, true},
        StreamCase{"tgaStretch", "a.tga", kSave, 517, 389, 4, Mode::Stretch, false, true},
        StreamCase{"tgaGrey", "a.tga", kSave, 421, 317, 1, Mode::Fit, false, true},
        StreamCase{"tgaGreyForcedToRGBA", "a.tga", kSave, 421, 317, 1, Mode::Fit, true, true},
        StreamCase{"tgaKeepSize", "a.tga", kSave, 67, 45, 4, Mode::KeepSize, false, false},
        StreamCase{"tgaTopDown", "a.tga", TgaWithOrigin(0x20), 421, 317, 3, Mode::Fit, false, true},
        StreamCase{"tgaRightToLeft", "a.tga", TgaWithOrigin(0x10), 421, 317, 4, Mode::Fit, false, true},
        StreamCase{"tgaGreyTopDownRightToLeft", "a.tga", TgaWithOrigin(0x30), 421, 317, 1, Mode::Fit, false, true},
        // TIFF: the codec's one-strip files, then strips, tiles and palettes.
        StreamCase{"tiffFit", "a.tif", kSave, 421, 317, 3, Mode::Fit, false, true},
        StreamCase{"tiffAutoWidth", "a.tif", kSave, 421, 317, 3, Mode::AutoWidth, false, true},
        StreamCase{"tiffKeepSize", "a.tif", kSave, 67, 45, 3, Mode::KeepSize, false, false},
        StreamCase{"tiffGrey", "a.tif", kSave, 421, 317, 1, Mode::Fit, false, true},
        StreamCase{"tiffGreyAlpha", "a.tif", kSave, 421, 317, 2, Mode::Fit, false, true},
        StreamCase{"tiffRgba", "a.tif", kSave, 421, 317, 4, Mode::Stretch, false, true},
        StreamCase{"tiffStrips", "a.tif", LibtiffWriter(7, 0, false, EXTRASAMPLE_UNASSALPHA), 421, 317, 3, Mode::Fit,
                   false, true},
        StreamCase{"tiffTiles", "a.tif", LibtiffWriter(0, 64, false, EXTRASAMPLE_UNASSALPHA), 421, 317, 4, Mode::Fit,
                   false, true},
        StreamCase{"tiffPalette", "a.tif", LibtiffWriter(16, 0, true, EXTRASAMPLE_UNASSALPHA), 421, 317, 1, Mode::Fit,
                   false, true},
        StreamCase{"tiffSixteenBitStrips", "a.tif", LibtiffWriter(7, 0, false, EXTRASAMPLE_UNASSALPHA, 16), 421, 317,
                   4, Mode::Fit, false, true, true},
        StreamCase{"tiffSixteenBitGreyTiles", "a.tif", LibtiffWriter(0, 64, false, EXTRASAMPLE_UNASSALPHA, 16), 421,
                   317, 1, Mode::AutoHeight, false, true, true},
        StreamCase{"tiffSixteenBitKeepSize", "a.tif", LibtiffWriter(16, 0, false, EXTRASAMPLE_UNASSALPHA, 16), 67,
                   45, 3, Mode::KeepSize, false, false, true},
        StreamCase{"tiffAssociatedAlpha", "a.tif", LibtiffWriter(16, 0, false, EXTRASAMPLE_ASSOCALPHA), 421, 317, 4,
                   Mode::Fit, false, true},
        StreamCase{"tiffGreyAssociatedAlpha", "a.tif", LibtiffWriter(16, 0, false, EXTRASAMPLE_ASSOCALPHA), 421, 317,
                   2, Mode::Fit, false, true},
        // Left to the library's RGBA interface, and still halved while read.
        StreamCase{"tiffUnspecifiedExtraSample", "a.tif", LibtiffWriter(16, 0, false, EXTRASAMPLE_UNSPECIFIED), 421,
                   317, 4, Mode::Fit, false, true},
        // WebP: lossy (with an alpha plane for RGBA) and lossless, decoded a
        // band at a time; a picture under the step size comes in one band.
        StreamCase{"webpLossy", "a.webp", kSave, 1421, 1017, 3, Mode::Fit, false, true},
        StreamCase{"webpLossyAlpha", "a.webp", kSave, 1421, 1017, 4, Mode::AutoHeight, false, true},
        StreamCase{"webpLossyStretch", "a.webp", kSave, 517, 389, 3, Mode::Stretch, true, true},
        StreamCase{"webpLossyKeepSize", "a.webp", kSave, 67, 45, 3, Mode::KeepSize, false, false},
        StreamCase{"webpLossless", "a.webp", SaveLosslessWebP, 1421, 1017, 3, Mode::Fit, false, true},
        StreamCase{"webpLosslessAlpha", "a.webp", SaveLosslessWebP, 1421, 1017, 4, Mode::AutoWidth, false, true},
        StreamCase{"webpLosslessSmall", "a.webp", SaveLosslessWebP, 151, 603, 4, Mode::Fit, false, true}),
    [](const auto& testInfo) { return std::string(testInfo.param.name); });

// A thumbnail side that truncates to 0 keeps one pixel, the same on the
// streamed path (halved while read) and when the whole picture is resized.
struct ThinLineCase {
    const char* name;
    const char* fileName;
    std::uint32_t width;
    std::uint32_t height;
    Mode mode;
    // The expected size, which both paths must reach with either resampler. For a 1000x1 row
    // fitted into 100x75 the width gives the scale of a tenth, and the height of 0.1 truncates to
    // 0 and is raised to 1.
    std::uint32_t thumbnailWidth;
    std::uint32_t thumbnailHeight;
};
void PrintTo(const ThinLineCase& c, std::ostream* os) { *os << c.name; }

class ThinLineTest : public ::testing::TestWithParam<ThinLineCase> {};

TEST_P(ThinLineTest, KeepsOnePixelAcrossOnBothPaths)
{
    const ThinLineCase& c = GetParam();
    TemporaryDirectory directory;
    const std::string path = directory.File(c.fileName);
    SaveWith(path, RandomImage(c.width, c.height, 3, c.width + c.height));
    for (const ResamplerKind resampler : kResamplers) {
        SCOPED_TRACE(static_cast<int>(resampler));
        CResize job = MakeJob(c.mode, false);
        job.SetResampler(resampler);
        const Thumbnail streamed = ThumbnailFromStream(job, path);
        const CImage whole = WholePictureThumbnail(job, path);
        // Holds for both resamplers, as the long side is far beyond the box in each case. Without
        // this check the test could pass with no reduction during reading, and the one-pixel rule
        // of the streamed path would go untried.
        EXPECT_TRUE(streamed.halvedWhileRead);
        EXPECT_EQ(streamed.image.GetWidth(), c.thumbnailWidth);
        EXPECT_EQ(streamed.image.GetHeight(), c.thumbnailHeight);
        EXPECT_EQ(whole.GetWidth(), c.thumbnailWidth);
        EXPECT_EQ(whole.GetHeight(), c.thumbnailHeight);
        EXPECT_EQ(ImageBytes(streamed.image), ImageBytes(whole));
    }
}

// The cases cover both directions and several formats, since the one-pixel rule must not depend on
// which side is thin or on how the rows arrive. In bandFit the height works out as 7 * 100 / 5000
// = 0.14, so it too ends at one pixel.
INSTANTIATE_TEST_SUITE_P(Lines, ThinLineTest,
                         ::testing::Values(ThinLineCase{"rowFit", "a.png", 1000, 1, Mode::Fit, 100, 1},
                                           ThinLineCase{"rowAutoHeight", "a.png", 1000, 1, Mode::AutoHeight, 100, 1},
                                           ThinLineCase{"columnFit", "a.bmp", 1, 1000, Mode::Fit, 1, 75},
                                           ThinLineCase{"columnAutoWidth", "a.tga", 1, 1000, Mode::AutoWidth, 1, 75},
                                           // Seven rows halve to three before the row is resampled.
                                           ThinLineCase{"bandFit", "a.tif", 5000, 7, Mode::Fit, 100, 1},
                                           ThinLineCase{"bandAutoWidth", "a.png", 7, 5000, Mode::AutoWidth, 1, 75},
                                           ThinLineCase{"jpegRowFit", "a.jpg", 1000, 1, Mode::Fit, 100, 1},
                                           ThinLineCase{"jpegBandAutoHeight", "a.jpg", 5000, 7, Mode::AutoHeight, 100,
                                                        1}),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

// The reader's whole picture for a sink that takes deep samples: HEIC and
// AVIF without their thumbnail items, the others by their row readers.
// Formats that have neither never give deep samples: nothing is read.
WideRowCollector ReadWide(const std::string& path)
{
    WideRowCollector collector;
    const ImageFormat* format = FindFormatForReading(path);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // Starts as true so that a format without a row reader does not count as a failure. The
    // collector then stays as constructed, and callers must ask Deep() before they use its
    // picture.
    bool read = true;
    // The callback turns down each thumbnail item it is offered, so the collector receives the
    // main picture. The width and height are outputs the call requires, and nothing here uses
    // them.
    if (format->id == ImageFormatId::Heic || format->id == ImageFormatId::Avif)
        read = ReadHEIFRowsOrThumbnail(path, [](auto...) { return false; }, collector, width, height);
    else if (format->readRows)
        read = format->readRows(path, collector);
    EXPECT_TRUE(read) << LastCodecFailure().reason;
    return collector;
}

// Every BMP and TGA coding of the fixture set (palettes, bit fields, 16-bit
// pixels, run lengths, colour maps, OS/2 headers), thumbnailed small enough
// to be halved while read.
struct FixtureCase {
    // Left without explicit so that the list below can name most fixtures by a bare path, which
    // converts to a case with a 3x2 box. Cases that need another box spell out the type.
    FixtureCase(const char* fixture, std::uint32_t width = 3, std::uint32_t height = 2)
        : path(fixture), boxWidth(width), boxHeight(height)
    {
    }
    const char* path;
    std::uint32_t boxWidth;
    std::uint32_t boxHeight;
};
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.path; }

class StreamedFixtureTest : public ::testing::TestWithParam<FixtureCase> {};

// Each fixture runs through 16 jobs: two resamplers, two modes, alpha forced or not, and
// auto-orient on or off. The file is the same in all of them, so a failure prints the four
// settings to tell them apart.
TEST_P(StreamedFixtureTest, ThumbnailIsBitExactToResizingTheWholePicture)
{
    const FixtureCase& c = GetParam();
    const std::string path = TestDataPath(c.path);
    for (const ResamplerKind resampler : kResamplers)
        for (const Mode mode : {Mode::Fit, Mode::Stretch})
            for (const bool forceRGBA : {false, true})
                for (const bool autoOrient : {false, true}) {
                    CResize job = MakeJob(mode, forceRGBA, c.boxWidth, c.boxHeight);
                    job.SetAutoOrient(autoOrient);
                    job.SetResampler(resampler);
                    const Thumbnail streamed = ThumbnailFromStream(job, path);
                    // Expected for the classic resampler too, so the box of each fixture must be
                    // small enough for its picture to be halved. A new fixture that fails here
                    // needs a smaller box, such as 1x1.
                    EXPECT_TRUE(streamed.halvedWhileRead);
                    CImage whole = WholePictureThumbnail(job, path);
                    // Deep samples reach the linear resampler whole; a
                    // whole load rounds them to 8 bits.
                    if (const WideRowCollector wide = ReadWide(path);
                        wide.Deep() && resampler == ResamplerKind::Linear) {
                        // The size comes from the whole load, so any change the job's mode or
                        // orientation makes to it is carried over. The samples come from the
                        // collector as they are; autoOrient is not consulted here.
                        whole = CLinearResampler::Resize(wide.Picture(), whole.GetWidth(), whole.GetHeight());
                        // Alpha is added after the resampling because the streamed path does it in
                        // that order: the reader has already made the thumbnail when
                        // ThumbnailFromStream converts it.
                        if (forceRGBA)
                            whole.ConvertChannels(4);
                    }
                    EXPECT_EQ(ImageBytes(streamed.image), ImageBytes(whole))
                        << static_cast<int>(resampler) << " " << static_cast<int>(mode) << " " << forceRGBA << " "
                        << autoOrient;
                }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, StreamedFixtureTest,
                         ::testing::Values<FixtureCase>("bmp_tga/bmp_16bit_1555.bmp", "bmp_tga/bmp_16bit_565.bmp",
                                           "bmp_tga/bmp_1bit_colour.bmp", "bmp_tga/bmp_4bit.bmp",
                                           "bmp_tga/bmp_8bit_grey.bmp", "bmp_tga/bmp_8bit_palette.bmp",
                                           "bmp_tga/bmp_24bit_v5.bmp", "bmp_tga/bmp_32bit_v5_alpha.bmp",
                                           "bmp_tga/bmp_32bit_rgba.bmp", "bmp_tga/bmp_os2_palette.bmp",
                                           "bmp_tga/bmp_rle8.bmp", "bmp_tga/tga_24bit_rle.tga",
                                           "bmp_tga/tga_32bit_rle_top_left.tga", "bmp_tga/tga_grey_alpha.tga",
                                           "bmp_tga/tga_grey_rle.tga", "bmp_tga/tga_mapped.tga",
                                           "bmp_tga/tga_magick_mapped_rle.tga",
                                           // WebP: an ICC profile, an orientation that turns the
                                           // thumbnail, alpha only the bitstream declares, and
                                           // animations, whose first frame comes whole.
                                           "modern/lossy.webp", "modern/profile.webp",
                                           FixtureCase{"wild/webp_o6.webp", 1, 1},
                                           FixtureCase{"wild/alpha_undeclared.webp", 1, 1}, "modern/animated.webp",
                                           FixtureCase{"wild/alpha_undeclared_animated.webp", 1, 1},
                                           // GIF: rows as giflib gives them, a transparent index,
                                           // an interlaced frame (composed whole), a file cut
                                           // after its frame and one with no colour table.
                                           "modern/plain.gif", "modern/transparent.gif", "modern/interlaced.gif",
                                           "modern/animated.gif", "wild/cut_after_frame.gif",
                                           "wild/no_colour_table.gif",
                                           // HEIC and AVIF: rows from libheif's decoded picture,
                                           // with alpha, 10 bits reduced, a grid of tiles (and one
                                           // turned), a stored thumbnail item.
                                           "modern/rgb.heic", "modern/rgba.heic", "modern/deep10.heic",
                                           "modern/grid.heic", "modern/grid_rotated.heic",
                                           "modern/rgb.avif", "modern/rgba.avif", "modern/deep10.avif",
                                           "modern/phone.heic",
                                           // JPEG XL: decoded whole and handed over as rows,
                                           // 16 bits whole to the default resampler.
                                           "modern/lossy.jxl", "modern/lossless_alpha.jxl", "modern/deep16.jxl",
                                           "modern/multigroup.jxl", "wild/grey_linear.jxl",
                                           FixtureCase{"wild/premultiplied.jxl", 1, 1}),
                         [](const auto& testInfo) {
                             std::string name = testInfo.param.path;
                             // Drops the folder up to the first slash. Without a slash, find gives
                             // npos, npos + 1 wraps to 0, and nothing is erased.
                             name.erase(0, name.find('/') + 1);
                             // GoogleTest does not take dots in test names. bmp_tga/bmp_rle8.bmp
                             // ends up as bmprle8bmp; the extension stays in, which keeps rgb.heic
                             // and rgb.avif apart. Names must still be unique once the folder is
                             // gone.
                             std::erase_if(name, [](char c) { return c == '.' || c == '_'; });
                             return name;
                         });

// 10-bit HEIC and AVIF samples and 16-bit JPEG XL ones go to a sink that
// takes them as 16 bits, rounded as the 8-bit reading rounds them, and keep
// their low bits.
TEST(DeepRowsTest, DeepSamplesAreWidenedNotCut)
{
    for (const char* name : {"modern/deep10.heic", "modern/deep10.avif", "modern/deep16.jxl"}) {
        SCOPED_TRACE(name);
        const std::string path = TestDataPath(name);
        const WideRowCollector wide = ReadWide(path);
        ASSERT_TRUE(wide.Deep());
        const CImage deep = wide.Picture();
        const LoadedImage narrow = FindFormatForReading(path)->load(path);
        ASSERT_TRUE(narrow);
        // This check and the next tie the two pictures to the same number of samples, one byte
        // each in narrow and two in deep. The loop below relies on it to index narrow.pixels with
        // the same i.
        ASSERT_EQ(deep.GetChannels() * 8, narrow.bitsPerPixel);
        ASSERT_EQ(deep.GetDataSize(), 2 * CImage::ByteCount(narrow.width, narrow.height, narrow.bitsPerPixel / 8));
        const auto* samples = reinterpret_cast<const std::uint16_t*>(deep.GetData());
        std::size_t beyondEightBits = 0;
        for (std::size_t i = 0; i < deep.GetDataSize() / 2; ++i) {
            // Dividing by 257 takes 0..65535 back to 0..255, and a properly rounded 8-bit value
            // lies within half a step of that; the extra 1/257 allows for rounding in the 16-bit
            // value. A sample of 511 gives 1.99, so 2 passes, while its bare high byte, 1, would
            // fail.
            ASSERT_LE(std::abs(samples[i] / 257.0 - narrow.pixels[i]), 0.5 + 1.0 / 257) << i;
            // An 8-bit value widened without further detail is a multiple of 257, with both bytes
            // equal. A remainder therefore shows that the sample carries more than 8 bits.
            beyondEightBits += samples[i] % 257 != 0;
        }
        // The data size is in bytes, two to a sample, so a quarter of it is half the number of
        // samples. More than half of them must carry the extra bits, and a few stray ones are not
        // enough.
        EXPECT_GT(beyondEightBits, deep.GetDataSize() / 4);
    }
}

// The job takes the streamed path for every format, and a file the reader
// refuses still gives its reason and writes nothing.
TEST(StreamedThumbnailProcessTest, EachFormatGivesTheWholePicturesThumbnailOrItsRefusal)
{
    TemporaryDirectory directory;
    // The names below are relative and resolve inside the temporary directory. Declared after it,
    // this object is also destroyed before it.
    ScopedWorkingDirectory cwd(directory.Path());
    const CImage picture = RandomImage(403, 301, 3, 11);
    for (const char* name : {"a.png", "a.bmp", "a.tga", "a.tif", "a.webp"}) {
        SaveWith(name, picture);
        CResize job = MakeJob(Mode::Fit, false);
        job.SetResampler(ResamplerKind::Linear);
        const ConversionOutcome outcome = job.Process(name, "thumb.bmp");
        // Stops the test on failure, since the next line would otherwise read a thumbnail that was
        // never written.
        ASSERT_TRUE(outcome.Produced()) << name << ": " << outcome.failureReason;
        // BMP keeps the samples unchanged, so the file read back can be compared directly with the
        // picture in memory. The reference has to be made here, while the source file is still
        // complete.
        EXPECT_EQ(ImageBytes(ReadBmpFile("thumb.bmp")), ImageBytes(WholePictureThumbnail(job, name))) << name;
        // Must go before the second run: a thumbnail left over from the first would make the check
        // that nothing was written fail.
        std::filesystem::remove("thumb.bmp");

        const Bytes file = ReadBytes(name);
        // Overwrites the source with its first half. The file still exists under the same name, so
        // the refusal comes from its content and not from a missing path.
        WriteBytes(name, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() / 2)));
        const ConversionOutcome cut = job.Process(name, "thumb.bmp");
        EXPECT_FALSE(cut.Produced()) << name;
        // A refusal must also say why, so an outcome that is merely not produced is not enough.
        EXPECT_FALSE(cut.failureReason.empty()) << name;
        EXPECT_FALSE(std::filesystem::exists("thumb.bmp")) << name;
    }
}

} // namespace
