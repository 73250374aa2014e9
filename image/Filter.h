#pragma once

#include <cstdint>

#include "image/Image.h"
#include "image/Matrix.h"

// Base of the image filters; its one shared operation is a 2-D correlation of
// an image with a kernel. Filters hold no state.
class CFilter {
public:
    CFilter() = default;
    CFilter(const CFilter&) = default;
    CFilter& operator=(const CFilter&) = default;
    virtual ~CFilter() = default;

    // A new image of the source's size and format: each sample is the sum of
    // kernel(kr, kc) * source(x - hc + kc, y - hr + kr) over the kernel, with
    // hr = (rows - 1) / 2 and hc = (cols - 1) / 2, coordinates clamped to the
    // image so borders repeat the edge pixel. The sum is kept as a float,
    // each product and addition done in double, in kernel row-major order.
    // The sum is clamped to 0..255 and truncated. An empty kernel gives a
    // black image. A source with no pixels, or whose pixels are not 1 to 4
    // one-byte samples, is returned as an unchanged copy.
    virtual CImage Apply(const CImage& source, const CMatrix& kernel) const;

protected:
    enum class KernelShape {
        Diamond, // every element
        Cross,   // the centre row and column only
    };
    // A square kernel of `size` rounded up to odd, n: the centre holds
    // `centre`; an element at distances dx, dy from it holds
    // weight * (1 - (dx + dy) / (n - 1)), computed in double, or 0 where the
    // shape leaves it out.
    static CMatrix DistanceKernel(std::uint32_t size, float weight, float centre, KernelShape shape);
};
