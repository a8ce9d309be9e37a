/*
 * Owns the video players of the episodes near the current one and limits how many exist.
 * getOrCreate opens a player, lets later calls for the same key join that opening, and pools the
 * result only if it is still wanted. setWindow names the keys to keep; players outside it are
 * removed and openings outside it cancelled. Since these steps overlap across waits, the maps are
 * updated before a wait begins, and code that resumes checks them again.
 */
#include "app/views/short/play/short_player_pool.h"

#include <QDebug>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <stdexcept>

#include "app/components/video_player.h"
#include "app/utils/detached_task.h"
#include "app/utils/memory_return.h"
#include "app/views/short/entity/short_episode_detail_entity.h"

ShortPlayerPool::ShortPlayerPool(QObject *parent) : QObject(parent) {}

ShortPlayerPool::~ShortPlayerPool()
{
    // Creations still waiting end here: their joiners must not wait for ever.
    for (Opening &opening : m_opening)
        opening.done.complete();
}

QString ShortPlayerPool::keyOf(const ShortEpisodeDetailEntity &episode)
{
    // An id of 42 gives "42". Episodes without an id all share the key "null", and so one player.
    return episode.id ? QString::number(*episode.id) : QStringLiteral("null");
}

VideoPlayer *ShortPlayerPool::get(const QString &key) const
{
    const auto it = m_pool.find(key);
    return it == m_pool.end() ? nullptr : it->second.get();
}

QStringList ShortPlayerPool::keys() const
{
    QStringList out;
    for (const auto &entry : m_pool)
        out << entry.first;
    return out;
}

QList<VideoPlayer *> ShortPlayerPool::players() const
{
    QList<VideoPlayer *> out;
    for (const auto &entry : m_pool)
        out << entry.second.get();
    return out;
}

void ShortPlayerPool::touch(const QString &key)
{
    // Moves the key to the back, so the front is the one unused the longest: touching 1 in [1, 2,
    // 3] gives [2, 3, 1].
    m_order.removeAll(key);
    m_order.append(key);
}

QCoro::Task<VideoPlayer *> ShortPlayerPool::getOrCreate(ShortEpisodeDetailEntity episode)
{
    const QString key = keyOf(episode);
    if (VideoPlayer *pooled = get(key)) {
        touch(key);
        co_return pooled;
    }
    if (m_closed || !wanted(key))
        co_return nullptr;
    QPointer<ShortPlayerPool> self(this);
    if (m_opening.contains(key)) {
        // Copied out of the map, since the entry may be erased while this call waits.
        const SharedOutcome<void> joined = m_opening.value(key).done;
        co_await joined;
        if (!self)
            co_return nullptr;
        // The outcome carries no player, so the pool is asked again; null means that the opening
        // failed or was cancelled.
        VideoPlayer *made = get(key);
        if (made)
            touch(key);
        co_return made;
    }
    // Cancelling goes by this number, not by key. If opening 3 of a key is cancelled and opening 4
    // starts, 3 resumes, finds its own number and leaves the entry of 4 alone.
    const quint64 id = m_nextOpening++;
    SharedOutcome<void> creation;
    std::unique_ptr<VideoPlayer> player;
    QString error;
    try {
        const QString address = episode.fileUrls.value_or(QString());
        player = VideoPlayer::create(QUrl(address));
        if (!player)
            throw std::runtime_error("no video player for " + address.toStdString());
        // Registered before the wait, so a second call for the key finds the entry and joins it.
        // The map only borrows the pointer; the player belongs to this coroutine until it is
        // pooled.
        m_opening.insert(key, Opening{id, player.get(), creation});
        auto initializing = player->initialize();
        co_await std::move(initializing);
        player->setLooping(true);
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
    }
    if (!self)
        co_return nullptr;
    if (m_cancelled.remove(id)) {
        // Cancelled while it opened: its player is released already and its joiners were let go.
        co_return nullptr;
    }
    m_opening.remove(key);
    VideoPlayer *made = nullptr;
    if (!error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Error initializing controller: ") + error;
        m_failed.insert(key);
        emit creationFailed(key);
    } else if (m_closed || !wanted(key)) {
        auto releasing = player->release();
        co_await std::move(releasing);
    } else {
        made = player.get();
        m_pool[key] = std::move(player);
        m_failed.remove(key);
        // Placed at the back of the order before the trim, so the limit takes older players first.
        touch(key);
        enforceLimit();
        m_peak = std::max(m_peak, size());
        emit inserted(key);
    }
    // Comes after the pool is updated, because joiners that wake here look the player up there.
    creation.complete();
    co_return made;
}

void ShortPlayerPool::cancelOpening(const QString &key)
{
    const auto it = m_opening.find(key);
    if (it == m_opening.end())
        return;
    // Copied because erasing invalidates the iterator, while the id, player and outcome are still
    // needed.
    const Opening opening = *it;
    m_opening.erase(it);
    // Noted before the release starts, as that may resume the creation, which must find its number
    // here.
    m_cancelled.insert(opening.id);
    // The release fails the creation's wait; the player is gone before this returns.
    startDetached(opening.player->release(), "ShortPlayerPool: cancel an opening");
    SharedOutcome<void> done = opening.done;
    done.complete();
}

void ShortPlayerPool::setWindow(const QSet<QString> &keys)
{
    // Stored first, so that creations checking whether they are wanted already see the new window.
    m_window = keys;
    // keys() returns a copy, which the loop needs because remove takes entries out of the pool as
    // it goes.
    for (const QString &key : this->keys()) {
        if (!keys.contains(key))
            startDetached(remove(key), "ShortPlayerPool: outside the window");
    }
    const QStringList opening = m_opening.keys();
    for (const QString &key : opening) {
        if (!keys.contains(key))
            cancelOpening(key);
    }
    // A failure is remembered only while its key is in the window, so an episode that is left and
    // visited again starts without the mark.
    for (auto it = m_failed.begin(); it != m_failed.end();) {
        if (keys.contains(*it))
            ++it;
        else
            it = m_failed.erase(it);
    }
}

void ShortPlayerPool::enforceLimit()
{
    // Each removal takes its key out before it waits for the release, so the loop ends.
    while (size() > kLimit && !m_order.isEmpty())
        startDetached(remove(m_order.first()), "ShortPlayerPool: trim");
}

// Takes the key by value: the trim passes the first entry of m_order, which this method deletes,
// and the coroutine needs the key after its wait.
QCoro::Task<void> ShortPlayerPool::remove(QString key)
{
    // A second call during a release has nothing to do and must not release again.
    if (m_releasing.contains(key))
        co_return;
    m_releasing.insert(key);
    QPointer<ShortPlayerPool> self(this);
    std::unique_ptr<VideoPlayer> player;
    if (auto it = m_pool.find(key); it != m_pool.end()) {
        // Ownership moves into this coroutine, so get() stops offering the player at once, yet it
        // lives until its release has finished.
        player = std::move(it->second);
        m_pool.erase(it);
    }
    // The order holds exactly the pool's keys.
    m_order.removeAll(key);
    if (player) {
        emit removed(key);
        try {
            auto releasing = player->release();
            co_await std::move(releasing);
        } catch (const std::exception &e) {
            qDebug().noquote() << QStringLiteral("Error disposing controller: ") +
                                      QString::fromStdString(e.what());
        }
        // A player's decoders free tens of megabytes, mostly in their own threads' arenas, which the
        // allocator keeps unless asked: the pager then holds only what its live players use.
        player.reset();
        memory_return::soon();
    }
    if (self)
        m_releasing.remove(key);
}

QCoro::Task<void> ShortPlayerPool::releaseAll()
{
    // Set first, so getOrCreate opens nothing new while the players are released in turn.
    m_closed = true;
    QPointer<ShortPlayerPool> self(this);
    const QStringList opening = m_opening.keys();
    for (const QString &key : opening)
        cancelOpening(key);
    const QStringList all = keys();
    for (const QString &key : all) {
        auto removing = remove(key);
        co_await std::move(removing);
        if (!self)
            co_return;
    }
    m_pool.clear();
    m_order.clear();
}

QCoro::Task<void> ShortPlayerPool::closeAndDelete(ShortPlayerPool *pool)
{
    QPointer<ShortPlayerPool> guard(pool);
    auto releasing = pool->releaseAll();
    co_await std::move(releasing);
    // Deletion is left to the event loop, so the pool is not destroyed from inside the code that
    // resumed this coroutine.
    if (guard)
        guard->deleteLater();
}
