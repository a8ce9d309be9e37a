#pragma once

#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QString>

#include <chrono>
#include <coroutine>
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/utils/bounded_download.h"
#include "app/utils/shared_outcome.h"

class QNetworkAccessManager;

// The app's image cache: fetched bytes are kept on disk under their address, decoded pictures in memory
// under their address and decode size. Only http and https addresses are fetched; any other scheme fails.
// instance() is the store of ordinary pictures; a view with needs of its own (map tiles) takes a named
// store with its own folder, file limit and request headers.
class ImageCache : public QObject {
    Q_OBJECT
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;

    static ImageCache &instance();

    // The store named `key`, made on first use with `diskLimit` files at most and `headers` on every
    // request; later calls answer the same store and ignore their arguments. Its folder is `key` in the
    // user's cache folder. The key must be a plain file name (letters, digits, '-', '_', '.'); throws
    // std::invalid_argument otherwise, so no caller can steer a store outside the cache folder.
    static ImageCache &store(const QString &key, int diskLimit, const Headers &headers = {});
    // "" for the default store.
    QString storeKey() const { return m_key; }
    Headers requestHeaders() const { return m_headers; }
    // The most files kept on disk (the default store follows maxDiskFiles). Tests shrink it.
    int diskLimit() const { return m_diskLimit >= 0 ? m_diskLimit : maxDiskFiles; }
    void setDiskLimit(int files) { m_diskLimit = files; }

    // The decoded picture already in memory for the address and decode size, a null image when there is
    // none. Never fetches or reads the disk, so a painter may ask it on every frame.
    QImage memoryImage(const QString &url, QSize decodeSize = {});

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

    // What one fetch may take in (bounded_download::kPictures); a fetch over it fails and keeps nothing.
    // Tests shrink it.
    static inline bounded_download::Limits downloadLimits = bounded_download::kPictures;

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
    ImageCache(QString key, int diskLimit, Headers headers);
    static QString defaultFolder(const QString &key);
    void trimDisk();
    QCoro::Task<QByteArray> bytesFor(QString url);
    static QString memoryKey(const QString &url, QSize size);

    QNetworkAccessManager *m_network = nullptr;
    QCache<QString, QImage> m_memory;
    QHash<QString, QStringList> m_keysByUrl;
    QString m_folder;
    QString m_key;
    // -1: follow maxDiskFiles.
    int m_diskLimit = -1;
    Headers m_headers;
    // Addresses being fetched: a second view of the same address waits for the first fetch to end.
    QHash<QString, SharedOutcome<void>> m_inFlight;
};
