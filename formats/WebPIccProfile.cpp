/*
 * Rewrites a WebP file in memory and then over itself: the bytes are read whole, a mux gets the
 * profile as its ICCP chunk, and the assembled result replaces the file's contents.
 */
#include "formats/WebPIccProfile.h"

#include <cstdio>
#include <memory>
#include <webp/mux.h>

#include "formats/FileBytes.h"

namespace {

struct MuxDelete {
    void operator()(WebPMux* mux) const { WebPMuxDelete(mux); }
};

struct FileClose {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

bool EmbedWebPIccProfile(const std::string& path, const std::vector<std::uint8_t>& profile)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(path, bytes))
        return false;
    const WebPData file{bytes.data(), bytes.size()};
    // The 0 makes the mux refer to `bytes` instead of copying them, so `bytes` is declared first
    // and outlives it.
    const std::unique_ptr<WebPMux, MuxDelete> mux(WebPMuxCreate(&file, 0));
    const WebPData chunk{profile.data(), profile.size()};
    WebPData assembled{};
    if (!mux || WebPMuxSetChunk(mux.get(), "ICCP", &chunk, 0) != WEBP_MUX_OK ||
        WebPMuxAssemble(mux.get(), &assembled) != WEBP_MUX_OK)
        return false;
    bool written = false;
    // The flush brings out write errors that buffering would hide until the close.
    if (const std::unique_ptr<std::FILE, FileClose> out(std::fopen(path.c_str(), "wb")); out)
        written = std::fwrite(assembled.bytes, 1, assembled.size, out.get()) == assembled.size &&
                  std::fflush(out.get()) == 0;
    WebPDataClear(&assembled);
    return written;
}
