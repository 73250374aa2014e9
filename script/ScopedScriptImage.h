#pragma once

class CImage;

// Opens `image` to the script functions for one script run: it becomes the
// current script image and a snapshot of it is taken. At scope end, however
// the script ended, the current image is cleared and the snapshot's pixels
// released.
class ScopedScriptImage {
public:
    explicit ScopedScriptImage(CImage& image);
    ~ScopedScriptImage();
    ScopedScriptImage(const ScopedScriptImage&) = delete;
    ScopedScriptImage& operator=(const ScopedScriptImage&) = delete;
};
