#pragma once

class CImage;

// The filter amounts of a job; they only switch the filters on.
struct FilterSettings {
    float sharpen = 0.0f;
    float blur = 0.0f;
};

// Sharpens the working image when the sharpen amount is not 0, otherwise
// blurs it when the blur amount is not 0. Sharpen uses
// CFilterSharpen::GetKernel(3, -1, 3), blur CFilterBlur::GetKernel(3, 0.25,
// 0.5). With both 0 the image is untouched.
void RunFilterStage(const FilterSettings& settings, CImage& working);
