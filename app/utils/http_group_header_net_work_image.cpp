#include "app/utils/http_group_header_net_work_image.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/components/cached_network_image.h"
#include "app/utils/server_resource_access_help.h"

namespace {
constexpr qreal kRadius = 6;
} // namespace

HttpGroupHeaderNetWorkImage::HttpGroupHeaderNetWorkImage(const QString &groupId, const QString &updateTime,
                                                         double width, double height, QWidget *parent)
    : QWidget(parent), m_groupId(groupId)
{
    setFixedSize(int(std::ceil(width)), int(std::ceil(height)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar = new CachedNetworkImage(this);
    m_avatar->setGeometry(rect());
    m_avatar->setFit(CachedNetworkImage::Fit::cover);
    m_avatar->setCornerRadius(kRadius);
    m_avatar->setPlaceholder(&HttpGroupHeaderNetWorkImage::paintDefault);
    m_avatar->setErrorWidget(&HttpGroupHeaderNetWorkImage::paintDefault);
    m_avatar->setDecodeSize(QSize(2 * int(std::round(width)), 2 * int(std::round(height))));
    const QString address = avatarAddress();
    m_avatar->setVisible(!address.isEmpty());
    if (!address.isEmpty())
        m_avatar->setUrl(address);
    Q_UNUSED(updateTime);
}

QString HttpGroupHeaderNetWorkImage::avatarAddress() const
{
    if (m_groupId.trimmed().isEmpty())
        return QString();
    return ServerResourceAccessHelp::getGroupAvatar(m_groupId);
}

void HttpGroupHeaderNetWorkImage::paintDefault(QPainter &painter, const QRect &box)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), kRadius, kRadius);
    painter.setClipPath(clip, Qt::IntersectClip);
    painter.fillRect(box, QColor(0x6F, 0x9B, 0xE8));
    // Three heads and shoulders, the middle one in front.
    painter.setPen(Qt::NoPen);
    const qreal w = box.width();
    const qreal h = box.height();
    const struct {
        qreal cx;
        qreal scale;
        QColor colour;
    } people[] = {{0.3, 0.8, QColor(255, 255, 255, 150)},
                  {0.7, 0.8, QColor(255, 255, 255, 150)},
                  {0.5, 1.0, QColor(255, 255, 255)}};
    for (const auto &p : people) {
        const qreal head = 0.16 * w * p.scale;
        const QPointF centre(box.left() + p.cx * w, box.top() + h * (0.42 - 0.04 * p.scale));
        painter.setBrush(p.colour);
        painter.drawEllipse(centre, head, head);
        const QRectF body(centre.x() - 1.9 * head, centre.y() + 1.25 * head, 3.8 * head, 3.2 * head);
        painter.drawEllipse(body);
    }
    painter.restore();
}

void HttpGroupHeaderNetWorkImage::paintEvent(QPaintEvent *)
{
    if (!m_avatar->isVisible()) {
        QPainter painter(this);
        paintDefault(painter, rect());
    }
}
