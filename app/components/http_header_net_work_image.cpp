/*
 * Shows the avatar for a user id in a rounded image view and can lay a decorative frame over it.
 * The id is turned into an address by addressFor(), and rebuild() hands that address to the image
 * view whenever the id or the user info changes; a blank id hides the view so that paintEvent()
 * draws the default avatar instead. The frame is larger than this widget, so it is moved into the
 * parent, and event() calls placeDress() to keep its position, visibility and stacking in step
 * with this widget.
 */
#include "app/components/http_header_net_work_image.h"

#include <QDebug>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/app_init_config.h"
#include "app/components/cached_network_image.h"
#include "app/components/default_avatar.h"
#include "app/provider/user_info_vm.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/utils.h"
#include "engine/process_state.h"

namespace {
// The opener is static and outlasts every avatar widget, so a process state reset has to clear it.
PROCESS_STATE_RESET("HttpHeaderNetWorkImage", [] { HttpHeaderNetWorkImage::profileOpener = nullptr; });
constexpr qreal kHeaderAvatarRadius = 6;
// The frame reaches a quarter of the avatar beyond each edge.
constexpr qreal kDressScale = 1.5;
// Relative to the avatar's side, not the frame's: a 40-wide avatar decodes its frame at 180 pixels
// for a shown width of 60, three pixels for each unit shown.
constexpr double kDressDecodeFactor = 4.5;
} // namespace

HttpHeaderNetWorkImage::HttpHeaderNetWorkImage(const QString &uid, double height, double width,
                                               const Options &options, QWidget *parent)
    : QWidget(parent), m_uid(uid), m_height(height), m_width(width), m_options(options)
{
    // Fractional sizes round up, so 40.5 gives a 41-pixel widget.
    setFixedSize(qCeil(width), qCeil(height));
    // Without taps the widget lets the mouse through to whatever lies beneath it, such as a
    // clickable row.
    if (!m_options.tapEnabled)
        setAttribute(Qt::WA_TransparentForMouseEvents);

    m_avatar = new CachedNetworkImage(this);
    m_avatar->setGeometry(rect());
    m_avatar->setFit(CachedNetworkImage::Fit::cover);
    m_avatar->setCornerRadius(kHeaderAvatarRadius);
    m_avatar->setPlaceholder(&HttpHeaderNetWorkImage::_buildDefaultAvatar);
    m_avatar->setErrorWidget(&HttpHeaderNetWorkImage::_buildDefaultAvatar);
    m_avatar->setDecodeSize(QSize(2 * int(std::round(width)), 2 * int(std::round(height))));

    if (!Utils::isEmpty(m_options.dressUrl) && m_options.isShowDress) {
        m_dress = new CachedNetworkImage(this);
        m_dress->setGeometry(rect());
        m_dress->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_dress->setFit(CachedNetworkImage::Fit::contain);
        m_dress->setPlaceholder({});
        m_dress->setErrorWidget({}); // a missing frame leaves the avatar bare
        m_dress->setDecodeSize(
            QSize(int(std::round(width * kDressDecodeFactor)), int(std::round(height * kDressDecodeFactor))));
        m_dress->setUrl(ImageCdnUrl::resolve(m_options.dressUrl));
        placeDress();
    }

    // A change of user info may bring a new avatar stamp, and with it a new address for the own
    // avatar.
    connect(&UserInfoVm::instance(), &UserInfoVm::changed, this, &HttpHeaderNetWorkImage::rebuild);
    rebuild();
}

void HttpHeaderNetWorkImage::setUid(const QString &uid)
{
    if (uid == m_uid)
        return;
    m_uid = uid;
    rebuild();
}

QString HttpHeaderNetWorkImage::avatarAddress() const
{
    return addressFor(m_uid);
}

QString HttpHeaderNetWorkImage::addressFor(const QString &uid)
{
    // A blank id yields an empty address, which rebuild() takes as the sign to show the default
    // avatar.
    if (uid.trimmed().isEmpty())
        return QString();
    QString address = AppInitConfig::avatarUrl(uid);
    const UserInfoVm &vm = UserInfoVm::instance();
    // Only the current user's address carries the stamp: a stamp of 7 appends "&t=7", so each new
    // stamp makes an address not used before.
    if (uid == vm.currentUser().uid() && vm.avatarStamp())
        address += QLatin1String("&t=") + QString::number(*vm.avatarStamp());
    return ImageCdnUrl::resolve(address);
}

void HttpHeaderNetWorkImage::rebuild()
{
    const QString address = avatarAddress();
    // Hiding the view is what lets paintEvent() draw; the old picture stays in the hidden view but
    // is not seen.
    m_avatar->setVisible(!address.isEmpty());
    if (!address.isEmpty())
        m_avatar->setUrl(address);
    update();
}

void HttpHeaderNetWorkImage::_buildDefaultAvatar(QPainter &painter, const QRect &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), kHeaderAvatarRadius, kHeaderAvatarRadius);
    // Intersecting keeps a clip the caller has already set, and the surrounding save and restore
    // leave the caller's painter unchanged.
    painter.setClipPath(clip, Qt::IntersectClip);
    DefaultAvatar::paintCover(painter, box);
    painter.restore();
}

HttpHeaderNetWorkImage::~HttpHeaderNetWorkImage()
{
    // Once moved to the parent, the frame is no longer deleted along with this widget's children.
    // The QPointer is null if the parent has already deleted it.
    if (m_dress && m_dress->parentWidget() != this)
        delete m_dress;
}

void HttpHeaderNetWorkImage::placeDress()
{
    if (!m_dress)
        return;
    QWidget *host = parentWidget();
    if (!host) {
        // No parent yet: draw the frame inside the own box, scaled about its centre (clipped at the edges).
        if (m_dress->parentWidget() != this)
            m_dress->setParent(this);
        m_dress->setGeometry(rect());
        m_dress->setPaintScale(kDressScale);
        m_dress->setVisible(true);
        return;
    }
    if (m_dress->parentWidget() != host)
        m_dress->setParent(host);
    const QRect box = geometry();
    // For a 40-pixel side this is 40 × 0.5 / 2 = 10 on each edge, giving a frame of 60 centred on
    // the avatar.
    const int extraW = qRound(box.width() * (kDressScale - 1) / 2);
    const int extraH = qRound(box.height() * (kDressScale - 1) / 2);
    // The geometry now carries the enlargement, so the scale used in the parentless case must be
    // undone or the frame would grow twice.
    m_dress->setPaintScale(1);
    m_dress->setGeometry(box.adjusted(-extraW, -extraH, extraW, extraH));
    // Changing the parent hides a widget, so visibility is set again here, following this widget's
    // own state within the host.
    m_dress->setVisible(isVisibleTo(host));
    m_dress->raise();
}

bool HttpHeaderNetWorkImage::event(QEvent *event)
{
    // The base class handles the event first, so the frame is placed from this widget's updated
    // state.
    const bool handled = QWidget::event(event);
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        placeDress();
        break;
    default:
        break;
    }
    return handled;
}

void HttpHeaderNetWorkImage::paintEvent(QPaintEvent *)
{
    // Blank ids show the default avatar without asking the network.
    if (m_avatar->isVisible())
        return;
    QPainter painter(this);
    _buildDefaultAvatar(painter, rect());
}

void HttpHeaderNetWorkImage::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the box does not count as a tap, so dragging off the avatar cancels it.
    if (!m_options.tapEnabled || !rect().contains(event->position().toPoint())) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    qDebug().noquote() << QStringLiteral("头像被点击: ") + m_uid;
    if (profileOpener)
        profileOpener(this, m_uid);
}
