#pragma once

// Which metadata of a source its output keeps (--keep). Nothing by default.
struct MetadataSelection {
    bool exif = false;
    // GPS position tags, inside Exif and XMP; kept only when named as well.
    bool gps = false;
    bool xmp = false;
    bool iptc = false;
    bool icc = false;

    bool Any() const { return exif || xmp || iptc || icc; }
    bool operator==(const MetadataSelection&) const = default;
};
