/*
 * Reads and writes WebP pictures through libwebp. Reading opens a demuxer over the file's bytes
 * and branches on the animation flag: a still is decoded from its one frame's bitstream, an
 * animation yields its first frame as composed on the canvas. A still goes out either as a whole
 * bottom-up buffer or as top-down rows pushed into a sink while decoding goes on. The demuxer, its
 * frames and its chunks point into the file's bytes, so those must outlive them all. Writing flips
 * a copy of the pixels, encodes it in memory and hands the result to the file writer in one piece.
 */
#include "formats/WebP.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <webp/decode.h>
#include <webp/demux.h>
#include <webp/encode.h>

#include "formats/AtomicFileWriter.h"
#include "formats/DecoderThreads.h"
#include "formats/ExifOrientation.h"
#include "formats/FileBytes.h"
#include "formats/FlipRows.h"
#include "formats/ImageBounds.h"
#include "formats/LargeBuffer.h"
#include "image/Image.h"

namespace {

// The largest side the format can store.
constexpr std::uint32_t kMaxWebPSide = 16383;

// The deleters here let a unique_ptr end each library object with the function libwebp pairs with
// it, so every early return below cleans up without code of its own.
struct DemuxerDelete {
    void operator()(WebPDemuxer* demuxer) const { WebPDemuxDelete(demuxer); }
};
struct AnimationDecoderDelete {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};
// Releases what the library attached to the iterator, not the iterator itself, which is a local
// variable of the user.
struct ChunkIteratorRelease {
    void operator()(WebPChunkIterator* chunk) const { WebPDemuxReleaseChunkIterator(chunk); }
};
struct IncrementalDecoderDelete {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};
// The encoder allocates its output itself, and such memory has to go back through WebPFree rather
// than delete.
struct WebPBufferFree {
    void operator()(std::uint8_t* buffer) const { WebPFree(buffer); }
};
using Demuxer = std::unique_ptr<WebPDemuxer, DemuxerDelete>;
using AnimationDecoder = std::unique_ptr<WebPAnimDecoder, AnimationDecoderDelete>;
using WebPBuffer = std::unique_ptr<std::uint8_t, WebPBufferFree>;
using IncrementalDecoder = std::unique_ptr<WebPIDecoder, IncrementalDecoderDelete>;

// The incremental decoder gets the bitstream in about this many steps, so
// the output rows resident at once are a small band of the picture however
// well it compressed; the steps are never smaller than kMinIncrementalStep.
constexpr std::size_t kIncrementalSteps = 32;
constexpr std::size_t kMinIncrementalStep = 16 * 1024;

// Ends a frame iteration however decoding leaves.
struct FrameIteration {
    WebPIterator iterator{};
    // True only once WebPDemuxGetFrame has succeeded; the user sets it, and the destructor
    // releases nothing without it.
    bool begun = false;

    FrameIteration() = default;
    // A copy would release the same iterator a second time, so copying is ruled out.
    FrameIteration(const FrameIteration&) = delete;
    FrameIteration& operator=(const FrameIteration&) = delete;
    ~FrameIteration()
    {
        if (begun)
            WebPDemuxReleaseIterator(&iterator);
    }
};

// Turns a libwebp status into a refusal with its reason. The switch names the statuses one by one
// and has no default, so a compiler can point out one added later; those that just break,
// VP8_STATUS_OK included, end as Corrupt below.
LoadedImage RefuseForStatus(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OK: break;
    case VP8_STATUS_OUT_OF_MEMORY: return RefuseImage(CodecStatus::TooLarge, "out of memory decoding WebP image");
    case VP8_STATUS_NOT_ENOUGH_DATA: return RefuseImage(CodecStatus::Truncated, "WebP file ends early");
    case VP8_STATUS_UNSUPPORTED_FEATURE: return RefuseImage(CodecStatus::Unsupported, "unsupported WebP feature");
    case VP8_STATUS_INVALID_PARAM:
    case VP8_STATUS_BITSTREAM_ERROR:
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_USER_ABORT: break;
    }
    return RefuseImage(CodecStatus::Corrupt, "damaged WebP image data");
}

// Why a file the demuxer refused is not readable.
LoadedImage RefuseUndemuxable(const std::uint8_t* bytes, std::size_t size)
{
    // The demuxer gives no reason for refusing, so the bitstream header is read again on its own
    // to tell a cut-off file from a damaged one and from one that is no WebP at all.
    WebPBitstreamFeatures features{};
    const VP8StatusCode status = WebPGetFeatures(bytes, size, &features);
    // The RIFF header declares the file's length.
    const bool shorterThanDeclared =
        size >= 8 && std::uint64_t{bytes[4]} + (bytes[5] << 8) + (bytes[6] << 16) + (std::uint64_t{bytes[7]} << 24) + 8 > size;
    // Bytes 4 to 7 hold a little-endian length that leaves out the first 8 bytes, hence the + 8
    // above: 10 27 00 00 (hex) declares 10000, so the file should have 10008 bytes. A readable
    // header in a shorter file means truncation.
    if (status == VP8_STATUS_NOT_ENOUGH_DATA || (status == VP8_STATUS_OK && shorterThanDeclared))
        return RefuseImage(CodecStatus::Truncated, "WebP file ends early");
    // The header reads well and the length is there, so the fault lies in the chunks around the
    // image data.
    if (status == VP8_STATUS_OK)
        return RefuseImage(CodecStatus::Corrupt, "damaged WebP file structure");
    return RefuseImage(CodecStatus::BadHeader, "not a WebP file");
}

// The demuxer keeps pointing into `bytes` instead of copying them, so the caller must keep the
// buffer alive and unchanged for as long as the demuxer lives. The result is null when the library
// refuses the file.
Demuxer OpenDemuxer(const std::uint8_t* bytes, std::size_t size)
{
    const WebPData data{bytes, size};
    return Demuxer(WebPDemux(&data));
}

// The payload of the file's first `fourcc` chunk; empty when there is none.
std::vector<std::uint8_t> ChunkPayload(const WebPDemuxer* demuxer, const char* fourcc)
{
    WebPChunkIterator chunk{};
    if (!WebPDemuxGetChunk(demuxer, fourcc, 1, &chunk))
        return {};
    // Declared only after the chunk was found, so the iterator is released just when there is
    // something to release.
    const std::unique_ptr<WebPChunkIterator, ChunkIteratorRelease> release(&chunk);
    // The payload is copied, which lets it outlive both the iterator and the file's bytes. The
    // copy is made before `release` runs.
    return {chunk.chunk.bytes, chunk.chunk.bytes + chunk.chunk.size};
}

// The ICC profile, when the header announces one, and the Exif orientation,
// whenever an EXIF chunk is there, as other readers take it.
PictureMetadata ReadMetadata(const WebPDemuxer* demuxer)
{
    PictureMetadata metadata;
    if (WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ICCP_FLAG)
        metadata.iccProfile = ChunkPayload(demuxer, "ICCP");
    // Without an EXIF chunk this is an empty vector, and both readers below are called with size
    // 0.
    const std::vector<std::uint8_t> exif = ChunkPayload(demuxer, "EXIF");
    metadata.orientation = ReadPrefixedExifOrientation(exif.data(), exif.size());
    metadata.captureDate = ReadPrefixedExifCaptureDate(exif.data(), exif.size());
    return metadata;
}

// Fills in the two metadata fields after decoding, since the decoding functions build a new
// LoadedImage that has only pixels, size and depth.
void KeepMetadata(const WebPDemuxer* demuxer, LoadedImage& image)
{
    PictureMetadata metadata = ReadMetadata(demuxer);
    image.orientation = metadata.orientation;
    image.iccProfile = std::move(metadata.iccProfile);
}

// A still image: its one frame decoded straight into the buffer, flipped.
LoadedImage DecodeStill(const WebPDemuxer* demuxer)
{
    FrameIteration frame;
    // Frame numbers start at 1; libwebp takes 0 to mean the last frame.
    if (!WebPDemuxGetFrame(demuxer, 1, &frame.iterator))
        return RefuseImage(CodecStatus::Corrupt, "WebP file has no image");
    frame.begun = true;
    const std::uint8_t* bytes = frame.iterator.fragment.bytes;
    const std::size_t size = frame.iterator.fragment.size;

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return RefuseImage(CodecStatus::Unsupported, "WebP library version mismatch");
    // Size and alpha come from the frame's own bitstream, not from the container header, because
    // they decide how large a buffer the decoder below will fill.
    if (const VP8StatusCode status = WebPGetFeatures(bytes, size, &config.input); status != VP8_STATUS_OK)
        return RefuseForStatus(status);
    const int width = config.input.width;
    const int height = config.input.height;
    if (!CheckImageSize(width, height))
        return {};
    // Opaque pictures are kept at 3 bytes per pixel: 100 pixels wide gives a stride of 300,
    // against 400 with alpha.
    const std::uint32_t channels = config.input.has_alpha ? 4 : 3;
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    LoadedImage image{AllocatePixels(w, h, channels), w, h, channels * 8};

    config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
    // The decoder writes into the image's own pixels, which saves a second buffer and a copy. The
    // stride and size set below must describe that allocation exactly, as the library checks its
    // output against them.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.get();
    config.output.u.RGBA.stride = static_cast<int>(w * channels);
    config.output.u.RGBA.size = CImage::ByteCount(w, h, channels);
    config.options.flip = 1; // bottom row first
    const VP8StatusCode status = WebPDecode(bytes, size, &config);
    // Frees only what the library holds for itself; memory marked as external stays with `image`.
    // It comes before the status check so that a failed decode passes through it too.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return RefuseForStatus(status);
    return image;
}

// Gives `decoder` the `size` bytes a step at a time, telling `rowsDone` after
// each step how many output rows are complete; `rowsDone` answers false to
// stop. The status the decoding ends with.
VP8StatusCode DecodeInSteps(WebPIDecoder* decoder, const std::uint8_t* bytes, std::size_t size,
                            const std::function<bool(std::uint32_t)>& rowsDone)
{
    // A file of 100000 bytes would give steps of 3125, so the minimum of 16384 applies and it
    // takes 7 updates; at 10485760 bytes the step is 327680 and it takes 32.
    const std::size_t step = std::max(size / kIncrementalSteps, kMinIncrementalStep);
    std::size_t given = 0;
    VP8StatusCode status = VP8_STATUS_SUSPENDED;
    while (status == VP8_STATUS_SUSPENDED && given < size) {
        given = std::min(size, given + step);
        // WebPIUpdate wants the whole data from its start each time, so `given` is a running total
        // and not the length of the newest piece.
        status = WebPIUpdate(decoder, bytes, given);
        // A damaged stream leaves before its step is reported, so `rowsDone` hears nothing about
        // the step that failed.
        if (status != VP8_STATUS_OK && status != VP8_STATUS_SUSPENDED)
            break;
        // Stays 0 while the decoder has no output yet, for instance when the first step ends
        // inside the headers. The pixel pointer the call returns is not needed, as the output
        // buffer belongs to the caller.
        int decoded = 0;
        WebPIDecGetRGB(decoder, &decoded, nullptr, nullptr, nullptr);
        if (!rowsDone(static_cast<std::uint32_t>(std::max(decoded, 0))))
            return VP8_STATUS_USER_ABORT;
    }
    // Still suspended after the last byte means that the decoder wanted more data than the frame
    // has. An empty bitstream skips the loop and ends here too.
    return status == VP8_STATUS_SUSPENDED ? VP8_STATUS_NOT_ENOUGH_DATA : status;
}

// DecodeInSteps on a thread of its own while the calling thread hands the
// finished rows to `deliver` (the sink, whose resampling then runs beside
// the decoding instead of between its steps). The decoder keeps at most one
// step ahead of the rows delivered, so the resident band stays as small.
VP8StatusCode DecodeBesideSink(WebPIDecoder* decoder, const std::uint8_t* bytes, std::size_t size,
                               const std::function<void(std::uint32_t)>& deliver)
{
    // These locals are shared by both threads under `mutex`. They are declared before the thread,
    // which captures them by reference, so they are destroyed only after it has been joined.
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t decodedRows = 0;
    std::uint32_t deliveredRows = 0;
    std::uint32_t previousStepRows = 0;
    bool finished = false;
    bool abandoned = false;
    VP8StatusCode status = VP8_STATUS_OK;
    std::jthread decoding([&] {
        const VP8StatusCode ended = DecodeInSteps(decoder, bytes, size, [&](std::uint32_t rows) {
            std::unique_lock lock(mutex);
            // Waits for the rows of the step before, not for those just reported. With steps
            // ending at rows 40, 90 and 150, the report of 90 waits until 40 are delivered and the
            // report of 150 until 90 are, so one step can be decoded while the previous one is
            // being delivered.
            const std::uint32_t wait = previousStepRows;
            previousStepRows = rows;
            decodedRows = rows;
            changed.notify_all();
            changed.wait(lock, [&] { return abandoned || deliveredRows >= wait; });
            return !abandoned;
        });
        const std::lock_guard lock(mutex);
        // Set together with `finished` under the lock, so whoever sees `finished` also sees the
        // final status.
        status = ended;
        finished = true;
        changed.notify_all();
    });
    // Whatever leaves this scope (a throwing sink too) stops the decoding
    // before the thread is joined.
    struct Abandon {
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& abandoned;
        ~Abandon()
        {
            const std::lock_guard lock(mutex);
            abandoned = true;
            changed.notify_all();
        }
    } abandon{mutex, changed, abandoned};
    std::unique_lock lock(mutex);
    while (true) {
        changed.wait(lock, [&] { return finished || decodedRows > deliveredRows; });
        const std::uint32_t rows = decodedRows;
        // Being finished is not enough to stop: rows reported by the last step may still be
        // undelivered, and then the loop goes round once more.
        if (rows == deliveredRows && finished)
            break;
        // Delivery runs without the lock so that the decoder can report its next step meanwhile.
        // `rows` was copied under the lock, and the rows below that count are complete.
        lock.unlock();
        deliver(rows);
        lock.lock();
        // Published only after `deliver` has returned, as this count is what allows the decoder to
        // go on.
        deliveredRows = rows;
        changed.notify_all();
    }
    return status;
}

// A still image streamed into `sink`: the decoder is given the bitstream a
// step at a time and each step's finished rows go on, so only a band of the
// output buffer is ever resident. The bytes are those DecodeStill gives.
// With cores to spare for the file, decoding and the sink run side by side.
bool StreamStill(const WebPDemuxer* demuxer, const RowScaleChooser& chooseDenominator, ImageRowSink& sink)
{
    FrameIteration frame;
    if (!WebPDemuxGetFrame(demuxer, 1, &frame.iterator)) {
        RefuseImage(CodecStatus::Corrupt, "WebP file has no image");
        return false;
    }
    frame.begun = true;
    const std::uint8_t* bytes = frame.iterator.fragment.bytes;
    const std::size_t size = frame.iterator.fragment.size;

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) {
        RefuseImage(CodecStatus::Unsupported, "WebP library version mismatch");
        return false;
    }
    if (const VP8StatusCode status = WebPGetFeatures(bytes, size, &config.input); status != VP8_STATUS_OK) {
        RefuseForStatus(status);
        return false;
    }
    const int width = config.input.width;
    const int height = config.input.height;
    if (!CheckImageSize(width, height))
        return false;
    ImageRowHeader header;
    header.metadata = ReadMetadata(demuxer);
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    // The chooser sees the full size and the metadata, so both are filled in before it is asked.
    // Without a chooser, or with an answer of 0 or 1, the picture keeps its size.
    const std::uint32_t denominator = chooseDenominator ? chooseDenominator(header.width, header.height, header.metadata) : 1;
    if (denominator > 1) {
        // Rounds up, so that no side becomes 0: 1001 pixels at a denominator of 4 give (1001 + 3)
        // / 4 = 251. From here on the header holds the scaled size, which also sizes the rows and
        // the buffer.
        header.width = (header.width + denominator - 1) / denominator;
        header.height = (header.height + denominator - 1) / denominator;
        config.options.use_scaling = 1;
        config.options.scaled_width = static_cast<int>(header.width);
        config.options.scaled_height = static_cast<int>(header.height);
    }
    // The loop filter runs on a second thread: the same bytes, sooner.
    config.options.use_threads = 1;
    const std::uint32_t channels = config.input.has_alpha ? 4 : 3;
    header.bitsPerPixel = channels * 8;
    const std::size_t rowBytes = std::size_t{header.width} * channels;
    // Spans the whole picture, because the decoder addresses rows from one base pointer; `deliver`
    // gives the front back as rows are passed on. It is declared before the decoder that writes
    // into it and so outlives it.
    LargeBuffer output(rowBytes * header.height);
    config.output.colorspace = channels == 4 ? MODE_RGBA : MODE_RGB;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = output.Data();
    config.output.u.RGBA.stride = static_cast<int>(rowBytes);
    config.output.u.RGBA.size = output.Size();
    // Starts without data; DecodeInSteps supplies the bitstream.
    const IncrementalDecoder decoder(WebPIDecode(nullptr, 0, &config));
    if (!decoder) {
        RefuseImage(CodecStatus::TooLarge, "out of memory decoding WebP image");
        return false;
    }
    // The sink is started only when the decoder exists, so the failures above leave it untouched.
    if (!sink.Begin(header))
        return false;

    // Rows passed on so far. Only the calling thread touches it, in both ways of decoding below.
    std::uint32_t delivered = 0;
    const auto deliver = [&](std::uint32_t rows) {
        // `rows` is a total counted from the top, not an increment: with 40 delivered and `rows`
        // at 90, rows 40 to 89 are copied. A step that finished no new row copies nothing.
        for (; delivered < rows; ++delivered) {
            std::memcpy(sink.NextRow(), output.Data() + rowBytes * delivered, rowBytes);
            sink.RowDone();
        }
        // The offset counts from the start of the buffer, so it covers all rows delivered so far.
        // They must not be read again after this.
        output.DiscardFront(rowBytes * delivered);
    };
    VP8StatusCode status = DecoderThreadsPerFile() > 1
                               ? DecodeBesideSink(decoder.get(), bytes, size, deliver)
                               : DecodeInSteps(decoder.get(), bytes, size, [&](std::uint32_t rows) {
                                     deliver(rows);
                                     return true;
                                 });
    // A decoder that reports success but has not completed every row counts as damaged too. By now
    // the sink may have taken some rows, so a caller has to heed the false result.
    if (status != VP8_STATUS_OK || delivered != header.height) {
        RefuseForStatus(status == VP8_STATUS_OK ? VP8_STATUS_BITSTREAM_ERROR : status);
        return false;
    }
    return true;
}

// Whether the header says the picture has alpha, or else its first frame's
// data does (a lossless bitstream flags it itself).
bool HasAlpha(const WebPDemuxer* demuxer)
{
    if (WebPDemuxGetI(demuxer, WEBP_FF_FORMAT_FLAGS) & ALPHA_FLAG)
        return true;
    FrameIteration frame;
    // `begun` records the success itself, so a file without a readable frame counts as opaque and
    // nothing is released for it.
    frame.begun = WebPDemuxGetFrame(demuxer, 1, &frame.iterator) != 0;
    return frame.begun && frame.iterator.has_alpha;
}

// An animation: its first frame composed on the canvas by the library.
LoadedImage DecodeFirstFrame(const std::uint8_t* bytes, std::size_t size, const WebPDemuxer* demuxer)
{
    // The canvas size is used because the library returns the whole canvas, while the first frame
    // alone may cover only a part of it.
    const std::uint32_t width = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT);
    if (!CheckImageSize(width, height))
        return {};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options))
        return RefuseImage(CodecStatus::Unsupported, "WebP library version mismatch");
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    const WebPData data{bytes, size};
    AnimationDecoder decoder(WebPAnimDecoderNew(&data, &options));
    if (!decoder)
        return RefuseImage(CodecStatus::Corrupt, "damaged WebP animation");
    // Will point to memory owned by `decoder`, so the rows must be copied out before the decoder
    // goes.
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestamp) || !canvas)
        return RefuseImage(CodecStatus::Corrupt, "damaged first frame of a WebP animation");

    const bool alpha = HasAlpha(demuxer);
    const std::uint32_t channels = alpha ? 4 : 3;
    LoadedImage image{AllocatePixels(width, height, channels), width, height, channels * 8};
    const std::size_t pixelsPerRow = width;
    for (std::uint32_t row = 0; row < height; ++row) {
        const std::uint8_t* source = canvas + std::size_t(row) * pixelsPerRow * 4;
        // The canvas has its top row first and the image its bottom row first, so with a height of
        // 3 canvas row 0 goes to row 2 of the image.
        std::uint8_t* target = image.pixels.get() + std::size_t(height - 1 - row) * pixelsPerRow * channels;
        if (alpha) {
            std::memcpy(target, source, pixelsPerRow * 4);
            continue;
        }
        // The canvas has 4 bytes per pixel whether or not there is alpha; for an opaque picture
        // the fourth byte of each is dropped.
        for (std::size_t x = 0; x < pixelsPerRow; ++x, source += 4, target += 3)
            std::memcpy(target, source, 3);
    }
    return image;
}

// The demuxer's view of the file at `path`, answering `question`; -1 when
// the file is not a WebP file.
template <typename Answer>
int ProbeWebP(const std::string& path, Answer question)
{
    // Declared before the demuxer, which points into it, so that it is destroyed after it.
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return -1;
    const Demuxer demuxer = OpenDemuxer(bytes.data(), bytes.size());
    if (!demuxer) {
        SetCodecFailure(CodecStatus::BadHeader, "not a WebP file");
        return -1;
    }
    return question(demuxer.get());
}

} // namespace

// Demuxes, decodes by the animation flag, and adds the metadata only to a picture that was really
// decoded. `bytes` need to stay valid only during the call, since pixels and profile are copies.
LoadedImage DecodeWEBP(const std::uint8_t* bytes, std::size_t size)
{
    const Demuxer demuxer = OpenDemuxer(bytes, size);
    if (!demuxer)
        return RefuseUndemuxable(bytes, size);
    LoadedImage image = (WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG)
                            ? DecodeFirstFrame(bytes, size, demuxer.get())
                            : DecodeStill(demuxer.get());
    if (image)
        KeepMetadata(demuxer.get(), image);
    return image;
}

// A still is streamed row by row, at a reduced size if the chooser asks for one. An animation is
// decoded whole and given to the sink in one piece, at full size and without asking the chooser.
bool ReadWEBPRows(const std::string& path, const RowScaleChooser& chooseDenominator, ImageRowSink& sink)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    const Demuxer demuxer = OpenDemuxer(bytes.data(), bytes.size());
    if (!demuxer) {
        RefuseUndemuxable(bytes.data(), bytes.size());
        return false;
    }
    if (!(WebPDemuxGetI(demuxer.get(), WEBP_FF_FORMAT_FLAGS) & ANIMATION_FLAG))
        return StreamStill(demuxer.get(), chooseDenominator, sink);
    // The library composes an animation's first frame on a whole canvas.
    LoadedImage image = DecodeFirstFrame(bytes.data(), bytes.size(), demuxer.get());
    if (!image)
        return false;
    // Filled from `image` before its pixels are moved into the sink.
    ImageRowHeader header;
    header.width = image.width;
    header.height = image.height;
    header.bitsPerPixel = image.bitsPerPixel;
    header.metadata = ReadMetadata(demuxer.get());
    return sink.TakeWholePicture(std::move(header), std::move(image.pixels));
}

LoadedImage LoadWEBP(const std::string& path)
{
    return DecodeFileBytes(path, DecodeWEBP);
}

// Answers from the container's canvas size without decoding pixels, though the whole file is read
// into memory for it. GetWEBPHeight works the same way.
int GetWEBPWidth(const std::string& path)
{
    return ProbeWebP(path, [](const WebPDemuxer* demuxer) {
        return static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_WIDTH));
    });
}

int GetWEBPHeight(const std::string& path)
{
    return ProbeWebP(path, [](const WebPDemuxer* demuxer) {
        return static_cast<int>(WebPDemuxGetI(demuxer, WEBP_FF_CANVAS_HEIGHT));
    });
}

// 32 when HasAlpha finds alpha and 24 otherwise, the same test that sets the depth of an
// animation's first frame.
int GetWEBPBitsPerPixel(const std::string& path)
{
    return ProbeWebP(path, [](const WebPDemuxer* demuxer) { return HasAlpha(demuxer) ? 32 : 24; });
}

// Takes pixels with the bottom row first. The checks come before any allocation, and nothing is
// opened at `path` until the encoder has succeeded, so bad input or a failed encode leaves an
// existing file alone.
bool SaveWEBP(const std::string& path, std::uint32_t width, std::uint32_t height, std::uint32_t bitsPerPixel,
              const std::uint8_t* pixels, int quality, bool lossless)
{
    if (bitsPerPixel != 24 && bitsPerPixel != 32) {
        SetCodecFailure(CodecStatus::Unsupported, "WebP cannot store " + std::to_string(bitsPerPixel) + " bits per pixel");
        return false;
    }
    if (!pixels) {
        SetCodecFailure(CodecStatus::WriteFailed, "no pixels to write");
        return false;
    }
    // Besides being the format's limit, this keeps the casts to int below in range: the longest
    // row is 16383 * 4 = 65532 bytes.
    if (width == 0 || height == 0 || width > kMaxWebPSide || height > kMaxWebPSide) {
        SetCodecFailure(CodecStatus::TooLarge, "WebP stores at most 16383 x 16383 pixels");
        return false;
    }
    // The encoder reads the top row first; the caller's buffer stays untouched.
    std::vector<std::uint8_t> topDown(pixels, pixels + CImage::ByteCount(width, height, bitsPerPixel / 8));
    FlipRows(width, height, bitsPerPixel, topDown.data());
    const int w = static_cast<int>(width);
    const int h = static_cast<int>(height);
    const int stride = static_cast<int>(width * (bitsPerPixel / 8));
    // A quality outside 0 to 100 is pulled to the nearer end, so 150 becomes 100. The lossless
    // calls do not use it.
    const float factor = static_cast<float>(std::clamp(quality, 0, 100));
    std::uint8_t* output = nullptr;
    std::size_t size = 0;
    if (bitsPerPixel == 32)
        size = lossless ? WebPEncodeLosslessRGBA(topDown.data(), w, h, stride, &output)
                        : WebPEncodeRGBA(topDown.data(), w, h, stride, factor, &output);
    else
        size = lossless ? WebPEncodeLosslessRGB(topDown.data(), w, h, stride, &output)
                        : WebPEncodeRGB(topDown.data(), w, h, stride, factor, &output);
    // Takes ownership before the size is checked, so the buffer is freed on each way out; a null
    // pointer is simply left alone.
    const WebPBuffer encoded(output);
    if (size == 0) {
        SetCodecFailure(CodecStatus::WriteFailed, "the WebP encoder failed");
        return false;
    }
    AtomicFileWriter file(path);
    // Each step runs only if the one before succeeded, so a failed write is never committed.
    return file.IsOpen() && file.Write(encoded.get(), size) && file.Commit();
}
