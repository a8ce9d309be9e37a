// Untrusted effect files through the movie decoder and the renderer. The first byte picks the form of the
// rest: even, the rest is the movie's protobuf and is compressed here first, so the search reaches the
// protobuf reader instead of spending itself on zlib's checksums; odd, the rest is the file as downloaded.
// A file either decodes within the caps or fails with SvgaError; nothing else may happen. Each input, decoded
// and two frames painted, stays within the limits below (with the sanitizers' overhead); they are passed to
// libFuzzer after the command line's own, so they hold whatever the caller asked for.
#include <QByteArray>
#include <QImage>
#include <QPainter>

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/components/svga/svga_movie.h"
#include "app/components/svga/svga_renderer.h"
#include "fuzz/fuzz_check.h"

namespace {

// The process's memory: the movie caps (64 MiB inflated, 128 MiB of pictures) and the path and shape
// bounds keep every input far below it.
constexpr int kMemoryLimitMb = 1024;
// One allocation.
constexpr int kMallocLimitMb = 256;
// One input, decoded and painted.
constexpr int kTimeLimitSeconds = 5;

QByteArray zlibOf(const QByteArray &bytes)
{
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()),
                  Z_BEST_SPEED) != Z_OK)
        return QByteArray();
    out.resize(qsizetype(size));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static std::vector<std::string> limits = {
        "-rss_limit_mb=" + std::to_string(kMemoryLimitMb),
        "-malloc_limit_mb=" + std::to_string(kMallocLimitMb),
        "-timeout=" + std::to_string(kTimeLimitSeconds),
    };
    static std::vector<char *> args;
    args.assign(*argv, *argv + *argc);
    for (std::string &limit : limits)
        args.push_back(limit.data());
    args.push_back(nullptr);
    *argc = int(args.size()) - 1;
    *argv = args.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const QByteArray file = data[0] % 2 == 0 ? zlibOf(rest) : rest;
    SvgaMovie movie;
    try {
        movie = SvgaMovie::decode(file);
    } catch (const SvgaError &) {
        return 0;
    }
    FUZZ_CHECK(movie.frameCount() >= 1 && movie.frameCount() <= SvgaMovie::kMaxFrames);
    FUZZ_CHECK(movie.sprites().size() <= SvgaMovie::kMaxSprites);
    FUZZ_CHECK(movie.viewBox().width() > 0 && movie.viewBox().width() <= SvgaMovie::kMaxViewBox);
    FUZZ_CHECK(movie.fps() >= 1 && movie.fps() <= 60);
    FUZZ_CHECK(movie.images().size() <= SvgaMovie::kMaxImages);
    for (const SvgaMovie::Sprite &sprite : movie.sprites()) {
        for (const SvgaMovie::Frame &frame : sprite.frames) {
            FUZZ_CHECK(frame.shapes.size() <= SvgaMovie::kMaxShapesPerFrame);
            FUZZ_CHECK(frame.pathElements <= SvgaMovie::kMaxFramePathElements);
        }
    }
    for (const QImage &image : movie.images())
        FUZZ_CHECK(image.width() <= SvgaMovie::kMaxImageSide && image.height() <= SvgaMovie::kMaxImageSide);
    // The first and the last frame, small.
    QImage canvas(48, 48, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    svga_renderer::paintFrame(painter, movie, 0, QRectF(0, 0, 48, 48));
    svga_renderer::paintFrame(painter, movie, movie.frameCount() - 1, QRectF(0, 0, 48, 48));
    return 0;
}
