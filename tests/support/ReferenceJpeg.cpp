/*
 * Compresses raw rows into a JPEG held in memory by driving libjpeg directly. The order of calls
 * matters: the defaults depend on the input colour space, the overrides must follow the defaults,
 * and the profile goes between the start and the first row.
 */
#include "support/ReferenceJpeg.h"

#include <cstdlib>

std::vector<std::uint8_t> EncodeReference(const ReferenceJpeg& picture, const std::vector<std::uint8_t>& iccProfile)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    // libjpeg allocates this buffer and may replace it as it grows, so output and outputSize are
    // final only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &output, &outputSize);
    info.image_width = picture.width;
    info.image_height = picture.height;
    info.input_components = picture.components;
    info.in_color_space = picture.inputSpace;
    jpeg_set_defaults(&info);
    if (picture.inks == InkStorage::AdobeYcck)
        jpeg_set_colorspace(&info, JCS_YCCK);
    // libjpeg marks every CMYK file as Adobe's; plain CMYK has no marker.
    info.write_Adobe_marker = picture.inks == InkStorage::AdobeCmyk || picture.inks == InkStorage::AdobeYcck;
    jpeg_set_quality(&info, 100, TRUE);
    // The YCbCr defaults subsample chroma; factors of 1 keep one sample per pixel in each
    // component.
    for (int c = 0; c < info.num_components; ++c)
        info.comp_info[c].h_samp_factor = info.comp_info[c].v_samp_factor = 1;
    jpeg_start_compress(&info, TRUE);
    if (!iccProfile.empty())
        jpeg_write_icc_profile(&info, iccProfile.data(), static_cast<unsigned int>(iccProfile.size()));
    // Rows are packed without padding: 5 pixels of 3 components take 15 bytes, so row 2 starts at
    // byte 30.
    const std::size_t rowBytes = std::size_t{picture.width} * static_cast<std::size_t>(picture.components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPLE*>(picture.topFirstPixels.data() + rowBytes * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> file(output, output + outputSize);
    std::free(output);
    return file;
}
