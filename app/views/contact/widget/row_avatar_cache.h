#pragma once

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

class QPainter;
class QRect;

// The avatars of painted list rows: pictures fetched through the app's image cache once per address and
// kept for the list's lifetime (a group's until its picture is replaced, GroupAvatarChanges); rows paint the
// default face until theirs arrives (or when it fails).
class RowAvatarCache : public QObject {
    Q_OBJECT
public:
    explicit RowAvatarCache(int decodeSide, QObject *parent = nullptr);
    // Pictures decoded at `decodeSize` (a side of 0 follows the picture's aspect ratio from the other).
    explicit RowAvatarCache(QSize decodeSize, QObject *parent = nullptr);

    // The picture of `url` when it has arrived; a null image otherwise. The first ask queues a fetch, which
    // starts from the event loop: a paint never waits on setting up a request.
    QImage picture(const QString &url);
    // The fetch of `url` has ended without a picture (rows that show an error in its place ask this).
    bool failed(const QString &url) const;

    // Keeps what the fetch of `url` brought (a null image: it failed). The pictures kept are bounded in bytes
    // (kMaxBytes): past it the longest kept go, and a row that shows one again fetches it again (from the
    // image cache), so a room whose peers name ever new pictures cannot grow the list without end.
    void keep(const QString &url, const QImage &image);
    static constexpr qsizetype kMaxBytes = 48 * 1024 * 1024;
    qsizetype keptBytes() const { return m_bytes; }

    // A user's avatar by id (default face for an empty id), and a group's by id, covering `box`.
    void paintUser(QPainter &painter, const QRect &box, const QString &uid);
    void paintGroup(QPainter &painter, const QRect &box, const QString &groupId);

signals:
    void loaded();

private:
    void startQueued();

    QSize m_size;
    QHash<QString, QImage> m_pictures;
    QStringList m_kept; // m_pictures' keys, first kept first
    qsizetype m_bytes = 0;
    QSet<QString> m_requested;
    QStringList m_queued; // asked for, fetch not started yet
};
