/*
 * Compresses an image into a memory buffer with libjpeg, row by row. Errors inside the library
 * jump back into encode, which releases what it holds and answers nullopt.
 */
#include "app/utils/baseline_jpeg_encoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

// base must stay the first member: onError casts libjpeg's pointer to it back to the whole struct.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

// libjpeg's default handler ends the process; return to the encoder instead.
[[noreturn]] void onError(j_common_ptr info)
{
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    std::longjmp(manager->jump, 1);
}

void onMessage(j_common_ptr) {}

} // namespace

std::optional<QByteArray> BaselineJpegEncoder::encode(const QImage &image, int quality)
{
    if (image.isNull())
        return std::nullopt;
    // Gives three bytes per pixel in R, G, B order, as the input settings below declare.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);

    // Everything the jump may skip over lives here, before setjmp, and has no destructor to miss.
    jpeg_compress_struct info;
    ErrorManager errors;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = onError;
    errors.base.output_message = onMessage;
    // setjmp gives 0 when first called and 1 when onError jumps back here. It has to come before
    // the first libjpeg call that can fail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return std::nullopt;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(rgb.width());
    info.image_height = JDIMENSION(rgb.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, qBound(1, quality, 100), TRUE);
    // jpeg_set_defaults halves the colour resolution both ways, so this has to follow it. Factors
    // of 1 keep every component at full size.
    for (int c = 0; c < info.num_components; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    info.optimize_coding = FALSE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Fetched row by row because QImage pads rows to 4 bytes: a width of 5 uses 15 bytes of
        // 16.
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    jpeg_destroy_compress(&info);
    // jpeg_mem_dest allocates the buffer with malloc and leaves it to the caller, so destroying
    // the compressor does not free it.
    std::free(buffer);
    return out;
}
