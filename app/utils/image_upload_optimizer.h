#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

// Re-encodes a picture before upload: upright, no longer than `maxLongSide` on its long side, transparent
// parts over white, as a baseline JPEG. The work runs off the UI thread on a copy of the bytes.
class ImageUploadOptimizer {
public:
    // The file to upload: a new JPEG in "optimized_image_upload" under the temporary folder, or `path`
    // itself when there is no such file, it is a GIF, it needs no re-encoding, the result would not be
    // smaller, or anything fails. Never throws.
    static QCoro::Task<QString> optimize(QString path, int maxLongSide = 2048, int quality = 85);

    // Inputs under this size that need no downscaling stay as they are.
    static constexpr qint64 kReencodeThresholdBytes = 1048576;

    // The background job: the new JPEG bytes, or none when the bytes do not decode or need no work.
    static std::optional<QByteArray> _optimizeImageBytes(const QByteArray &bytes, int maxLongSide,
                                                         int quality);

    // Called on the background job's thread before it works (tests observe where the work runs).
    static inline std::function<void()> onBackgroundJob;

    // The folder the new files go to.
    static QString outputFolder();
};
