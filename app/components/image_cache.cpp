/*
 * Loads pictures by address through three stages: decoded images in memory, raw bytes on disk,
 * then the network. load() checks the address and the memory, gets the bytes from bytesFor() and
 * decodes them on a worker thread before storing the result. bytesFor() lets one fetch per address
 * run at a time; other callers wait on its shared outcome and then read the disk. The default
 * store and the named stores run the same code and differ in folder, file limit and request
 * headers.
 */
#include "app/components/image_cache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroNetworkReply>

#include <map>
#include <memory>
#include <stdexcept>

#include "app/http/td_dio_instance.h"
#include "app/utils/future_awaiter.h"
#include "engine/process_state.h"

namespace {
// Decoded pictures kept in memory, in bytes (QCache counts cost).
constexpr qsizetype kMemoryBudgetBytes = 64 * 1024 * 1024;
} // namespace

QString ImageCache::defaultFolder(const QString &key)
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QLatin1Char('/') +
           (key.isEmpty() ? QStringLiteral("image_cache") : key);
}

ImageCache &ImageCache::instance()
{
    // The default store is never deleted, so references to it hold until the process ends. The
    // limit of -1 makes it follow maxDiskFiles.
    static ImageCache *cache = new ImageCache(QString(), -1, {});
    // Empty memory, the default folder and disk policy; fetches in flight finish on their own. Under
    // QStandardPaths' test mode the default folder belongs to the test run and starts empty.
    static const bool reset = process_state::registerReset("ImageCache", [] {
        cache->clearMemory();
        cache->m_folder = defaultFolder(QString());
        if (QStandardPaths::isTestModeEnabled())
            QDir(cache->m_folder).removeRecursively();
        stalePeriod = std::chrono::hours(24 * 30);
        maxDiskFiles = 1000;
    });
    (void)reset;
    return *cache;
}

namespace {

struct ImageCacheNamedStore {
    std::unique_ptr<ImageCache> cache;
    // The limit from first use, kept apart because setDiskLimit() may change the store's own value
    // before a reset.
    int diskLimit = 0;
};

// The stores go with the process's other statics, so nothing of them is left allocated at exit.
std::map<QString, ImageCacheNamedStore> &imageCacheNamedStores()
{
    static std::map<QString, ImageCacheNamedStore> stores;
    return stores;
}

// The key becomes a folder name, so path separators and the dot names are refused: "tiles-1"
// passes, "a/b" and ".." do not.
bool imageCacheKeyIsPlainName(const QString &key)
{
    if (key.isEmpty() || key.size() > 100 || key == QLatin1String(".") || key == QLatin1String(".."))
        return false;
    for (const QChar c : key) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
                           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') ||
                           c == QLatin1Char('_') || c == QLatin1Char('.');
        if (!plain)
            return false;
    }
    // The default store's folder is not anybody's named store.
    return key != QLatin1String("image_cache");
}

} // namespace

ImageCache &ImageCache::store(const QString &key, int diskLimit, const Headers &headers)
{
    if (!imageCacheKeyIsPlainName(key))
        throw std::invalid_argument("image store names are plain file names");
    // Named stores live as long as the process, like the default one: each starts again from its
    // first-use state (empty memory, its own folder, its limit), and under test mode from an empty folder.
    static const bool reset = process_state::registerReset("ImageCache named stores", [] {
        for (auto &[name, named] : imageCacheNamedStores()) {
            ImageCache *cache = named.cache.get();
            cache->clearMemory();
            cache->m_folder = defaultFolder(name);
            cache->m_diskLimit = named.diskLimit;
            if (QStandardPaths::isTestModeEnabled())
                QDir(cache->m_folder).removeRecursively();
        }
    });
    (void)reset;
    auto it = imageCacheNamedStores().find(key);
    if (it == imageCacheNamedStores().end()) {
        // At least one file is allowed. A negative limit would otherwise mean "follow
        // maxDiskFiles", which is reserved for the default store.
        const int limit = qMax(1, diskLimit);
        it = imageCacheNamedStores()
                 .emplace(key,
                          ImageCacheNamedStore{
                              std::unique_ptr<ImageCache>(new ImageCache(key, limit, headers)), limit})
                 .first;
    }
    return *it->second.cache;
}

ImageCache::ImageCache(QString key, int diskLimit, Headers headers)
    : m_key(std::move(key)), m_diskLimit(diskLimit), m_headers(std::move(headers))
{
    m_network = &TDDioInstance::instance();
    // Costs are counted in KiB, so the budget is 65536 units; the insert in load() must use the
    // same unit.
    m_memory.setMaxCost(kMemoryBudgetBytes / 1024);
    m_folder = defaultFolder(m_key);
}

void ImageCache::setDiskFolder(const QString &folder)
{
    m_folder = folder;
}

QString ImageCache::fileFor(const QString &url) const
{
    // The hash turns an address of any length and characters into a 64-character file name. Decode
    // sizes play no part, so all sizes of a picture share one file.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return m_folder + QLatin1Char('/') + QString::fromLatin1(hash);
}

// Each decode size has its own entry: a 100 × 50 request is stored under "100x50 " followed by the
// address.
QString ImageCache::memoryKey(const QString &url, QSize size)
{
    return QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height()) +
           QLatin1Char(' ') + url;
}

bool ImageCache::containsOnDisk(const QString &url) const
{
    // Age is not checked, so a file past stalePeriod still counts until bytesFor() removes it.
    return QFile::exists(fileFor(url));
}

QImage ImageCache::decode(const QByteArray &bytes, QSize decodeSize)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QSize natural = reader.size();
    // A quarter turn swaps the sides, so the size is compared as the viewer sees the picture, like
    // decodeSize.
    if (natural.isValid() && (reader.transformation() & QImageIOHandler::TransformationRotate90))
        natural.transpose();
    if (natural.isValid() && (decodeSize.width() > 0 || decodeSize.height() > 0)) {
        QSize target = natural;
        // The target covers the requested box rather than fitting in it: 4000 × 2000 asked at 200
        // × 200 becomes 400 × 200. With only a width of 200 it becomes 200 × 100.
        if (decodeSize.width() > 0 && decodeSize.height() > 0)
            target = natural.scaled(decodeSize, Qt::KeepAspectRatioByExpanding);
        else if (decodeSize.width() > 0)
            target = QSize(decodeSize.width(),
                           qMax(1, qRound(double(natural.height()) * decodeSize.width() / natural.width())));
        else
            target = QSize(qMax(1, qRound(double(natural.width()) * decodeSize.height() / natural.height())),
                           decodeSize.height());
        // Pictures are only ever scaled down. If the format gives no size in advance, this block
        // is skipped and the picture is read at full size.
        if (target.width() < natural.width()) {
            // The reader scales before the orientation is applied.
            if (reader.transformation() & QImageIOHandler::TransformationRotate90)
                target.transpose();
            reader.setScaledSize(target);
        }
    }
    QImage image;
    if (!reader.read(&image))
        return QImage();
    return image;
}

// Takes the address by value because the coroutine still needs it after suspending, when a
// caller's reference might be gone.
QCoro::Task<QByteArray> ImageCache::bytesFor(QString url)
{
    const QString path = fileFor(url);
    const auto readDisk = [&path](QByteArray &out) {
        const QFileInfo info(path);
        if (!info.exists())
            return false;
        // Age counts from when the file was stored; reading it does not renew it.
        if (info.lastModified().msecsTo(QDateTime::currentDateTime()) >
            std::chrono::duration_cast<std::chrono::milliseconds>(stalePeriod).count()) {
            QFile::remove(path);
            return false;
        }
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        out = file.readAll();
        return true;
    };
    QByteArray bytes;
    if (readDisk(bytes))
        co_return bytes;
    // A loop, since after a failed fetch the first waiter to resume starts a new one, and the
    // others must then wait for that.
    while (m_inFlight.contains(url)) {
        const SharedOutcome<void> fetch = m_inFlight.value(url);
        co_await fetch;
    }
    // The fetch this call waited for may have stored the bytes; if it failed, try once more ourselves.
    if (readDisk(bytes))
        co_return bytes;

    SharedOutcome<void> fetch;
    // Nothing suspends between the loop's last check and this insert, so two callers cannot both
    // start a fetch for one address.
    m_inFlight.insert(url, fetch);
    QNetworkRequest request{QUrl(url)};
    // Redirects are followed, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    for (const auto &[name, value] : m_headers)
        request.setRawHeader(name, value);
    emit fetchStarted(url);
    QNetworkReply *reply = m_network->get(request);
    auto collecting = bounded_download::collect(reply, downloadLimits);
    bounded_download::Outcome outcome = co_await std::move(collecting);
    reply->deleteLater();
    const bool ok = !outcome.refusal;
    if (ok) {
        bytes = std::move(outcome.bytes);
        if (QDir().mkpath(m_folder)) {
            // QSaveFile replaces the target only on commit, so an interrupted write leaves no
            // partial picture. A failed save is not an error for this caller, who still gets the
            // bytes; waiters find nothing on disk and fetch for themselves.
            QSaveFile file(path);
            if (file.open(QIODevice::WriteOnly)) {
                file.write(bytes);
                if (file.commit())
                    trimDisk();
            }
        }
    }
    // The entry goes before the outcome completes, so resumed waiters do not find the finished
    // fetch again. Both steps also run on failure, ahead of the throw, or waiters would never
    // resume.
    m_inFlight.remove(url);
    // Waiters resume from the event loop, not from inside this fetch.
    fetch.complete();
    emit fetchFinished(url);
    if (!ok)
        throw std::runtime_error("image fetch failed");
    co_return bytes;
}

void ImageCache::trimDisk()
{
    QDir dir(m_folder);
    const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time); // newest first
    // With a limit of 1000 and 1003 files, the entries at 1000 to 1002, the oldest three, are
    // removed.
    for (qsizetype i = diskLimit(); i < files.size(); ++i)
        QFile::remove(files.at(i).absoluteFilePath());
}

QImage ImageCache::memoryImage(const QString &url, QSize decodeSize)
{
    // A lookup also marks the entry as recently used, so pictures still being painted are dropped
    // last.
    const QImage *hit = m_memory.object(memoryKey(url, decodeSize));
    return hit ? *hit : QImage();
}

QCoro::Task<QImage> ImageCache::load(QString url, QSize decodeSize)
{
    const QUrl parsed(url);
    const QString scheme = parsed.scheme().toLower();
    // Checked before any cache is consulted, so other schemes fail the same way every time.
    if (!parsed.isValid() || parsed.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        throw std::runtime_error("not a network image address");

    const QString key = memoryKey(url, decodeSize);
    if (QImage *hit = m_memory.object(key)) {
        // co_return of a non-const lvalue moves from it in QCoro; hand out a copy so the cached
        // picture stays whole.
        QImage copy = *hit;
        co_return copy;
    }

    const QByteArray bytes = co_await bytesFor(url);
    FutureAwaiter<QImage> decoding(
        QtConcurrent::run([bytes, decodeSize] { return decode(bytes, decodeSize); }));
    const QImage image = co_await decoding;
    if (image.isNull()) {
        // Undecodable bytes would otherwise be served again from disk on every later show.
        QFile::remove(fileFor(url));
        throw std::runtime_error("image does not decode");
    }
    // The cache owns the new object and may drop it at once if it exceeds the budget, so the local
    // image is what gets returned. A 4,000,000-byte picture costs 3906; tiny ones cost at least 1.
    m_memory.insert(key, new QImage(image), qMax<qsizetype>(1, image.sizeInBytes() / 1024));
    // Records every size stored for the address so that evict() can find them. Keys may remain
    // after the cache has dropped their pictures, and removing such a key does nothing.
    QStringList &keys = m_keysByUrl[url];
    if (!keys.contains(key))
        keys << key;
    co_return image;
}

QCoro::Task<void> ImageCache::evict(QString url)
{
    for (const QString &key : m_keysByUrl.take(url))
        m_memory.remove(key);
    QFile::remove(fileFor(url));
    co_return;
}

void ImageCache::clearMemory()
{
    m_memory.clear();
    // The index is cleared with the pictures it refers to.
    m_keysByUrl.clear();
}

void ImageCache::clearAll()
{
    clearMemory();
    // The folder itself goes too; bytesFor() creates it again before the next save.
    QDir(m_folder).removeRecursively();
}
