/*
 * Builds the cross-shaped kernel by handing its parameters on to DistanceKernel.
 */
#include "image/FilterSharpen.h"

CMatrix CFilterSharpen::GetKernel(std::uint32_t size, float weight, float centre)
{
    return DistanceKernel(size, weight, centre, KernelShape::Cross);
}
