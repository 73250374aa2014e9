#pragma once

class CImage;
class CResize;

// Sharpens the working image when the job's sharpen amount is not 0,
// otherwise blurs it when its blur amount is not 0; the amounts only switch
// the filters on. Sharpen uses CFilterSharpen::GetKernel(3, -1, 3), blur
// CFilterBlur::GetKernel(3, 0.25, 0.5). With both 0 the image is untouched.
void RunFilterStage(const CResize& job, CImage& working);
