/*
 * Chooses where a smaller window is cut from an image. FindCropWindow starts from the centred
 * window and, for the other anchors, reduces the image once to a luma plane that both kinds of
 * scoring read. Attention turns that plane into per-pixel scores and then per-line totals, while
 * entropy slides a histogram over it. Both hand BestPosition a scoring callback that carries a
 * running sum or histogram from one position to the next, so the callbacks work only when asked in
 * ascending order. The two axes are scored separately, and the centred offset breaks ties on each.
 */
#include "image/CropWindow.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <vector>

#include "image/Image.h"

namespace {

// Rec. 601 luma in 8 bits; grey pictures are their own luma.
std::uint8_t Luma(const std::uint8_t* pixel, std::uint32_t channels)
{
    // Two-channel pixels take this path too; their second byte is alpha and does not enter the
    // luma.
    if (channels < 3)
        return pixel[0];
    // The weights add up to 256, so white gives (256 * 255 + 128) >> 8 = 255 and the result fits a
    // byte. The 128 rounds to nearest.
    return static_cast<std::uint8_t>((77u * pixel[0] + 150u * pixel[1] + 29u * pixel[2] + 128u) >> 8);
}

// One luma byte per pixel at index y * width + x, the indexing the scoring functions rely on.
// Source rows are read as tightly packed, one byte per sample.
std::vector<std::uint8_t> LumaPlane(const CImage& image)
{
    const std::uint32_t channels = image.GetChannels();
    const std::size_t count = std::size_t{image.GetWidth()} * image.GetHeight();
    std::vector<std::uint8_t> luma(count);
    const std::uint8_t* pixel = image.GetData();
    for (std::size_t i = 0; i < count; ++i, pixel += channels)
        luma[i] = Luma(pixel, channels);
    return luma;
}

// How close a colour is to skin, 0-255: its chromaticity (r and g as shares
// of R + G + B) near that of skin, in light that is neither dark nor blown.
unsigned int SkinTone(const std::uint8_t* pixel, std::uint8_t luma)
{
    constexpr double kSkinRed = 0.436;
    constexpr double kSkinGreen = 0.318;
    constexpr double kReach = 0.05;
    const unsigned int sum = unsigned{pixel[0]} + pixel[1] + pixel[2];
    if (sum == 0 || luma < 40 || luma > 240)
        return 0;
    // Dividing by the sum removes brightness, so a lit and a shaded patch of the same hue score
    // alike.
    const double red = pixel[0] / static_cast<double>(sum) - kSkinRed;
    const double green = pixel[1] / static_cast<double>(sum) - kSkinGreen;
    const double distance = std::sqrt(red * red + green * green);
    // Falls linearly from 255 at the reference colour to 0 at kReach: a distance of 0.025 gives
    // 255 * 0.5, truncated to 127.
    return distance < kReach ? static_cast<unsigned int>(255.0 * (1.0 - distance / kReach)) : 0;
}

// Each pixel's claim on the eye: its edge strength, chroma and skin tone.
std::vector<std::uint32_t> AttentionPlane(const CImage& image, const std::vector<std::uint8_t>& luma)
{
    const std::uint32_t width = image.GetWidth();
    const std::uint32_t height = image.GetHeight();
    const std::uint32_t channels = image.GetChannels();
    std::vector<std::uint32_t> attention(luma.size());
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::size_t row = std::size_t{y} * width;
        // At the borders a missing neighbour is replaced by the pixel itself, which adds no
        // difference, so the picture's rim does not count as an edge.
        const std::size_t below = std::size_t{y > 0 ? y - 1 : y} * width;
        const std::size_t above = std::size_t{y + 1 < height ? y + 1 : y} * width;
        for (std::uint32_t x = 0; x < width; ++x) {
            const std::uint32_t left = x > 0 ? x - 1 : x;
            const std::uint32_t right = x + 1 < width ? x + 1 : x;
            const int laplacian = 4 * luma[row + x] - luma[row + left] - luma[row + right] - luma[below + x] -
                                  luma[above + x];
            // The Laplacian can reach 4 * 255 = 1020; the cap keeps edges on the same 0-255 scale
            // as chroma and skin tone.
            unsigned int score = std::min(std::abs(laplacian), 255);
            const std::uint8_t* pixel = image.GetData() + (row + x) * channels;
            if (channels >= 3) {
                // The braced list makes minmax return a pair of values rather than references, so
                // low and high do not dangle.
                const auto [low, high] = std::minmax({pixel[0], pixel[1], pixel[2]});
                score += high - low;
                score += SkinTone(pixel, luma[row + x]);
            }
            // Alpha is the last channel of two- and four-channel pixels. A fully transparent pixel
            // scores 0 whatever its colour bytes hold; a score of 100 at alpha 128 becomes 50. The
            // product is at most 765 * 255, well within range.
            if (channels == 2 || channels == 4)
                score = score * pixel[channels - 1] / 255;
            attention[row + x] = score;
        }
    }
    return attention;
}

// The position of `window` lines out of `lines` that `score` rates highest,
// the one nearest `centre` among equals. `score` is asked once per position,
// in order from 0.
std::uint32_t BestPosition(std::uint32_t lines, std::uint32_t window, std::uint32_t centre,
                           const std::function<double(std::uint32_t)>& score)
{
    std::uint32_t best = centre;
    // Sums and entropies are not negative, so position 0 replaces this start value and `centre` is
    // returned only if it wins or no position fits.
    double bestScore = -1.0;
    for (std::uint32_t position = 0; position + window <= lines; ++position) {
        const double value = score(position);
        const auto distance = [centre](std::uint32_t at) { return at > centre ? at - centre : centre - at; };
        // The distance test is strict, so of two equal scores equally far from the centre the
        // lower position stays.
        if (value > bestScore || (value == bestScore && distance(position) < distance(best))) {
            best = position;
            bestScore = value;
        }
    }
    return best;
}

// The window along one axis with the largest sum of per-line totals.
std::uint32_t BestSumPosition(const std::vector<std::uint64_t>& lineTotals, std::uint32_t window, std::uint32_t centre)
{
    const auto lines = static_cast<std::uint32_t>(lineTotals.size());
    std::uint64_t sum = 0;
    // Needs window <= lineTotals.size(), which FindCropWindow ensures by clamping the requested
    // size.
    for (std::uint32_t i = 0; i < window; ++i)
        sum += lineTotals[i];
    return BestPosition(lines, window, centre, [&](std::uint32_t position) {
        // Adds the line that enters and takes off the one that leaves. With totals 1, 5, 2, 4 and
        // a window of 2 the sums are 6, 7, 6, so position 1 wins. If the leaving line is larger
        // the unsigned difference wraps, and the addition wraps back to the right sum.
        if (position > 0)
            sum += lineTotals[position + window - 1] - lineTotals[position - 1];
        return static_cast<double>(sum);
    });
}

std::uint32_t BestAttentionPosition(const std::vector<std::uint32_t>& attention, std::uint32_t width,
                                    std::uint32_t height, bool alongX, std::uint32_t window, std::uint32_t centre)
{
    // Collapses the plane to one total per column or per row, so sliding the window costs one
    // addition and one subtraction per position.
    std::vector<std::uint64_t> totals(alongX ? width : height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x)
            totals[alongX ? x : y] += attention[std::size_t{y} * width + x];
    return BestSumPosition(totals, window, centre);
}

// Shannon entropy, in bits, of a histogram of `total` samples.
double HistogramEntropy(const std::array<std::uint64_t, 256>& histogram, std::uint64_t total)
{
    double entropy = 0.0;
    for (const std::uint64_t count : histogram) {
        // An empty bin adds nothing to the entropy, but log2(0) is minus infinity and 0 times that
        // is NaN, which would spoil the sum.
        if (count == 0)
            continue;
        // Two equally filled bins give 1 bit, a single filled bin gives 0.
        const double share = static_cast<double>(count) / static_cast<double>(total);
        entropy -= share * std::log2(share);
    }
    return entropy;
}

// The window along one axis whose luma histogram has the highest entropy:
// the histogram slides a line at a time.
std::uint32_t BestEntropyPosition(const std::vector<std::uint8_t>& luma, std::uint32_t width, std::uint32_t height,
                                  bool alongX, std::uint32_t window, std::uint32_t centre)
{
    const std::uint32_t lines = alongX ? width : height;
    const std::uint32_t across = alongX ? height : width;
    std::array<std::uint64_t, 256> histogram{};
    const auto countLine = [&](std::uint32_t line, bool add) {
        for (std::uint32_t i = 0; i < across; ++i) {
            // When sliding along x a line is a column, so its samples lie `width` apart; otherwise
            // it is a contiguous row.
            const std::size_t at = alongX ? std::size_t{i} * width + line : std::size_t{line} * width + i;
            if (add)
                ++histogram[luma[at]];
            else
                --histogram[luma[at]];
        }
    };
    for (std::uint32_t line = 0; line < window; ++line)
        countLine(line, true);
    // Stays valid for every position, since each step removes one line and adds one of the same
    // length.
    const std::uint64_t total = std::uint64_t{window} * across;
    return BestPosition(lines, window, centre, [&](std::uint32_t position) {
        if (position > 0) {
            // The line removed was counted at an earlier step, so no bin drops below zero.
            countLine(position - 1, false);
            countLine(position + window - 1, true);
        }
        return HistogramEntropy(histogram, total);
    });
}

} // namespace

CropWindow FindCropWindow(const CImage& image, std::uint32_t width, std::uint32_t height, CropAnchor anchor)
{
    const std::uint32_t imageWidth = image.GetWidth();
    const std::uint32_t imageHeight = image.GetHeight();
    // Without this clamp the slack subtractions below would wrap for a window larger than the
    // image.
    width = std::min(width, imageWidth);
    height = std::min(height, imageHeight);
    // A slack of 5 on both axes gives x = 2, leaving 3 columns on the right, and y = 3, leaving 2
    // rows at the top.
    const std::uint32_t slackX = imageWidth - width;
    const std::uint32_t slackY = imageHeight - height;
    // Buffer rows run bottom-up: the bottom margin is skipped first.
    CropWindow window{slackX / 2, slackY - slackY / 2};
    // Returning here spares the planes when there is nothing to choose, and keeps LumaPlane from
    // reading an image without data.
    if (anchor == CropAnchor::Centre || !image.GetData() || (slackX == 0 && slackY == 0))
        return window;

    const std::vector<std::uint8_t> luma = LumaPlane(image);
    if (anchor == CropAnchor::Attention) {
        const std::vector<std::uint32_t> attention = AttentionPlane(image, luma);
        if (slackX > 0)
            window.x = BestAttentionPosition(attention, imageWidth, imageHeight, true, width, window.x);
        // Scored over the full image width, not just the columns chosen for x, so the order of the
        // two axes does not matter.
        if (slackY > 0)
            window.y = BestAttentionPosition(attention, imageWidth, imageHeight, false, height, window.y);
        return window;
    }
    if (slackX > 0)
        window.x = BestEntropyPosition(luma, imageWidth, imageHeight, true, width, window.x);
    if (slackY > 0)
        window.y = BestEntropyPosition(luma, imageWidth, imageHeight, false, height, window.y);
    return window;
}
