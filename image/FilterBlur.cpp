/*
 * Builds the blur kernel by asking CFilter::DistanceKernel for the diamond shape.
 */
#include "image/FilterBlur.h"

CMatrix CFilterBlur::GetKernel(std::uint32_t size, float weight, float centre)
{
    return DistanceKernel(size, weight, centre, KernelShape::Diamond);
}
