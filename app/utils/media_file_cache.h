#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>

#include "app/utils/shared_outcome.h"

class QNetworkAccessManager;

// Video files fetched ahead of playing them. Each lives in the cache's own folder, named by the SHA-256 of
// its address; it is streamed to a temporary file there and renamed only once complete, so a file under its
// final name is always whole. One fetch per address at a time: a second caller joins the first. At most
// maxFiles files and maxBytes bytes are kept; the least recently used go first. Only http and https, by the
// one download rule (bounded_download): a file over maxBytes, a fetch over totalTime and a body short of its
// declared length fail and leave nothing.
class MediaFileCache : public QObject {
    Q_OBJECT
public:
    static MediaFileCache &instance();

    // Tests shrink them.
    static inline int maxFiles = 20;
    static inline qint64 maxBytes = 512LL * 1024 * 1024;
    // A fetch that receives nothing for this long fails.
    static inline std::chrono::milliseconds stallTimeout{30000};
    // A whole fetch, head and body, lasts at most this long (a slow drip fails too).
    static inline std::chrono::milliseconds totalTime{std::chrono::minutes(10)};

    // "media_file_cache" in the user's cache folder unless set.
    QString folder() const;
    void setFolder(const QString &folder);

    // Where the address's file lives (whether or not it is there).
    QString fileFor(const QString &url) const;
    // The stored file of the address (and it counts as used now), empty when there is none.
    QString cachedFile(const QString &url);
    // The stored file, or the one fetched for it now. Throws std::runtime_error when the address is not
    // http(s) or the fetch fails; nothing is kept then.
    QCoro::Task<QString> getSingleFile(QString url);

    // Fetches started since the process began (tests count them).
    int fetchCount() const { return m_fetches; }
    // Addresses being fetched now.
    int fetchesInFlight() const { return int(m_fetching.size()); }

private:
    MediaFileCache();
    QCoro::Task<QString> download(QString url);
    void trim(const QString &keep);
    QNetworkAccessManager *network();

    QString m_folder;
    QHash<QString, SharedOutcome<QString>> m_fetching;
    QNetworkAccessManager *m_network = nullptr;
    int m_fetches = 0;
    // Order of use in this process, by file path.
    QHash<QString, quint64> m_used;
    quint64 m_useCount = 0;
};
