// The measuring half of `make bench-fidelity` (bench/fidelity.sh).
//   fidelity_measure zone-plate OUT.png WIDTH HEIGHT
//       writes a zone plate whose frequency rises from 0 at the centre to
//       the picture's Nyquist limit at the middle of its sides;
//   fidelity_measure compare SOURCE THUMBNAIL...
//       prints, for each thumbnail, its luma SSIM, PSNR, mean luma bias and
//       sub-pixel shift against a
//       floating-point Lanczos-3 reduction of SOURCE in linear light to the
//       thumbnail's own size (bench/LinearLanczosReference.h);
//   fidelity_measure compare-zone PLATE THUMBNAIL...
//       the same for thumbnails of a zone plate, with the pattern energy.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "bench/LinearLanczosReference.h"
#include "formats/FormatTable.h"
#include "image/Image.h"

namespace {

// An image as three planes of doubles, row 0 on top.
struct Planes {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<double> rgb; // width * height * 3
    std::vector<double> Luma() const
    {
        std::vector<double> luma(width * height);
        for (std::size_t p = 0; p < luma.size(); ++p)
            luma[p] = 0.299 * rgb[p * 3] + 0.587 * rgb[p * 3 + 1] + 0.114 * rgb[p * 3 + 2];
        return luma;
    }
};

bool Load(const std::string& path, CImage& image)
{
    const ImageFormat* format = FindFormatForReading(path);
    if (!format)
        return false;
    LoadedImage loaded = format->load(path);
    if (!loaded)
        return false;
    image.Attach(loaded.pixels.release(), loaded.width, loaded.height, loaded.bitsPerPixel / 8, loaded.bitsPerPixel,
                 false);
    image.ConvertChannels(3);
    return true;
}

Planes FromImage(const CImage& image)
{
    Planes planes{image.GetWidth(), image.GetHeight(), {}};
    planes.rgb.resize(planes.width * planes.height * 3);
    for (std::size_t y = 0; y < planes.height; ++y)
        for (std::size_t x = 0; x < planes.width; ++x)
            for (std::size_t c = 0; c < 3; ++c)
                planes.rgb[(y * planes.width + x) * 3 + c] =
                    image.PixelAt(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(planes.height - 1 - y))[c];
    return planes;
}

// Mean SSIM of two luma planes: 11 x 11 Gaussian windows (sigma 1.5), every
// window wholly inside.
double Ssim(const std::vector<double>& a, const std::vector<double>& b, std::size_t width, std::size_t height)
{
    constexpr int kRadius = 5;
    double kernel[2 * kRadius + 1];
    double total = 0;
    for (int i = -kRadius; i <= kRadius; ++i)
        total += kernel[i + kRadius] = std::exp(-i * i / (2 * 1.5 * 1.5));
    for (double& k : kernel)
        k /= total;
    const double c1 = std::pow(0.01 * 255, 2);
    const double c2 = std::pow(0.03 * 255, 2);
    if (width <= 2 * kRadius || height <= 2 * kRadius)
        return 0;
    double sum = 0;
    std::size_t count = 0;
    for (std::size_t y = kRadius; y + kRadius < height; ++y)
        for (std::size_t x = kRadius; x + kRadius < width; ++x) {
            double ma = 0, mb = 0, aa = 0, bb = 0, ab = 0;
            for (int j = -kRadius; j <= kRadius; ++j)
                for (int i = -kRadius; i <= kRadius; ++i) {
                    const double w = kernel[i + kRadius] * kernel[j + kRadius];
                    const std::size_t p = (y + j) * width + x + i;
                    ma += w * a[p];
                    mb += w * b[p];
                    aa += w * a[p] * a[p];
                    bb += w * b[p] * b[p];
                    ab += w * a[p] * b[p];
                }
            const double va = aa - ma * ma, vb = bb - mb * mb, cov = ab - ma * mb;
            sum += (2 * ma * mb + c1) * (2 * cov + c2) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
            ++count;
        }
    return sum / static_cast<double>(count);
}

// The global translation (in thumbnail pixels) that best takes the
// reference to the thumbnail, by one least-squares step on the gradients.
double Shift(const std::vector<double>& reference, const std::vector<double>& thumbnail, std::size_t width,
             std::size_t height)
{
    double xx = 0, xy = 0, yy = 0, xt = 0, yt = 0;
    for (std::size_t y = 1; y + 1 < height; ++y)
        for (std::size_t x = 1; x + 1 < width; ++x) {
            const std::size_t p = y * width + x;
            const double gx = (reference[p + 1] - reference[p - 1]) / 2;
            const double gy = (reference[p + width] - reference[p - width]) / 2;
            const double t = thumbnail[p] - reference[p];
            xx += gx * gx, xy += gx * gy, yy += gy * gy, xt += gx * t, yt += gy * t;
        }
    const double det = xx * yy - xy * xy;
    if (det == 0)
        return 0;
    const double dx = (-yy * xt + xy * yt) / det;
    const double dy = (xy * xt - xx * yt) / det;
    return std::hypot(dx, dy);
}

// The RMS of the thumbnail's difference from the reference, its mean taken
// out, where the zone plate (made by this program, `sourceWidth` wide) is
// finer than 1.2 times the thumbnail's Nyquist limit: the pattern that
// aliasing leaves where the reference is flat.
double ZonePattern(const std::vector<double>& reference, const std::vector<double>& thumbnail, std::size_t width,
                   std::size_t height, std::size_t sourceWidth)
{
    std::vector<double> differences;
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            // A thumbnail radius r' is r' * sourceWidth / width source
            // pixels, where the plate has r / sourceWidth cycles a source
            // pixel: r' * sourceWidth / width^2 cycles a thumbnail pixel.
            const double radius = std::hypot(x + 0.5 - width / 2.0, y + 0.5 - height / 2.0);
            const double cycles = radius * static_cast<double>(sourceWidth) / (static_cast<double>(width) * width);
            if (cycles > 0.6)
                differences.push_back(thumbnail[y * width + x] - reference[y * width + x]);
        }
    if (differences.empty())
        return 0;
    double mean = 0;
    for (double d : differences)
        mean += d;
    mean /= static_cast<double>(differences.size());
    double energy = 0;
    for (double d : differences)
        energy += (d - mean) * (d - mean);
    return std::sqrt(energy / static_cast<double>(differences.size()));
}

int WriteZonePlate(const std::string& path, std::uint32_t width, std::uint32_t height)
{
    CImage plate;
    plate.Allocate(width, height, 3);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const double dx = x + 0.5 - width / 2.0;
            const double dy = y + 0.5 - height / 2.0;
            const double value = 0.5 + 0.5 * std::cos(std::numbers::pi * (dx * dx + dy * dy) / width);
            std::uint8_t* p = plate.PixelAt(x, y);
            p[0] = p[1] = p[2] = static_cast<std::uint8_t>(std::lround(value * 255));
        }
    const ImageFormat* format = FindFormatForWriting(path);
    if (!format || !format->save(path, width, height, 24, plate.GetData(), 100)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}

int Compare(const std::string& sourcePath, const std::vector<std::string>& thumbnails, bool zonePlate)
{
    CImage source;
    if (!Load(sourcePath, source)) {
        std::fprintf(stderr, "cannot read %s\n", sourcePath.c_str());
        return 1;
    }
    std::map<std::pair<std::size_t, std::size_t>, Planes> references;
    for (const std::string& path : thumbnails) {
        CImage image;
        if (!Load(path, image)) {
            std::printf("%s missing\n", path.c_str());
            continue;
        }
        const Planes thumbnail = FromImage(image);
        const auto key = std::pair{thumbnail.width, thumbnail.height};
        if (!references.contains(key)) {
            // The reference reads rows top first, as the planes are.
            const std::vector<double> values = linear_lanczos_reference::Resize(
                source.GetData(), source.GetWidth(), source.GetHeight(), 3, key.first, key.second);
            Planes reference{key.first, key.second, std::vector<double>(values.size())};
            for (std::size_t y = 0; y < key.second; ++y)
                for (std::size_t i = 0; i < key.first * 3; ++i)
                    reference.rgb[y * key.first * 3 + i] = values[(key.second - 1 - y) * key.first * 3 + i];
            references.emplace(key, std::move(reference));
        }
        const Planes& reference = references.at(key);
        const std::vector<double> referenceLuma = reference.Luma();
        const std::vector<double> thumbnailLuma = thumbnail.Luma();
        double squared = 0;
        for (std::size_t i = 0; i < reference.rgb.size(); ++i)
            squared += std::pow(thumbnail.rgb[i] - std::clamp(std::round(reference.rgb[i]), 0.0, 255.0), 2);
        const double mse = squared / static_cast<double>(reference.rgb.size());
        double bias = 0;
        for (std::size_t p = 0; p < referenceLuma.size(); ++p)
            bias += thumbnailLuma[p] - referenceLuma[p];
        bias /= static_cast<double>(referenceLuma.size());
        std::printf("%s %zux%zu ssim %.5f psnr %.2f bias %+.3f shift %.4f", path.c_str(), key.first, key.second,
                    Ssim(referenceLuma, thumbnailLuma, key.first, key.second),
                    mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99.0, bias,
                    Shift(referenceLuma, thumbnailLuma, key.first, key.second));
        if (zonePlate)
            std::printf(" zone %.3f", ZonePattern(referenceLuma, thumbnailLuma, key.first, key.second, source.GetWidth()));
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 4 && arguments[0] == "zone-plate")
        return WriteZonePlate(arguments[1], static_cast<std::uint32_t>(std::stoul(arguments[2])),
                              static_cast<std::uint32_t>(std::stoul(arguments[3])));
    if (arguments.size() >= 3 && (arguments[0] == "compare" || arguments[0] == "compare-zone"))
        return Compare(arguments[1], std::vector<std::string>(arguments.begin() + 2, arguments.end()),
                       arguments[0] == "compare-zone");
    std::fprintf(stderr, "usage: fidelity_measure zone-plate OUT W H | compare[-zone] SOURCE THUMBNAIL...\n");
    return 2;
}
