#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>

#include <chrono>
#include <coroutine>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/utils/shared_outcome.h"

class QNetworkAccessManager;

// The app's image cache: fetched bytes are kept on disk under their address, decoded pictures in memory
// under their address and decode size. Only http and https addresses are fetched; any other scheme fails.
class ImageCache : public QObject {
    Q_OBJECT
public:
    static ImageCache &instance();

    // Decodes at `decodeSize`: a side of 0 or less follows the picture's aspect ratio from the other; both
    // unset gives the picture's own size. The picture is never enlarged. Throws std::runtime_error when the
    // address is not http(s), the fetch fails or the bytes do not decode.
    QCoro::Task<QImage> load(QString url, QSize decodeSize = {});
    // Forgets the address in memory and on disk; completes normally when it was not cached.
    QCoro::Task<void> evict(QString url);
    // Whether the address's bytes are on disk, and the file that holds them.
    bool containsOnDisk(const QString &url) const;
    QString fileFor(const QString &url) const;

    // Drops every decoded picture (the disk stays).
    void clearMemory();
    // Drops memory and disk.
    void clearAll();

    // Disk policy: bytes older than this are fetched again; beyond this many files the least recently
    // stored ones go. Tests shrink them.
    static inline std::chrono::hours stalePeriod{24 * 30};
    static inline int maxDiskFiles = 1000;

    // Where the bytes go; defaults to "image_cache" in the user's cache folder.
    QString diskFolder() const { return m_folder; }
    void setDiskFolder(const QString &folder);

    // Decodes `bytes` at `decodeSize` (same rules as load) into an upright picture; a null image when they
    // do not decode. Safe off the UI thread.
    static QImage decode(const QByteArray &bytes, QSize decodeSize);

signals:
    // A fetch from the network started (tests count these).
    void fetchStarted(const QString &url);
    // A fetch ended (successfully or not); views waiting for the same address look again.
    void fetchFinished(const QString &url);

private:
    ImageCache();
    void trimDisk();
    QCoro::Task<QByteArray> bytesFor(QString url);
    static QString memoryKey(const QString &url, QSize size);

    QNetworkAccessManager *m_network = nullptr;
    QCache<QString, QImage> m_memory;
    QHash<QString, QStringList> m_keysByUrl;
    QString m_folder;
    // Addresses being fetched: a second view of the same address waits for the first fetch to end.
    QHash<QString, SharedOutcome<void>> m_inFlight;
};
