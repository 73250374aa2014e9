#include "script/ScopedScriptImage.h"

#include "script/ScriptContext.h"

ScopedScriptImage::ScopedScriptImage(CImage& image)
{
    // Snapshot first: if the copy throws, nothing is open.
    scriptContext.snapshotImage = image;
    scriptContext.currentImage = &image;
}

ScopedScriptImage::~ScopedScriptImage()
{
    scriptContext.currentImage = nullptr;
    scriptContext.snapshotImage.FreeData();
}
