#pragma once

class CImage;
class CResize;

// When the job asks for it, replaces the loaded source image by its
// auto-cropped copy (CFilterCrop::AutoCrop), so that sizing starts from the
// cropped width and height. Runs after the four-channel conversion, so with
// forceRGBA every image has its transparent margins trimmed too.
void RunAutoCropStage(const CResize& job, CImage& source);
