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
#include <optional>

#include "app/utils/shared_outcome.h"
#include "app/views/short/entity/short_episode_detail_entity.h"

class VideoPlayer;

// The players of one episode pager, keyed by episode: at most kLimit after each insertion, the least
// recently used leaving first. The pool owns every player from its insertion to its release; pages only
// borrow them (and must hold them by QPointer). Insertion, touching and removal of a key each happen in one
// step, so the page changes that interleave with creations and releases keep it consistent: a key is never
// released twice at once, and a creation for a key already being created joins that one, so one key never
// has two players.
//
// The pager names the keys it wants (setWindow): the pooled players of other keys are released, creations
// for them still opening are cancelled at once (their player released, nothing inserted), and no creation
// for them starts. With a window of at most kLimit keys, the players in the pool and those still opening
// are never more than kLimit together, and a late creation never pushes out a player the window holds.
class ShortPlayerPool : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimit = 3;

    explicit ShortPlayerPool(QObject *parent = nullptr);
    ~ShortPlayerPool() override;

    // The decimal text of the episode's id, "null" without one.
    static QString keyOf(const ShortEpisodeDetailEntity &episode);

    // The pooled player of the episode (touched), or a new one for its video address, initialised, looping
    // and inserted. None when it cannot be created or initialised (a debug line says why), when the key is
    // outside the window, or when the creation was cancelled meanwhile.
    QCoro::Task<VideoPlayer *> getOrCreate(ShortEpisodeDetailEntity episode);
    // From now on only these keys may hold or get players: every other pooled key is removed and every
    // other creation under way is cancelled, both before this returns.
    void setWindow(const QSet<QString> &keys);
    // Whether the key's last creation failed (not cancelled): the episode cannot be played. A later
    // successful creation, or the key leaving the window, clears it.
    bool hasFailed(const QString &key) const { return m_failed.contains(key); }
    // Players opening now, not yet in the pool.
    int openingCount() const { return int(m_opening.size()); }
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
    // The player of `key` left the pool (its release follows at once).
    void removed(const QString &key);
    // The creation for `key` failed: the episode has no player.
    void creationFailed(const QString &key);

private:
    void enforceLimit();
    bool wanted(const QString &key) const { return !m_window || m_window->contains(key); }
    // Releases a player still opening; its creation then inserts nothing.
    void cancelOpening(const QString &key);

    std::map<QString, std::unique_ptr<VideoPlayer>> m_pool;
    QStringList m_order;
    QSet<QString> m_releasing;
    // A creation under way: its player (owned by the creation) and what its joiners wait for.
    struct Opening {
        quint64 id = 0;
        VideoPlayer *player = nullptr;
        SharedOutcome<void> done;
    };
    QHash<QString, Opening> m_opening;
    QSet<quint64> m_cancelled;
    quint64 m_nextOpening = 1;
    QSet<QString> m_failed;
    std::optional<QSet<QString>> m_window;
    bool m_closed = false;
    int m_peak = 0;
};
