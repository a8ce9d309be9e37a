#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Baseline (sequential) JPEG with every colour component at full resolution (4:4:4). Safe off the UI
// thread; encodes the image as opaque RGB (alpha is dropped, so flatten it first).
class BaselineJpegEncoder {
public:
    // None when the image is null or the encoder fails.
    static std::optional<QByteArray> encode(const QImage &image, int quality);
};
