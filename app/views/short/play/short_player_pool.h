#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <map>
#include <memory>

#include "app/utils/shared_outcome.h"
#include "app/views/short/entity/short_episode_detail_entity.h"

class VideoPlayer;

// The players of one episode pager, keyed by episode: at most kLimit after each insertion, the least
// recently used leaving first. The pool owns every player from its insertion to its release; pages only
// borrow them (and must hold them by QPointer). Insertion, touching and removal of a key each happen in one
// step, so the page changes that interleave with creations and releases keep it consistent: a key is never
// released twice at once, and a creation for a key already being created joins that one, so one key never
// has two players.
class ShortPlayerPool : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 3;

    explicit ShortPlayerPool(QObject *parent = nullptr);
    ~ShortPlayerPool() override;

    // The decimal text of the episode's id, "null" without one.
    static QString keyOf(const ShortEpisodeDetailEntity &episode);

    // The pooled player of the episode (touched), or a new one for its video address, initialised, looping
    // and inserted. None when it cannot be created or initialised (a debug line says why).
    QCoro::Task<VideoPlayer *> getOrCreate(ShortEpisodeDetailEntity episode);
    // Moves the key to the most recent end of the use order.
    void touch(const QString &key);
    // Takes the key out of the pool and the use order at once, then releases its player; nothing while the
    // key is being released already.
    QCoro::Task<void> remove(QString key);
    VideoPlayer *get(const QString &key) const;

    // Releases every player, one after another, and refuses later insertions (a creation that ends after
    // this releases its player at once).
    QCoro::Task<void> releaseAll();
    // releaseAll, then deletes the pool; for a page that goes before its players are released.
    static QCoro::Task<void> closeAndDelete(ShortPlayerPool *pool);

    QStringList keys() const;
    // Least recently used first.
    const QStringList &useOrder() const { return m_order; }
    QList<VideoPlayer *> players() const;
    int size() const { return int(m_pool.size()); }
    bool isClosed() const { return m_closed; }
    // The most players held at once after an insertion's trim (benchmarks).
    int peakSize() const { return m_peak; }

signals:
    // A new player joined under `key`.
    void inserted(const QString &key);

private:
    void enforceLimit();

    std::map<QString, std::unique_ptr<VideoPlayer>> m_pool;
    QStringList m_order;
    QSet<QString> m_releasing;
    QHash<QString, SharedOutcome<void>> m_creating;
    bool m_closed = false;
    int m_peak = 0;
};
