#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/CollisionName.h"
#include "formats/FormatTable.h"
#include "formats/ImageBounds.h"
#include "formats/MetadataBlocks.h"
#include "formats/MetadataSelection.h"
#include "formats/PictureMetadata.h"
#include "image/BackgroundComposite.h"
#include "job/ColourTransformCache.h"
#include "job/ConversionOutcome.h"
#include "job/FilterStage.h"
#include "job/OutputBox.h"
#include "job/OutputPicture.h"
#include "job/StreamedThumbnail.h"
#include "job/SizingStage.h"
#include "script/Lua.h"

class CImage;

// Names the file of one output just before it is written, from what is
// known of it then: its format, its own size and its box (no path yet).
using OutputNamer = std::function<CollisionName(const OutputPicture& planned)>;
// The name an output is to have in the end, after which scripts name theirs.
using ScriptOutputNamer = std::function<std::string(const OutputPicture& planned)>;

// One conversion job: the settings of one batch and the per-file pipeline.
// Stages run in a fixed order: load, force RGBA, auto-crop, size, orient,
// fill's crop, colour, sharpen or blur, scripts, save. With auto-crop the whole picture
// is oriented before the crop instead. A new job is the plain pipeline:
// orientation, colour management, a background and the linear resampler
// are switched on by their setters.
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
    // Script names inside `folder`, run on every file in this order.
    void SetScripts(const std::vector<std::string>& names, const std::string& folder = "scripts")
    {
        scripts = names;
        scriptFolder = folder;
    }
    // Reads JPEG sources reduced by the library's DCT scaling, and HEIC and
    // AVIF sources from their stored thumbnail, when the thumbnail is small
    // enough: much faster, but not the exact pixels. Never used with
    // auto-crop, whose margins need every source pixel.
    void SetFastJpeg(bool on) { fastJpeg = on; }
    // Shows pictures upright by their stored Exif orientation.
    void SetAutoOrient(bool on) { autoOrient = on; }
    // Converts pictures with an embedded ICC profile to sRGB through these
    // transforms (shared by the jobs of one batch); null keeps stored values.
    void SetColourTransforms(std::shared_ptr<CColourTransformCache> transforms)
    {
        colourTransforms = std::move(transforms);
    }
    // What transparent pixels are laid on when the output format drops
    // alpha, for the normal output and the scripts' Save; none drops it.
    void SetBackground(const std::optional<BackgroundColour>& colour) { background = colour; }
    // Fit, auto-width and auto-height keep the size of a picture they would enlarge.
    void SetShrinkOnly(bool on) { sizing.shrinkOnly = on; }
    // Scales to cover the box and crops to it, keeping what `anchor` chooses;
    // used when no other sizing mode is set.
    void SetFill(bool on, CropAnchor anchor = CropAnchor::Centre)
    {
        sizing.fill = on;
        sizing.cropAnchor = anchor;
    }
    // The resampler that makes the thumbnail and rounds its size (classic
    // unless set).
    void SetResampler(ResamplerKind kind) { sizing.resampler = kind; }
    // The source's metadata the normal output keeps; ICC is the sRGB profile
    // when colour transforms are set, the source's own otherwise.
    void SetKeptMetadata(const MetadataSelection& selection) { keptMetadata = selection; }
    // The most pixels a source or a thumbnail may have: every reader checks
    // it, on the thread that runs Process, for each file (kMaxImagePixels
    // unless set).
    void SetMaxPixels(std::uint64_t limit) { maxPixels = limit; }
    // Several boxes: the picture is read once and an output made for each,
    // in this order, by the sizing mode in force, each the same as a job
    // with that box alone would make (with fast reading, only the largest
    // is sure to be). Empty keeps the one box the job was made with.
    void SetBoxes(const std::vector<OutputBox>& list) { boxes = list; }
    // The quality of one output format, instead of the job's.
    void SetFormatQuality(ImageFormatId format, std::int32_t value) { formatQuality[format] = value; }

    // Converts one file: reads `sourcePath` (the format chosen by its content,
    // then its name) and writes `outputName` (the format chosen by its name).
    // Never throws for a bad file; allocation failure propagates.
    ConversionOutcome Process(const std::string& sourcePath, const std::string& outputName);

    // Converts one file into each box in each of `formats`, box by box:
    // `nameOutput` names every output as it comes. The scripts' numbered
    // files are named after `nameScriptOutput`'s name for the output, the
    // name it is to have when `nameOutput`'s is a temporary one, or after
    // `nameOutput`'s when it is empty. The first output that cannot be
    // written ends the file. Never throws for a bad file; allocation
    // failure propagates.
    ConversionOutcome Process(const std::string& sourcePath, const std::vector<ImageFormatId>& formats,
                              const OutputNamer& nameOutput, const ScriptOutputNamer& nameScriptOutput = {});

    // The stages before the scripts: reads `sourcePath` into `working`,
    // sized, upright, colour-managed and filtered. False, with the reason
    // in `outcome`, when the file gives no picture. Never throws for a bad
    // file; allocation failure propagates.
    bool MakeThumbnail(const std::string& sourcePath, CImage& working, ConversionOutcome& outcome);
    // The same for every box, in order, from one read of the file.
    bool MakeThumbnails(const std::string& sourcePath, std::vector<CImage>& thumbnails, ConversionOutcome& outcome);

    const SizingSettings& GetSizing() const { return sizing; }
    bool GetAutoWidth() const { return sizing.autoWidth; }
    bool GetAutoHeight() const { return sizing.autoHeight; }
    bool GetAutoFit() const { return sizing.autoFit; }
    bool GetStretch() const { return sizing.stretch; }
    bool GetFill() const { return sizing.fill; }
    CropAnchor GetCropAnchor() const { return sizing.cropAnchor; }
    bool GetAutoCrop() const { return autoCrop; }
    bool GetForceRGBA() const { return forceRGBA; }
    std::uint32_t GetWidth() const { return sizing.width; }
    std::uint32_t GetHeight() const { return sizing.height; }
    std::int32_t GetQuality() const { return quality; }
    float GetSharpen() const { return filters.sharpen; }
    float GetBlur() const { return filters.blur; }
    const std::vector<std::string>& GetScripts() const { return scripts; }
    bool GetFastJpeg() const { return fastJpeg; }
    bool GetAutoOrient() const { return autoOrient; }
    const std::shared_ptr<CColourTransformCache>& GetColourTransforms() const { return colourTransforms; }
    const std::optional<BackgroundColour>& GetBackground() const { return background; }
    bool GetShrinkOnly() const { return sizing.shrinkOnly; }
    ResamplerKind GetResampler() const { return sizing.resampler; }
    std::uint64_t GetMaxPixels() const { return maxPixels; }
    const MetadataSelection& GetKeptMetadata() const { return keptMetadata; }
    // The boxes outputs are made for: those set, or the job's one box.
    std::vector<OutputBox> GetBoxes() const;
    std::int32_t GetQuality(ImageFormatId format) const;

private:
    // `sources` gets one picture per box when the reader reduced it for
    // each while decoding, else the one whole picture.
    bool Load(const std::string& sourcePath, const std::vector<SizingSettings>& boxSizings,
              std::vector<StreamedThumbnail>& sources, PictureMetadata& metadata, ConversionOutcome& outcome);
    // The blocks of `sourcePath` the normal output keeps, problems in `outcome`.
    MetadataBlocks ReadKeptMetadata(const std::string& sourcePath, ConversionOutcome& outcome) const;
    // False, with the reason in `outcome`, when the file was not written.
    bool Save(CImage& working, const std::string& outputName, std::int32_t outputQuality, const MetadataBlocks& kept,
              ConversionOutcome& outcome);

    std::vector<OutputBox> boxes;
    std::map<ImageFormatId, std::int32_t> formatQuality;

    SizingSettings sizing;
    bool autoCrop;
    bool forceRGBA;
    std::int32_t quality;
    FilterSettings filters;
    std::vector<std::string> scripts;
    std::string scriptFolder = "scripts";
    bool fastJpeg = false;
    bool autoOrient = false;
    std::shared_ptr<CColourTransformCache> colourTransforms;
    std::optional<BackgroundColour> background;
    std::uint64_t maxPixels = kMaxImagePixels;
    MetadataSelection keptMetadata;
};
