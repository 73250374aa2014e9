#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/ConversionOutcome.h"
#include "job/SizingStage.h"
#include "script/Lua.h"

class CImage;

// One conversion job: the settings of one batch and the per-file pipeline.
// Stages run in a fixed order: load, force RGBA, auto-crop, size, sharpen or
// blur, scripts, save.
// It derives from CLua: every script of every file of the job runs in the
// one Lua state the job owns, and sees the globals earlier runs left.
class CResize : public CLua {
public:
    CResize(bool autoWidth, bool autoHeight, bool autoFit, bool stretch, bool autoCrop, std::uint32_t width,
            std::uint32_t height, std::int32_t quality, bool forceRGBA);
    ~CResize() override = default;

    void SetSharpen(float amount) { sharpen = amount; }
    void SetBlur(float amount) { blur = amount; }
    void SetScripts(const std::vector<std::string>& names) { scripts = names; }
    // Reads JPEG sources reduced by the library's DCT scaling, and HEIC and
    // AVIF sources from their stored thumbnail, when the thumbnail is small
    // enough: much faster, but not the exact pixels. Never used with
    // auto-crop, whose margins need every source pixel.
    void SetFastJpeg(bool on) { fastJpeg = on; }

    // Converts one file: reads `sourcePath` (the format chosen by its content,
    // then its name) and writes `outputName` (the format chosen by its name).
    // Never throws for a bad file; allocation failure propagates.
    ConversionOutcome Process(const std::string& sourcePath, const std::string& outputName);

    // a / b as a float, or 0 when b is 0: the aspect ratio the sizing modes use.
    static float AspectRatio(std::uint32_t a, std::uint32_t b);

    bool GetAutoWidth() const { return autoWidth; }
    bool GetAutoHeight() const { return autoHeight; }
    bool GetAutoFit() const { return autoFit; }
    bool GetStretch() const { return stretch; }
    bool GetAutoCrop() const { return autoCrop; }
    bool GetForceRGBA() const { return forceRGBA; }
    std::uint32_t GetWidth() const { return width; }
    std::uint32_t GetHeight() const { return height; }
    std::int32_t GetQuality() const { return quality; }
    float GetSharpen() const { return sharpen; }
    float GetBlur() const { return blur; }
    const std::vector<std::string>& GetScripts() const { return scripts; }
    bool GetFastJpeg() const { return fastJpeg; }

private:
    // `reducedSize` is set when the reader delivered the source reduced: the
    // thumbnail size computed from the file's own dimensions.
    bool Load(const std::string& sourcePath, CImage& source, ConversionOutcome& outcome,
              std::optional<ThumbnailSize>& reducedSize);
    void Save(CImage& working, const std::string& outputName, ConversionOutcome& outcome);

    bool autoWidth;
    bool autoHeight;
    bool autoFit;
    bool stretch;
    bool autoCrop;
    bool forceRGBA;
    std::uint32_t width;
    std::uint32_t height;
    std::int32_t quality;
    float sharpen = 0.0f;
    float blur = 0.0f;
    std::vector<std::string> scripts;
    bool fastJpeg = false;
};
