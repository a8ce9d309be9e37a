/*
 * Turns an address into a local file path, downloading at most once per address at a time.
 * getSingleFile checks the address, then looks on disk, then joins a running fetch or starts
 * download, which streams into a part file, renames it and calls trim. m_fetching is keyed by
 * address and is emptied by download itself; m_used is keyed by file path and gives trim its order
 * of eviction.
 */
#include "app/utils/media_file_cache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

#include "app/utils/bounded_download.h"
#include "engine/process_state.h"

MediaFileCache &MediaFileCache::instance()
{
    static MediaFileCache *cache = new MediaFileCache();
    // Fetches in flight finish on their own; the folder and limits go back to their defaults.
    static const bool reset = process_state::registerReset("MediaFileCache", [] {
        cache->m_folder.clear();
        cache->m_used.clear();
        maxFiles = 20;
        maxBytes = 512LL * 1024 * 1024;
        stallTimeout = std::chrono::milliseconds(30000);
        totalTime = std::chrono::minutes(10);
    });
    (void)reset;
    return *cache;
}

MediaFileCache::MediaFileCache() = default;

QString MediaFileCache::folder() const
{
    // An empty m_folder stands for the default, so setFolder with an empty string goes back to it.
    if (!m_folder.isEmpty())
        return m_folder;
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) +
           QStringLiteral("/media_file_cache");
}

void MediaFileCache::setFolder(const QString &folder)
{
    m_folder = folder;
}

QString MediaFileCache::fileFor(const QString &url) const
{
    // The hex digest holds no dot, and trim relies on that to tell finished files from part files.
    const QByteArray hash = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(folder()).filePath(QString::fromLatin1(hash));
}

QString MediaFileCache::cachedFile(const QString &url)
{
    const QString path = fileFor(url);
    // ReadWrite keeps the contents, where WriteOnly alone would truncate them; setFileTime needs
    // an open file. If opening fails, only the new time is lost and the path is still returned.
    QFile file(path);
    if (!file.exists())
        return QString();
    // The file's time is its last use, so the order survives the process.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    // The counter is raised first, so a used file has at least 1 and the 0 that trim reads for an
    // unknown path means not used in this process.
    m_used[path] = ++m_useCount;
    return path;
}

QNetworkAccessManager *MediaFileCache::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return m_network;
}

// The address is taken by value because the coroutine still needs it after it has been suspended.
QCoro::Task<QString> MediaFileCache::getSingleFile(QString url)
{
    const QUrl address(url);
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        address.host().isEmpty())
        throw std::runtime_error("only http and https addresses are fetched: " + url.toStdString());
    if (const QString stored = cachedFile(url); !stored.isEmpty())
        co_return stored;
    auto it = m_fetching.find(url);
    if (it == m_fetching.end()) {
        ++m_fetches;
        // A download that ends at once has already run its removal from m_fetching, so inserting
        // it afterwards would leave an entry that nothing takes out.
        const auto started = SharedOutcome<QString>::run([this, url] { return download(url); });
        // A fetch that failed before it sent anything is over already: nobody may join it later.
        if (started.isSettled()) {
            QString path = co_await started;
            co_return path;
        }
        it = m_fetching.insert(url, started);
    }
    // Copied out of the hash, because the download removes its entry while this coroutine waits
    // and the iterator would then dangle.
    const SharedOutcome<QString> fetching = it.value();
    QString path = co_await fetching;
    co_return path;
}

QCoro::Task<QString> MediaFileCache::download(QString url)
{
    // Whatever happens below, the address is free for the next fetch once this one is over.
    struct Done {
        // Declared before the part file and so destroyed after it: when a step below throws, the
        // temporary file is gone before the address is freed.
        MediaFileCache *cache;
        QString url;
        ~Done() { cache->m_fetching.remove(url); }
    } done{this, url};

    const QString target = fileFor(url);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw std::runtime_error("cannot make the media cache folder");
    // The part file sits beside its target, so the rename stays within one folder. QTemporaryFile
    // deletes itself when destroyed, which cleans up after each throw below.
    auto part = std::make_unique<QTemporaryFile>(target + QStringLiteral(".part-XXXXXX"));
    if (!part->open())
        throw std::runtime_error("cannot write into the media cache folder");

    QNetworkRequest request{QUrl(url)};
    // Redirects may go from http to https but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(int(stallTimeout.count()));
    QNetworkReply *reply = network()->get(request);
    // The coroutine may resume from inside one of the reply's own signals, where deleting it
    // directly is not allowed, hence deleteLater.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(
        reply, [](QNetworkReply *r) { r->deleteLater(); });
    QTemporaryFile *file = part.get();
    // The one download rule, the body streamed to the part file.
    auto streaming = bounded_download::stream(reply, bounded_download::Limits{maxBytes, totalTime},
                                              [file](const QByteArray &chunk) {
                                                  // A short write, as on a full disk, is reported to
                                                  // the streamer as false.
                                                  return file->write(chunk) == chunk.size();
                                              });
    const bounded_download::Outcome outcome = co_await std::move(streaming);
    if (outcome.refusal) {
        switch (*outcome.refusal) {
        case bounded_download::Refusal::tooLarge:
            throw std::runtime_error("the file is larger than the media cache");
        case bounded_download::Refusal::timedOut:
            throw std::runtime_error("the fetch took too long");
        case bounded_download::Refusal::status:
            throw std::runtime_error("HTTP status " + std::to_string(outcome.status));
        case bounded_download::Refusal::incomplete:
            throw std::runtime_error("the file ended short of its declared length");
        case bounded_download::Refusal::failed:
            throw std::runtime_error("the fetch failed");
        }
    }
    // Writes are buffered, so a write error may show only here; it is checked before the old file
    // is removed.
    if (!file->flush())
        throw std::runtime_error("cannot write into the media cache folder");
    // The rename does not overwrite, so a file already under the final name has to go first.
    QFile::remove(target);
    if (!file->rename(target))
        throw std::runtime_error("cannot store the fetched file");
    // Auto-removal follows the file to its new name; left on, the reset below would delete the
    // finished file.
    file->setAutoRemove(false);
    part.reset();
    m_used[target] = ++m_useCount;
    trim(target);
    co_return target;
}

void MediaFileCache::trim(const QString &keep)
{
    QDir dir(folder());
    QFileInfoList files;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        // Only whole files count; fetches in flight are not the cache's to remove.
        if (!info.fileName().contains(QLatin1Char('.')))
            files << info;
    }
    // Files used by this process in the order of use, after those left by earlier runs (by their times).
    std::sort(files.begin(), files.end(), [this](const QFileInfo &a, const QFileInfo &b) {
        const quint64 usedA = m_used.value(a.absoluteFilePath()), usedB = m_used.value(b.absoluteFilePath());
        if (usedA != usedB)
            return usedA < usedB;
        return a.lastModified() < b.lastModified();
    });
    qint64 total = 0;
    for (const QFileInfo &info : files)
        total += info.size();
    int count = int(files.size());
    for (const QFileInfo &info : files) {
        // Both limits must hold before the loop stops: with maxFiles at 20, 21 small files cost
        // one removal, but more go if the bytes are still over.
        if (count <= maxFiles && total <= maxBytes)
            break;
        if (info.absoluteFilePath() == QFileInfo(keep).absoluteFilePath())
            continue;
        // A file that cannot be removed still counts, so the loop goes on to the next oldest
        // instead.
        if (QFile::remove(info.absoluteFilePath())) {
            m_used.remove(info.absoluteFilePath());
            --count;
            total -= info.size();
        }
    }
}
