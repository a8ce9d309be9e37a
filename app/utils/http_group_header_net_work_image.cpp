/*
 * Draws group avatars in two ways that share the address lookup, the default picture and the
 * rounded clip. The widget hands its address to a CachedNetworkImage child and paints by itself
 * only when there is no address. Painted list rows have no child widget: paintCached asks the
 * GroupAvatarRows table, which starts one fetch per address and size and emits updated once it
 * settles, so the row can paint again. Both listen to GroupAvatarChanges::changed: the widget
 * reloads, while the table drops the group's entries and lets the next paint fetch them anew.
 */
#include "app/utils/http_group_header_net_work_image.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/components/cached_network_image.h"
#include "app/components/default_avatar.h"
#include "app/components/image_cache.h"
#include "app/utils/detached_task.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/server_resource_access_help.h"
#include "engine/process_state.h"

namespace {

constexpr qreal kGroupAvatarRadius = 6;

PROCESS_STATE_RESET("GroupAvatarRows", [] { GroupAvatarRows::instance().clear(); });

// A blank id gives an empty address, which callers take as the sign to draw the default avatar.
// Trimming serves the test only; the id is passed on as given.
QString addressOf(const QString &groupId)
{
    if (groupId.trimmed().isEmpty())
        return QString();
    return ImageCdnUrl::resolve(ServerResourceAccessHelp::getGroupAvatar(groupId));
}

void clipRounded(QPainter &painter, const QRect &box)
{
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), kGroupAvatarRadius, kGroupAvatarRadius);
    // Intersecting keeps a clip the caller has already set, such as the exposed part of a list.
    // The clip stays on the painter, so callers wrap this in save() and restore().
    painter.setClipPath(clip, Qt::IntersectClip);
}

void paintCover(QPainter &painter, const QRect &box, const QImage &image)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    clipRounded(painter, box);
    // Expanding fills the box on both axes and lets the longer one overhang: a 100x50 picture in a
    // 40x40 box is drawn at 80x40, and the clip cuts off the excess width.
    const QSizeF drawn = QSizeF(image.size()).scaled(QSizeF(box.size()), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() + 0.5 - drawn.width() / 2,
                        box.center().y() + 0.5 - drawn.height() / 2, drawn.width(), drawn.height());
    painter.drawImage(target, image);
    painter.restore();
}

} // namespace

// ---- The view --------------------------------------------------------------------------------------

HttpGroupHeaderNetWorkImage::HttpGroupHeaderNetWorkImage(const QString &groupId,
                                                         const QString &avatarUpdateTime, double width,
                                                         double height, QWidget *parent)
    : QWidget(parent), m_groupId(groupId), m_stamp(avatarUpdateTime)
{
    // Fractional sizes round up for the widget but to the nearest for decoding: a width of 40.4
    // gives a widget 41 wide and a decode width of 80.
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar = new CachedNetworkImage(this);
    m_avatar->setGeometry(rect());
    m_avatar->setFit(CachedNetworkImage::Fit::cover);
    m_avatar->setCornerRadius(kGroupAvatarRadius);
    m_avatar->setPlaceholder({});
    m_avatar->setErrorWidget(&HttpGroupHeaderNetWorkImage::paintDefault);
    m_avatar->setDecodeSize(QSize(2 * int(std::round(width)), 2 * int(std::round(height))));
    ServerResourceAccessHelp::rememberGroupAvatarStamp(m_groupId, m_stamp);
    connect(&GroupAvatarChanges::instance(), &GroupAvatarChanges::changed, this,
            [this](const QString &changed) {
                if (changed == m_groupId)
                    reload();
            });
    const QString address = avatarAddress();
    // A hidden child is how paintEvent knows that it must draw the default avatar itself.
    m_avatar->setVisible(!address.isEmpty());
    if (!address.isEmpty())
        m_avatar->setUrl(address);
}

QString HttpGroupHeaderNetWorkImage::avatarAddress() const
{
    return addressOf(m_groupId);
}

// Does not reload the view itself: the new picture comes through GroupAvatarChanges::changed,
// which the constructor ties to reload().
void HttpGroupHeaderNetWorkImage::setAvatarUpdateTime(const QString &stamp)
{
    if (stamp == m_stamp)
        return;
    m_stamp = stamp;
    // Another view or the group cache may have evicted for this stamp already; then this view has
    // reloaded with them.
    if (ServerResourceAccessHelp::isNewGroupAvatarStamp(m_groupId, stamp))
        startDetached(ServerResourceAccessHelp::updateGroupAvatarCache(m_groupId, stamp),
                      "group avatar eviction");
}

void HttpGroupHeaderNetWorkImage::reload()
{
    const QString address = avatarAddress();
    if (address.isEmpty())
        return;
    // The same address again: clear it first so the view asks the cache anew.
    m_avatar->setUrl(QString());
    m_avatar->setUrl(address);
}

void HttpGroupHeaderNetWorkImage::paintDefault(QPainter &painter, const QRect &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    clipRounded(painter, box);
    DefaultAvatar::paintCover(painter, box);
    painter.restore();
}

void HttpGroupHeaderNetWorkImage::paintEvent(QPaintEvent *)
{
    // Blank ids show the default avatar without asking the network. (Asked whether it was hidden, not
    // whether it is visible: a view rendered before it is shown must not paint the default under it.)
    if (!m_avatar->isHidden())
        return;
    QPainter painter(this);
    paintDefault(painter, rect());
}

void HttpGroupHeaderNetWorkImage::paintCached(QPainter &painter, const QRect &box, const QString &groupId)
{
    const QString url = addressOf(groupId);
    if (url.isEmpty()) {
        paintDefault(painter, box);
        return;
    }
    // One square side from the longer edge, doubled: a 40x30 box asks for 80. Boxes with the same
    // longer edge therefore share one entry.
    const int side = 2 * std::max(box.width(), box.height());
    const GroupAvatarRows::Entry entry = GroupAvatarRows::instance().request(groupId, url, side);
    switch (entry.state) {
    case GroupAvatarRows::State::loading:
        break; // empty while loading
    case GroupAvatarRows::State::loaded:
        paintCover(painter, box, entry.image);
        break;
    case GroupAvatarRows::State::failed:
        paintDefault(painter, box);
        break;
    }
}

// ---- The rows' table ------------------------------------------------------------------------------

namespace {

// The arguments are taken by value because the coroutine outlives the paint call that started it,
// and references would dangle after the first suspension.
QCoro::Task<void> fetchInto(QPointer<GroupAvatarRows> rows, QString url, int side,
                            std::function<void(bool ok, QImage image)> done)
{
    QImage image;
    bool ok = false;
    try {
        auto load = ImageCache::instance().load(url, QSize(side, side)); // docs/coroutines.md
        image = co_await std::move(load);
        ok = true;
    } catch (const std::exception &) {
        // A failed load becomes a result like any other, so the entry leaves the loading state and
        // the row can show the default avatar.
        ok = false;
    }
    // `done` captures the table as a plain pointer, so it may run only while the table still
    // exists.
    if (rows)
        done(ok, image);
}

} // namespace

GroupAvatarRows &GroupAvatarRows::instance()
{
    static GroupAvatarRows rows;
    return rows;
}

GroupAvatarRows::GroupAvatarRows()
{
    connect(&GroupAvatarChanges::instance(), &GroupAvatarChanges::changed, this,
            [this](const QString &groupId) { forgetGroup(groupId); });
}

QString GroupAvatarRows::key(const QString &url, int side)
{
    // The side is digits only, so the first space always ends it and two different pairs cannot
    // give the same key.
    return QString::number(side) + QLatin1Char(' ') + url;
}

// Only looks: unlike request(), it never starts a fetch. No value means the address was not asked
// for at this side, which differs from an entry that is still loading.
std::optional<GroupAvatarRows::Entry> GroupAvatarRows::entry(const QString &url, int side) const
{
    const auto it = m_entries.constFind(key(url, side));
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

GroupAvatarRows::Entry GroupAvatarRows::request(const QString &groupId, const QString &url, int side)
{
    const QString k = key(url, side);
    // Failed entries are returned too, so repainting does not retry a failed address; it is
    // fetched again only after forgetGroup() or clear() has dropped the entry.
    if (auto it = m_entries.constFind(k); it != m_entries.constEnd())
        return *it;
    Entry fresh;
    fresh.serial = ++m_lastSerial;
    // The entry must be in the table before the fetch starts: the coroutine runs at once up to its
    // first suspension, and a result that arrives that early has to find its entry.
    m_entries.insert(k, fresh);
    // One group can own several keys, one for each side it was painted at; forgetGroup() needs
    // them all.
    m_keysByGroup[groupId].append(k);
    const quint64 serial = fresh.serial;
    startDetached(fetchInto(QPointer<GroupAvatarRows>(this), url, side,
                            [this, groupId, k, serial](bool ok, QImage image) {
                                // Cleared or replaced since the fetch began: the picture is stale.
                                auto it = m_entries.find(k);
                                // Example: an entry with serial 1 is forgotten during its fetch
                                // and the next paint inserts serial 2 under the same key. The
                                // first fetch then finds 2, not 1, and its picture is dropped.
                                if (it == m_entries.end() || it->serial != serial)
                                    return;
                                it->state = ok ? State::loaded : State::failed;
                                it->image = image;
                                emit updated(groupId);
                            }),
                  "group avatar row fetch");
    // Read back from the table instead of returning `fresh`, since the fetch may already have
    // settled the entry.
    return m_entries.value(k);
}

void GroupAvatarRows::forgetGroup(const QString &groupId)
{
    // take() removes the key list along with reading it, so the next request starts a new one. A
    // group that was never painted has no keys and causes no signal.
    const QStringList keys = m_keysByGroup.take(groupId);
    if (keys.isEmpty())
        return;
    for (const QString &k : keys)
        m_entries.remove(k);
    emit updated(groupId);
}

// Running fetches are not stopped; they find no entry and end quietly. m_lastSerial keeps
// counting, because a restarted count could give a new entry the serial an old fetch still holds.
void GroupAvatarRows::clear()
{
    m_entries.clear();
    m_keysByGroup.clear();
}
