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
    for (SharedOutcome<void> &creation : m_creating)
        creation.complete();
}

QString ShortPlayerPool::keyOf(const ShortEpisodeDetailEntity &episode)
{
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
    QPointer<ShortPlayerPool> self(this);
    if (m_creating.contains(key)) {
        const SharedOutcome<void> joined = m_creating.value(key);
        co_await joined;
        if (!self)
            co_return nullptr;
        VideoPlayer *made = get(key);
        if (made)
            touch(key);
        co_return made;
    }
    SharedOutcome<void> creation;
    m_creating.insert(key, creation);
    std::unique_ptr<VideoPlayer> player;
    QString error;
    try {
        const QString address = episode.fileUrls.value_or(QString());
        player = VideoPlayer::create(QUrl(address));
        if (!player)
            throw std::runtime_error("no video player for " + address.toStdString());
        auto initializing = player->initialize();
        co_await std::move(initializing);
        player->setLooping(true);
    } catch (const std::exception &e) {
        error = QString::fromStdString(e.what());
    }
    if (!self) {
        creation.complete();
        co_return nullptr;
    }
    m_creating.remove(key);
    VideoPlayer *made = nullptr;
    if (!error.isEmpty()) {
        qDebug().noquote() << QStringLiteral("Error initializing controller: ") + error;
    } else if (m_closed) {
        auto releasing = player->release();
        co_await std::move(releasing);
    } else {
        made = player.get();
        m_pool[key] = std::move(player);
        touch(key);
        enforceLimit();
        m_peak = std::max(m_peak, size());
        emit inserted(key);
    }
    creation.complete();
    co_return made;
}

void ShortPlayerPool::enforceLimit()
{
    // Each removal takes its key out before it waits for the release, so the loop ends.
    while (size() > kLimit && !m_order.isEmpty())
        startDetached(remove(m_order.first()), "ShortPlayerPool: trim");
}

QCoro::Task<void> ShortPlayerPool::remove(QString key)
{
    if (m_releasing.contains(key))
        co_return;
    m_releasing.insert(key);
    QPointer<ShortPlayerPool> self(this);
    std::unique_ptr<VideoPlayer> player;
    if (auto it = m_pool.find(key); it != m_pool.end()) {
        player = std::move(it->second);
        m_pool.erase(it);
    }
    // The order holds exactly the pool's keys.
    m_order.removeAll(key);
    if (player) {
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
    m_closed = true;
    QPointer<ShortPlayerPool> self(this);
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
    if (guard)
        guard->deleteLater();
}
