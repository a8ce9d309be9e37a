/*
 * Supplies list rows with avatars without making a paint wait. A paint asks picture(), which
 * returns what is held or queues the address; startQueued() later launches one fetch per queued
 * address, and each fetch ends in keep() and the loaded signal, on which a view can repaint and
 * ask again. The requested set stops repeated paints from fetching an address twice, and it has to
 * change together with the pictures, their order and the byte count.
 */
#include "app/views/contact/widget/row_avatar_cache.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <utility>

#include "app/app_init_config.h"
#include "app/components/cached_network_image.h"
#include "app/components/http_header_net_work_image.h"
#include "app/components/image_cache.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/detached_task.h"
#include "app/utils/http_group_header_net_work_image.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/server_resource_access_help.h"

namespace {

constexpr qreal kAvatarCornerRadius = 6;

void paintAvatarCover(QPainter &painter, const QRect &box, const QImage &image)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), kAvatarCornerRadius, kAvatarCornerRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    // Fills the box and cuts the excess evenly: a 110 x 220 picture in a 55 x 55 box is drawn 55 x
    // 110, and the clip hides the 55 rows that stick out above and below.
    const QSize scaled = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    QRect target(QPoint(0, 0), scaled);
    target.moveCenter(box.center());
    painter.drawImage(target, image);
    painter.restore();
}

// The arguments are taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> fetch(QPointer<RowAvatarCache> cache, QString url, QSize size)
{
    QImage image;
    try {
        auto load = ImageCache::instance().load(url, size);
        image = co_await std::move(load);
    } catch (const std::exception &) {
        // The default face stays; this list does not ask for the address again.
    }
    // The list may have been destroyed during the wait; the QPointer is then null.
    if (!cache)
        co_return;
    // A failure is kept too, as a null image: that is what failed() looks for, and loaded is
    // emitted either way.
    cache->keep(url, image);
    emit cache->loaded();
}

} // namespace

RowAvatarCache::RowAvatarCache(int decodeSide, QObject *parent)
    : RowAvatarCache(QSize(decodeSide, decodeSide), parent)
{
}

RowAvatarCache::RowAvatarCache(QSize decodeSize, QObject *parent) : QObject(parent), m_size(decodeSize)
{
    // A group's picture was replaced (and left the image cache): its rows ask for it afresh.
    connect(&GroupAvatarChanges::instance(), &GroupAvatarChanges::changed, this,
            [this](const QString &groupId) {
                const QString url = ServerResourceAccessHelp::getGroupAvatar(groupId);
                if (!m_requested.remove(url))
                    return;
                // If the fetch has not ended there is no picture to take; the null image returned
                // counts 0 bytes, so the total stays right.
                m_bytes -= m_pictures.take(url).sizeInBytes();
                m_kept.removeOne(url);
                m_queued.removeAll(url);
                emit loaded();
            });
}

QImage RowAvatarCache::picture(const QString &url)
{
    if (url.isEmpty())
        return {};
    if (auto it = m_pictures.constFind(url); it != m_pictures.constEnd())
        return *it;
    // Covers queued, running and finished fetches alike, so an address is queued once until it is
    // evicted or its group picture changes.
    if (!m_requested.contains(url)) {
        m_requested.insert(url);
        // Only the first address of a batch posts the call; later ones join the same queue.
        if (m_queued.isEmpty())
            QMetaObject::invokeMethod(this, &RowAvatarCache::startQueued, Qt::QueuedConnection);
        m_queued.append(url);
    }
    return {};
}

bool RowAvatarCache::failed(const QString &url) const
{
    const auto it = m_pictures.constFind(url);
    return it != m_pictures.constEnd() && it->isNull();
}

void RowAvatarCache::startQueued()
{
    // The queue is emptied before any fetch starts, so an address asked for from now on posts a
    // new call.
    const QStringList urls = std::exchange(m_queued, {});
    for (const QString &url : urls)
        startDetached(fetch(QPointer<RowAvatarCache>(this), url, m_size), "RowAvatarCache.fetch");
}

void RowAvatarCache::keep(const QString &url, const QImage &image)
{
    // Takes the earlier picture out of the count and the order first, or its bytes would count
    // twice and its key would be listed twice.
    if (auto it = m_pictures.find(url); it != m_pictures.end()) {
        m_bytes -= it->sizeInBytes();
        m_kept.removeOne(url);
    }
    m_pictures.insert(url, image);
    m_kept.append(url);
    m_bytes += image.sizeInBytes();
    // Eviction follows the order of arrival, not of use, and spares the newest picture even if it
    // alone exceeds the limit. At 4 bytes a pixel a 110 x 110 picture takes 48,400 bytes, so 1,039
    // of them fit.
    while (m_bytes > kMaxBytes && m_kept.size() > 1) {
        const QString oldest = m_kept.takeFirst();
        m_bytes -= m_pictures.take(oldest).sizeInBytes();
        // Forgetting the request lets picture() queue the address again.
        m_requested.remove(oldest);
    }
}

void RowAvatarCache::paintUser(QPainter &painter, const QRect &box, const QString &uid)
{
    QImage image;
    if (!uid.trimmed().isEmpty()) {
        QString address = AppInitConfig::avatarUrl(uid);
        const UserInfoVm &vm = UserInfoVm::instance();
        // The stamp becomes part of the key, so a new stamp makes the current user's avatar a new
        // address with its own fetch.
        if (uid == vm.currentUser().uid() && vm.avatarStamp())
            address += QLatin1String("&t=") + QString::number(*vm.avatarStamp());
        image = picture(ImageCdnUrl::resolve(address));
    }
    if (image.isNull())
        HttpHeaderNetWorkImage::_buildDefaultAvatar(painter, box);
    else
        paintAvatarCover(painter, box, image);
}

void RowAvatarCache::paintGroup(QPainter &painter, const QRect &box, const QString &groupId)
{
    // The key must be exactly what getGroupAvatar() returns, since the handler for replaced group
    // pictures looks it up by that string.
    const QImage image =
        groupId.trimmed().isEmpty() ? QImage() : picture(ServerResourceAccessHelp::getGroupAvatar(groupId));
    if (image.isNull())
        HttpGroupHeaderNetWorkImage::paintDefault(painter, box);
    else
        paintAvatarCover(painter, box, image);
}
