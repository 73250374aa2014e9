#pragma once

class CImage;

// When `autoCrop` is set, replaces the loaded source image by its
// auto-cropped copy (CFilterCrop::AutoCrop), so that sizing starts from the
// cropped width and height. Runs after the four-channel conversion, so with
// forceRGBA every image has its transparent margins trimmed too.
void RunAutoCropStage(bool autoCrop, CImage& source);
