#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "job/ConversionOutcome.h"
#include "job/FilterStage.h"
#include "job/SizingStage.h"
#include "script/Lua.h"

class CImage;

// One conversion job: the settings of one batch and the per-file pipeline.
// Stages run in a fixed order: load, force RGBA, auto-crop, size, sharpen or
// blur, scripts, save.
// Each stage is given the small settings value it needs, never the job.
// It derives from CLua: every script of every file of the job runs in the
// one Lua state the job owns, and sees the globals earlier runs left.
class CResize : public CLua {
public:
    CResize(bool autoWidth, bool autoHeight, bool autoFit, bool stretch, bool autoCrop, std::uint32_t width,
            std::uint32_t height, std::int32_t quality, bool forceRGBA);
    ~CResize() override = default;

    void SetSharpen(float amount) { filters.sharpen = amount; }
    void SetBlur(float amount) { filters.blur = amount; }
    void SetScripts(const std::vector<std::string>& names) { scripts = names; }
    // Reads JPEG sources reduced by the library's DCT scaling when the
    // thumbnail is small enough: much faster, but not the exact pixels.
    // Never used with auto-crop, whose margins need every source pixel.
    void SetFastJpeg(bool on) { fastJpeg = on; }

    // Converts one file: reads `sourcePath` (the format chosen by its content,
    // then its name) and writes `outputName` (the format chosen by its name).
    // Never throws for a bad file; allocation failure propagates.
    ConversionOutcome Process(const std::string& sourcePath, const std::string& outputName);

    const SizingSettings& GetSizing() const { return sizing; }
    bool GetAutoWidth() const { return sizing.autoWidth; }
    bool GetAutoHeight() const { return sizing.autoHeight; }
    bool GetAutoFit() const { return sizing.autoFit; }
    bool GetStretch() const { return sizing.stretch; }
    bool GetAutoCrop() const { return autoCrop; }
    bool GetForceRGBA() const { return forceRGBA; }
    std::uint32_t GetWidth() const { return sizing.width; }
    std::uint32_t GetHeight() const { return sizing.height; }
    std::int32_t GetQuality() const { return quality; }
    float GetSharpen() const { return filters.sharpen; }
    float GetBlur() const { return filters.blur; }
    const std::vector<std::string>& GetScripts() const { return scripts; }
    bool GetFastJpeg() const { return fastJpeg; }

private:
    // `reducedSize` is set when the reader delivered the source reduced: the
    // thumbnail size computed from the file's own dimensions.
    bool Load(const std::string& sourcePath, CImage& source, ConversionOutcome& outcome,
              std::optional<ThumbnailSize>& reducedSize);
    void Save(CImage& working, const std::string& outputName, ConversionOutcome& outcome);

    SizingSettings sizing;
    bool autoCrop;
    bool forceRGBA;
    std::int32_t quality;
    FilterSettings filters;
    std::vector<std::string> scripts;
    bool fastJpeg = false;
};
