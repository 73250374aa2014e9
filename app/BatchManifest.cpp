/*
 * Turns each finished report into a manifest entry and, when asked, writes the entries out as
 * JSON. Record stores what the report knows, reading picture sizes from disk just for an output
 * left in place. ToJson leaves the entries unchanged and asks the disk for the size of each output
 * it lists, so two calls can differ in their byte counts.
 */
#include "app/BatchManifest.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "formats/FormatTable.h"

namespace {

// "YYYY:MM:DD HH:MM:SS", as Exif stores it, in ISO 8601: "YYYY-MM-DDTHH:MM:SS".
std::string IsoDateTime(std::string exifDateTime)
{
    // Writes at fixed positions, so the text must hold at least 11 characters. "2023:05:01
    // 10:20:30" becomes "2023-05-01T10:20:30"; the colons of the time stay.
    exifDateTime[4] = '-';
    exifDateTime[7] = '-';
    exifDateTime[10] = 'T';
    return exifDateTime;
}

std::int64_t FileBytes(const std::string& path)
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? -1 : static_cast<std::int64_t>(size);
}

nlohmann::ordered_json OutputJson(const OutputPicture& picture)
{
    const ImageFormat* format = FindImageFormat(picture.format);
    return {{"path", picture.path},
            {"format", format ? format->extensions[0] : ""},
            {"width", picture.width},
            {"height", picture.height},
            {"bytes", FileBytes(picture.path)}};
}

// The output an update left in place, as it is on disk.
OutputPicture KeptOutput(const std::string& path)
{
    // Jpeg and 0 x 0 stand as they are when no format is found for the path.
    OutputPicture picture{path, ImageFormatId::Jpeg, 0, 0, 0, 0};
    if (const ImageFormat* format = FindFormatForWriting(path)) {
        picture.format = format->id;
        const int width = format->getWidth ? format->getWidth(path) : 0;
        const int height = format->getHeight ? format->getHeight(path) : 0;
        // A negative size is raised to 0 first, since converting -1 straight to unsigned would
        // give 4294967295.
        picture.width = static_cast<std::uint32_t>(std::max(width, 0));
        picture.height = static_cast<std::uint32_t>(std::max(height, 0));
    }
    return picture;
}

} // namespace

void BatchManifest::Record(const BatchFileReport& report)
{
    // Nothing was converted, so the outcome is not read; the source's size stays 0 and ToJson
    // leaves it out.
    if (report.upToDate) {
        entries.push_back(ManifestEntry{report.sourcePath, 0, 0, "", {KeptOutput(report.outputName)}, "", true});
        return;
    }
    const ConversionOutcome& outcome = report.outcome;
    // The reason is stored just for a source without output, because ToJson takes any non-empty
    // reason as a failure and then lists no outputs.
    entries.push_back(ManifestEntry{report.sourcePath, outcome.sourceWidth, outcome.sourceHeight,
                                    outcome.captureDate, outcome.pictures,
                                    outcome.Produced() ? std::string() : outcome.failureReason, false});
}

std::string BatchManifest::ToJson() const
{
    nlohmann::ordered_json sources = nlohmann::ordered_json::array();
    for (const ManifestEntry& entry : entries) {
        nlohmann::ordered_json source = {{"path", entry.sourcePath}};
        if (!entry.failureReason.empty()) {
            source["error"] = entry.failureReason;
            sources.push_back(std::move(source));
            continue;
        }
        if (entry.upToDate) {
            source["upToDate"] = true;
        } else {
            source["width"] = entry.width;
            source["height"] = entry.height;
        }
        if (!entry.captureDate.empty())
            source["captureDate"] = IsoDateTime(entry.captureDate);
        nlohmann::ordered_json outputs = nlohmann::ordered_json::array();
        for (const OutputPicture& picture : entry.pictures)
            outputs.push_back(OutputJson(picture));
        source["outputs"] = std::move(outputs);
        sources.push_back(std::move(source));
    }
    // Paths are bytes, not always UTF-8: replace what is not, rather than throw.
    return nlohmann::ordered_json{{"sources", std::move(sources)}}.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
           '\n';
}
