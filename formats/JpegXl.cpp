#include "formats/JpegXl.h"

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <jxl/decode.h>
#include <jxl/resizable_parallel_runner.h>

#include "formats/DecoderThreads.h"
#include "formats/FileBytes.h"
#include "formats/FlipRows.h"
#include "formats/ImageBounds.h"
#include "formats/SharedLibrary.h"
#include "formats/WholeImageSink.h"
#include "image/Image.h"

namespace {

// libjxl's decoder functions, opened on first use.
#define JXL_FUNCTIONS(X) \
    X(JxlDecoderCreate) \
    X(JxlDecoderDestroy) \
    X(JxlDecoderGetBasicInfo) \
    X(JxlDecoderGetColorAsEncodedProfile) \
    X(JxlDecoderGetColorAsICCProfile) \
    X(JxlDecoderGetICCProfileSize) \
    X(JxlDecoderImageOutBufferSize) \
    X(JxlDecoderProcessInput) \
    X(JxlDecoderSetImageOutBuffer) \
    X(JxlDecoderSetInput) \
    X(JxlDecoderSetParallelRunner) \
    X(JxlDecoderSetUnpremultiplyAlpha) \
    X(JxlDecoderSubscribeEvents) \
    X(JxlSignatureCheck) \
    X(JxlDecoderVersion)
struct JxlFunctions {
    JXL_FUNCTIONS(SHARED_LIBRARY_FUNCTION)
};

// The library's functions; null, with the reason recorded as the failure,
// when the library cannot be loaded.
const JxlFunctions* LoadJxlLibrary()
{
    return OpenFunctionTable<JxlFunctions>(PLAVENOR_JXL_SONAME, [](SharedLibrary& library, JxlFunctions& table) {
        JXL_FUNCTIONS(SHARED_LIBRARY_BIND)
        // Debian's build prints internal failures and warnings, even for
        // files it decodes; the reason recorded here is what the user sees.
        library.DiscardStandardError();
    });
}

// Only called once LoadJxlLibrary has succeeded.
const JxlFunctions& Jxl()
{
    return *LoadJxlLibrary();
}

// libjxl_threads' runner, which spreads a picture's groups over threads.
#define JXL_THREADS_FUNCTIONS(X) \
    X(JxlResizableParallelRunner) \
    X(JxlResizableParallelRunnerCreate) \
    X(JxlResizableParallelRunnerDestroy) \
    X(JxlResizableParallelRunnerSetThreads) \
    X(JxlResizableParallelRunnerSuggestThreads)
struct JxlThreadsFunctions {
    JXL_THREADS_FUNCTIONS(SHARED_LIBRARY_FUNCTION)
};

// The runner's functions; null when the library cannot be loaded, and
// pictures then decode on the calling thread.
const JxlThreadsFunctions* LoadJxlThreadsLibrary()
{
    return OpenFunctionTable<JxlThreadsFunctions>(
        PLAVENOR_JXL_THREADS_SONAME,
        [](SharedLibrary& library, JxlThreadsFunctions& table) { JXL_THREADS_FUNCTIONS(SHARED_LIBRARY_BIND) },
        MissingLibrary::IsFine);
}

struct JxlRunnerFree {
    void operator()(void* runner) const { LoadJxlThreadsLibrary()->JxlResizableParallelRunnerDestroy(runner); }
};
using JxlRunnerHandle = std::unique_ptr<void, JxlRunnerFree>;

// A runner working on the calling thread until SizeRunner gives it more;
// null when libjxl_threads is missing.
JxlRunnerHandle CreateRunner()
{
    const JxlThreadsFunctions* threads = LoadJxlThreadsLibrary();
    if (!threads)
        return nullptr;
    JxlRunnerHandle runner(threads->JxlResizableParallelRunnerCreate(nullptr));
    if (!runner)
        throw std::bad_alloc();
    return runner;
}

// Gives `runner` (null: none) the threads libjxl suggests for the picture,
// no more than the cores left to each file (DecoderThreadsPerFile): a small
// picture stays on the calling thread, where starting threads would cost
// more than they save.
void SizeRunner(void* runner, const JxlBasicInfo& info)
{
    if (!runner)
        return;
    const JxlThreadsFunctions& threads = *LoadJxlThreadsLibrary();
    const std::uint32_t count = std::min<std::uint32_t>(
        threads.JxlResizableParallelRunnerSuggestThreads(info.xsize, info.ysize), DecoderThreadsPerFile());
    if (count > 1)
        threads.JxlResizableParallelRunnerSetThreads(runner, count);
}

struct JxlDecoderFree {
    void operator()(JxlDecoder* decoder) const { Jxl().JxlDecoderDestroy(decoder); }
};
using JxlDecoderHandle = std::unique_ptr<JxlDecoder, JxlDecoderFree>;

// A decoder reading `bytes` (which must outlive it), telling the events in
// `events`, working through `runner` (which must outlive it) unless that is
// null; null, with the failure recorded, when the library refuses.
JxlDecoderHandle OpenDecoder(const std::uint8_t* bytes, std::size_t size, int events, void* runner = nullptr)
{
    JxlDecoderHandle decoder(Jxl().JxlDecoderCreate(nullptr));
    if (!decoder)
        throw std::bad_alloc();
    if (Jxl().JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
        Jxl().JxlDecoderSetInput(decoder.get(), bytes, size) != JXL_DEC_SUCCESS ||
        (runner && Jxl().JxlDecoderSetParallelRunner(decoder.get(), LoadJxlThreadsLibrary()->JxlResizableParallelRunner,
                                                     runner) != JXL_DEC_SUCCESS)) {
        SetCodecFailure(CodecStatus::Unsupported, "JPEG XL decoder refused its settings");
        return nullptr;
    }
    // The input stays open: a file that ends early then asks for more instead
    // of failing, which tells truncation apart from damage.
    return decoder;
}

// The failure for a decoder status that ends decoding early.
void RecordStoppedDecoding(JxlDecoderStatus status, bool headerSeen)
{
    if (status == JXL_DEC_NEED_MORE_INPUT)
        SetCodecFailure(CodecStatus::Truncated, "JPEG XL file ends early");
    else if (!headerSeen)
        SetCodecFailure(CodecStatus::BadHeader, "not a valid JPEG XL file");
    else
        SetCodecFailure(CodecStatus::Corrupt, "damaged JPEG XL image data");
}

// Orientations 5 to 8 turn the picture a quarter: its sides trade places.
std::pair<std::uint32_t, std::uint32_t> ShownSize(const JxlBasicInfo& info)
{
    if (info.orientation >= JXL_ORIENT_TRANSPOSE)
        return {info.ysize, info.xsize};
    return {info.xsize, info.ysize};
}

bool IsPlainSrgb(const JxlDecoder* decoder)
{
    JxlColorEncoding encoding{};
    return Jxl().JxlDecoderGetColorAsEncodedProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &encoding) ==
               JXL_DEC_SUCCESS &&
           encoding.color_space == JXL_COLOR_SPACE_RGB && encoding.white_point == JXL_WHITE_POINT_D65 &&
           encoding.primaries == JXL_PRIMARIES_SRGB && encoding.transfer_function == JXL_TRANSFER_FUNCTION_SRGB;
}

std::vector<std::uint8_t> DataProfile(const JxlDecoder* decoder)
{
    std::size_t size = 0;
    if (IsPlainSrgb(decoder) ||
        Jxl().JxlDecoderGetICCProfileSize(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, &size) != JXL_DEC_SUCCESS)
        return {};
    std::vector<std::uint8_t> profile(size);
    if (Jxl().JxlDecoderGetColorAsICCProfile(decoder, nullptr, JXL_COLOR_PROFILE_TARGET_DATA, profile.data(), size) !=
        JXL_DEC_SUCCESS)
        return {};
    return profile;
}

// False, with the failure recorded, when `bytes` do not start like a JPEG XL
// file or the library cannot be loaded.
bool HasSignature(const std::uint8_t* bytes, std::size_t size)
{
    if (!LoadJxlLibrary())
        return false;
    switch (Jxl().JxlSignatureCheck(bytes, size)) {
    case JXL_SIG_CODESTREAM:
    case JXL_SIG_CONTAINER: return true;
    case JXL_SIG_NOT_ENOUGH_BYTES: SetCodecFailure(CodecStatus::Truncated, "JPEG XL file ends early"); return false;
    case JXL_SIG_INVALID: break;
    }
    SetCodecFailure(CodecStatus::BadHeader, "not a JPEG XL file");
    return false;
}

// The basic information of the file at `path`; false when unreadable.
bool ReadBasicInfo(const std::string& path, JxlBasicInfo& info)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes) || !HasSignature(bytes.data(), bytes.size()))
        return false;
    const JxlDecoderHandle decoder = OpenDecoder(bytes.data(), bytes.size(), JXL_DEC_BASIC_INFO);
    if (!decoder)
        return false;
    const JxlDecoderStatus status = Jxl().JxlDecoderProcessInput(decoder.get());
    if (status != JXL_DEC_BASIC_INFO || Jxl().JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
        RecordStoppedDecoding(status, false);
        return false;
    }
    return true;
}

// Decodes the first frame whole and hands it to `sink` in the CImage layout:
// 8-bit samples, or 16-bit ones for a deep file and a sink that takes them.
bool DecodeJXLInto(const std::uint8_t* bytes, std::size_t size, ImageRowSink& sink)
{
    if (!HasSignature(bytes, size))
        return false;
    const JxlRunnerHandle runner = CreateRunner();
    const JxlDecoderHandle decoder =
        OpenDecoder(bytes, size, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE, runner.get());
    if (!decoder)
        return false;
    // CImage keeps straight alpha, whatever the file stores.
    if (Jxl().JxlDecoderSetUnpremultiplyAlpha(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS)
        return RefuseCall(CodecStatus::Unsupported, "JPEG XL decoder refused straight alpha");
    JxlPixelFormat format{3, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
    ImageRowHeader header;
    std::unique_ptr<std::uint8_t[]> pixels;
    std::size_t pixelBytes = 0;
    bool headerSeen = false;
    for (;;) {
        const JxlDecoderStatus status = Jxl().JxlDecoderProcessInput(decoder.get());
        switch (status) {
        case JXL_DEC_BASIC_INFO: {
            JxlBasicInfo info{};
            if (Jxl().JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                return RefuseCall(CodecStatus::BadHeader, "unreadable JPEG XL header");
            headerSeen = true;
            const auto [width, height] = ShownSize(info);
            if (!CheckImageSize(width, height))
                return false;
            SizeRunner(runner.get(), info);
            header.wideSamples = info.bits_per_sample > 8 && sink.TakesWideSamples();
            format.num_channels = info.alpha_bits > 0 ? 4 : 3;
            format.data_type = header.wideSamples ? JXL_TYPE_UINT16 : JXL_TYPE_UINT8;
            pixelBytes = format.num_channels * (header.wideSamples ? 2 : 1);
            header.width = width;
            header.height = height;
            header.bitsPerPixel = static_cast<std::uint32_t>(pixelBytes * 8);
            break;
        }
        case JXL_DEC_COLOR_ENCODING: header.metadata.iccProfile = DataProfile(decoder.get()); break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            std::size_t needed = 0;
            const std::size_t have =
                CImage::ByteCount(header.width, header.height, static_cast<std::uint32_t>(pixelBytes));
            if (Jxl().JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) != JXL_DEC_SUCCESS || needed != have)
                return RefuseCall(CodecStatus::Corrupt, "JPEG XL frame has another size than declared");
            pixels = AllocatePixels(header.width, header.height, static_cast<std::uint32_t>(pixelBytes));
            if (Jxl().JxlDecoderSetImageOutBuffer(decoder.get(), &format, pixels.get(), have) != JXL_DEC_SUCCESS)
                return RefuseCall(CodecStatus::Unsupported, "JPEG XL decoder refused the output buffer");
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            if (!pixels)
                return RefuseCall(CodecStatus::Corrupt, "JPEG XL image without pixels");
            // The first frame is enough: an animation's later frames are not read.
            FlipRows(header.width, header.height, header.bitsPerPixel, pixels.get());
            return sink.TakeWholePicture(std::move(header), std::move(pixels));
        default: RecordStoppedDecoding(status, headerSeen); return false;
        }
    }
}

} // namespace

LoadedImage DecodeJXL(const std::uint8_t* bytes, std::size_t size)
{
    return ReadWholeImage([=](ImageRowSink& sink) { return DecodeJXLInto(bytes, size, sink); });
}

LoadedImage LoadJXL(const std::string& path)
{
    return ReadWholeImage([&path](ImageRowSink& sink) { return ReadJXLRows(path, sink); });
}

bool ReadJXLRows(const std::string& path, ImageRowSink& sink)
{
    std::vector<std::uint8_t> bytes;
    return ReadFileBytes(path, bytes) && DecodeJXLInto(bytes.data(), bytes.size(), sink);
}

int GetJXLWidth(const std::string& path)
{
    JxlBasicInfo info{};
    return ReadBasicInfo(path, info) ? static_cast<int>(ShownSize(info).first) : -1;
}

int GetJXLHeight(const std::string& path)
{
    JxlBasicInfo info{};
    return ReadBasicInfo(path, info) ? static_cast<int>(ShownSize(info).second) : -1;
}

int GetJXLBitsPerPixel(const std::string& path)
{
    JxlBasicInfo info{};
    return ReadBasicInfo(path, info) ? (info.alpha_bits > 0 ? 32 : 24) : -1;
}

std::uint32_t JxlLibraryVersionNumber()
{
    const JxlFunctions* library = LoadJxlLibrary();
    return library ? library->JxlDecoderVersion() : 0;
}
