#pragma once

// What a crop to a smaller box keeps.
enum class CropAnchor {
    // The middle of the picture.
    Centre,
    // The region that draws the eye: edges, saturated colour and skin tones.
    Attention,
    // The region whose grey levels carry the most information.
    Entropy,
};
