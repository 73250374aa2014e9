#include "formats/RawFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <libraw/libraw.h>
#include <omp.h>

#include "formats/CodecStatus.h"
#include "formats/ImageBounds.h"
#include "formats/SharedLibrary.h"

namespace {

// LibRaw's C API, opened on first use; the thread-safe build, since the
// batch reads files on several threads at once.
#define RAW_FUNCTIONS(X) \
    X(libraw_init) \
    X(libraw_close) \
    X(libraw_version) \
    X(libraw_strerror) \
    X(libraw_open_file) \
    X(libraw_unpack) \
    X(libraw_unpack_thumb) \
    X(libraw_dcraw_process) \
    X(libraw_dcraw_make_mem_image) \
    X(libraw_dcraw_make_mem_thumb) \
    X(libraw_dcraw_clear_mem) \
    X(libraw_set_dataerror_handler) \
    X(libraw_set_memerror_handler)
struct RawFunctions {
    RAW_FUNCTIONS(SHARED_LIBRARY_FUNCTION)
    // Debian builds LibRaw with OpenMP; null in a build without it.
    decltype(&::omp_set_num_threads) omp_set_num_threads = nullptr;
};

const RawFunctions* LoadRawLibrary()
{
    return OpenFunctionTable<RawFunctions>(PLAVENOR_RAW_SONAME, [](SharedLibrary& library, RawFunctions& table) {
        RAW_FUNCTIONS(SHARED_LIBRARY_BIND)
        library.BindIfPresent(table.omp_set_num_threads, "omp_set_num_threads");
        library.DiscardStandardError();
        // LibRaw unpacks some previews and some formats' sensor data with
        // libjpeg's default error manager, which prints every warning about
        // damaged data. The process's own JPEG reader replaces that
        // printing with its own, so libjpeg has nothing else to print.
        static SharedLibrary jpeg(PLAVENOR_JPEG_SONAME);
        jpeg.DiscardStandardError();
    });
}

// Only called once LoadRawLibrary has succeeded.
const RawFunctions& Raw()
{
    return *LoadRawLibrary();
}

struct ProcessedImageFree {
    void operator()(libraw_processed_image_t* image) const { Raw().libraw_dcraw_clear_mem(image); }
};
using ProcessedImage = std::unique_ptr<libraw_processed_image_t, ProcessedImageFree>;

CodecStatus StatusOf(int error)
{
    switch (error) {
    case LIBRAW_SUCCESS: return CodecStatus::Ok;
    case LIBRAW_FILE_UNSUPPORTED:
    case LIBRAW_REQUEST_FOR_NONEXISTENT_IMAGE: return CodecStatus::BadHeader;
    case LIBRAW_NO_THUMBNAIL:
    case LIBRAW_UNSUPPORTED_THUMBNAIL:
    case LIBRAW_NOT_IMPLEMENTED: return CodecStatus::Unsupported;
    case LIBRAW_IO_ERROR:
    case LIBRAW_INPUT_CLOSED: return CodecStatus::Truncated;
    case LIBRAW_UNSUFFICIENT_MEMORY:
    case LIBRAW_TOO_BIG:
    case LIBRAW_MEMPOOL_OVERFLOW: return CodecStatus::TooLarge;
    case LIBRAW_DATA_ERROR:
    case LIBRAW_BAD_CROP:
    case LIBRAW_CANCELLED_BY_CALLBACK:
    case LIBRAW_OUT_OF_ORDER_CALL:
    case LIBRAW_UNSPECIFIED_ERROR: break;
    }
    return CodecStatus::Corrupt;
}

// Records `error` as the failure; true when there was one.
bool Failed(int error)
{
    if (error == LIBRAW_SUCCESS)
        return false;
    const char* text = Raw().libraw_strerror(error);
    std::string reason = std::string("RAW: ") + (text && text[0] ? text : "LibRaw error");
    if (error == LIBRAW_IO_ERROR)
        reason = "RAW file ends before its data (" + reason + ")";
    SetCodecFailure(StatusOf(error), std::move(reason));
    return true;
}

// LibRaw's default handlers print to standard error; the batch keeps the
// first complaint as the file's warning instead.
void NoteDataError(void*, const char*, const int offset)
{
    if (LastCodecFailure().warning.empty())
        SetCodecWarning(offset < 0 ? "RAW data ends early" : "RAW data damaged at " + std::to_string(offset));
}

void NoteMemoryError(void*, const char*, const char* where)
{
    if (LastCodecFailure().warning.empty())
        SetCodecWarning(std::string("LibRaw ran out of memory in ") + (where ? where : "a decoder"));
}

// LibRaw's flip (bit 2: swap the axes, then bit 1: upside down, bit 0:
// mirrored) as the Exif orientation that shows the picture the same way.
std::uint8_t ExifOrientationOfFlip(int flip)
{
    static constexpr std::uint8_t kOrientations[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kOrientations[flip] : 1;
}

// A processed picture of one or three channels of 8 bits (or of 16, for a
// sink that takes them), top row first, into `sink`.
bool DeliverProcessed(const libraw_processed_image_t& processed, std::uint8_t orientation, ImageRowSink& sink)
{
    const bool wide = processed.bits == 16 && sink.TakesWideSamples();
    if (processed.type != LIBRAW_IMAGE_BITMAP || (processed.bits != 8 && !wide) ||
        (processed.colors != 1 && processed.colors != 3))
        return RefuseCall(CodecStatus::Unsupported, "RAW picture of " + std::to_string(processed.colors) +
                                                        " channels of " + std::to_string(processed.bits) + " bits");
    if (!CheckImageSize(processed.width, processed.height))
        return false;
    const std::size_t rowBytes = std::size_t{processed.width} * processed.colors * (wide ? 2 : 1);
    if (processed.data_size < rowBytes * processed.height)
        return RefuseCall(CodecStatus::Corrupt, "RAW picture smaller than its size");
    ImageRowHeader header;
    header.width = processed.width;
    header.height = processed.height;
    header.bitsPerPixel = processed.colors * (wide ? 16u : 8u);
    header.wideSamples = wide;
    header.metadata.orientation = orientation;
    if (!sink.Begin(header))
        return false;
    for (std::uint32_t row = 0; row < processed.height; ++row) {
        std::memcpy(sink.NextRow(), processed.data + std::size_t(row) * rowBytes, rowBytes);
        sink.RowDone();
    }
    return true;
}

} // namespace

struct RawFile::Handle {
    explicit Handle(libraw_data_t* opened) : data(opened) {}
    ~Handle() { Raw().libraw_close(data); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    libraw_data_t* const data;
};

RawFile::RawFile() = default;
RawFile::~RawFile() = default;

bool RawFile::Open(const std::string& path)
{
    if (!LoadRawLibrary())
        return false;
    // The batch converts files in parallel already; OpenMP's own threads
    // on top of its workers spin against each other and make every file
    // several times slower. The setting is the calling thread's.
    if (Raw().omp_set_num_threads)
        Raw().omp_set_num_threads(1);
    libraw_data_t* data = Raw().libraw_init(0);
    if (!data)
        throw std::bad_alloc();
    handle_ = std::make_unique<Handle>(data);
    Raw().libraw_set_dataerror_handler(data, NoteDataError, nullptr);
    Raw().libraw_set_memerror_handler(data, NoteMemoryError, nullptr);
    data->params.max_raw_memory_mb = RawMemoryLimitMiB();
    // LibRaw says only "Input/output error" of a file it cannot open.
    if (std::FILE* file = std::fopen(path.c_str(), "rb"))
        std::fclose(file);
    else
        return RefuseCall(CodecStatus::CannotOpen, std::string("cannot open file: ") + std::strerror(errno));
    if (Failed(Raw().libraw_open_file(data, path.c_str())))
        return false;
    const libraw_image_sizes_t& sizes = data->sizes;
    orientation_ = ExifOrientationOfFlip(sizes.flip);
    // The raw samples are allocated at their own size, the picture at the
    // visible one: both within the bound.
    return CheckImageSize(sizes.width, sizes.height) && CheckImageSize(sizes.raw_width, sizes.raw_height);
}

std::uint32_t RawFile::Width() const { return handle_->data->sizes.width; }
std::uint32_t RawFile::Height() const { return handle_->data->sizes.height; }
std::uint8_t RawFile::Orientation() const { return orientation_; }
bool RawFile::Monochrome() const { return handle_->data->idata.colors == 1; }

std::uint32_t RawFile::PreviewWidth() const { return handle_->data->thumbnail.twidth; }
std::uint32_t RawFile::PreviewHeight() const { return handle_->data->thumbnail.theight; }

bool RawFile::DevelopPicture(bool halfSize, ImageRowSink& sink)
{
    libraw_output_params_t& params = handle_->data->params;
    params.use_camera_wb = 1;
    params.output_color = 1; // sRGB
    // The same tone curve either way: the 8-bit picture is the 16-bit
    // one's high bytes.
    params.output_bps = sink.TakesWideSamples() ? 16 : 8;
    // The orientation stage turns the small thumbnail instead.
    params.user_flip = 0;
    params.half_size = halfSize ? 1 : 0;
    if (Failed(Raw().libraw_unpack(handle_->data)) || Failed(Raw().libraw_dcraw_process(handle_->data)))
        return false;
    int error = LIBRAW_SUCCESS;
    ProcessedImage processed(Raw().libraw_dcraw_make_mem_image(handle_->data, &error));
    if (Failed(error))
        return false;
    if (!processed)
        return RefuseCall(CodecStatus::Corrupt, "RAW: no picture");
    return DeliverProcessed(*processed, orientation_, sink);
}

bool RawFile::UnpackPreview()
{
    const libraw_thumbnail_t& preview = handle_->data->thumbnail;
    if (PreviewWidth() == 0 || PreviewHeight() == 0 || preview.tlength == 0)
        return RefuseCall(CodecStatus::Unsupported, "RAW file has no preview");
    return CheckImageSize(PreviewWidth(), PreviewHeight()) && !Failed(Raw().libraw_unpack_thumb(handle_->data));
}

RawPreviewKind RawFile::PreviewKind() const
{
    const libraw_thumbnail_t& preview = handle_->data->thumbnail;
    if (!preview.thumb || preview.tlength == 0)
        return RawPreviewKind::None;
    switch (preview.tformat) {
    case LIBRAW_THUMBNAIL_JPEG: return RawPreviewKind::Jpeg;
    case LIBRAW_THUMBNAIL_BITMAP: return RawPreviewKind::Bitmap;
    default: return RawPreviewKind::None;
    }
}

std::span<const std::uint8_t> RawFile::JpegPreview() const
{
    if (PreviewKind() != RawPreviewKind::Jpeg)
        return {};
    const libraw_thumbnail_t& preview = handle_->data->thumbnail;
    return {reinterpret_cast<const std::uint8_t*>(preview.thumb), preview.tlength};
}

bool RawFile::ReadBitmapPreview(ImageRowSink& sink)
{
    if (PreviewKind() != RawPreviewKind::Bitmap)
        return RefuseCall(CodecStatus::Unsupported, "RAW preview is not a bitmap");
    int error = LIBRAW_SUCCESS;
    ProcessedImage processed(Raw().libraw_dcraw_make_mem_thumb(handle_->data, &error));
    if (Failed(error))
        return false;
    if (!processed)
        return RefuseCall(CodecStatus::Corrupt, "RAW: no preview");
    return DeliverProcessed(*processed, orientation_, sink);
}

unsigned RawMemoryLimitMiB()
{
    constexpr std::uint64_t kWorkingBytesPerPixel = 8;
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
    const std::uint64_t bytes = ImagePixelLimitBytes(kWorkingBytesPerPixel, LIBRAW_MAX_ALLOC_MB_DEFAULT * kMiB);
    return static_cast<unsigned>(std::max<std::uint64_t>(1, (bytes + kMiB - 1) / kMiB));
}

const char* RawLibraryVersion()
{
    const RawFunctions* library = LoadRawLibrary();
    return library ? library->libraw_version() : nullptr;
}
