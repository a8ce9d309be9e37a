/*
 * Draws a badge as a pill with a colour gradient, a moving band of light and a text, using the
 * asset name as a key to the look and loading no image. A timer that runs while the widget is
 * shown advances the frame number, and the static paintFrame() turns such a number into a picture,
 * with or without a widget.
 */
#include "app/components/vip_badge.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include "engine/process_state.h"
#include "l10n/s.h"

namespace {
PROCESS_STATE_RESET("VipBadge", [] { VipBadge::frameIntervalMs = 40; });
// At a period of 40 ms, 50 frames make one sweep last two seconds.
constexpr int kFrames = 50;

struct Look {
    QColor from;
    QColor to;
    QString text;
};

Look lookFor(const QString &asset)
{
    if (asset.endsWith(QLatin1String("img_svip.gif")))
        return {QColor(0xF5, 0x9E, 0x0B), QColor(0xEA, 0x58, 0x0C), QStringLiteral("SVIP")};
    // This name does not end in img_svip.gif, so the order of the two tests does not matter. A
    // name that matches neither gets the plain VIP look.
    if (asset.endsWith(QLatin1String("img_niansvip.gif")))
        return {QColor(0x7C, 0x3A, 0xED), QColor(0xDB, 0x27, 0x77), S::current()->vip_badge_annual_svip()};
    return {QColor(0xF8, 0x71, 0x71), QColor(0xDC, 0x26, 0x26), QStringLiteral("VIP")};
}
} // namespace

QString VipBadge::assetFor(const QString &level)
{
    if (level == QLatin1String("1"))
        return QStringLiteral("assets/dynamics/img_vip.gif");
    if (level == QLatin1String("2"))
        return QStringLiteral("assets/dynamics/img_svip.gif");
    if (level == QLatin1String("3"))
        return QStringLiteral("assets/dynamics/img_niansvip.gif");
    return QString();
}

VipBadge::VipBadge(const QString &asset, int width, QWidget *parent) : QWidget(parent), m_asset(asset)
{
    // Width 40 gives height 18 (18.4 rounded); from width 24 down the minimum of 12 takes over.
    setFixedSize(width, qMax(12, qRound(width * 0.46)));
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kFrames;
        update();
    });
}

void VipBadge::showEvent(QShowEvent *)
{
    // The period is read here, so a new frameIntervalMs takes effect at the next show. The sweep
    // goes on from the frame where it stopped.
    m_timer->start(frameIntervalMs);
}

void VipBadge::hideEvent(QHideEvent *)
{
    m_timer->stop();
}

void VipBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintFrame(p, QRectF(rect()), m_asset, m_frame);
}

void VipBadge::paintFrame(QPainter &p, const QRectF &area, const QString &asset, int frame)
{
    const Look look = lookFor(asset);
    // The painter may belong to a caller that goes on painting, so the clip, font and pen set
    // below are undone by restore().
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QLinearGradient fill(box.topLeft(), box.topRight());
    fill.setColorAt(0, look.from);
    fill.setColorAt(1, look.to);
    p.fillPath(shape, fill);

    // The sweep: a slanted light band that crosses the tag once per period.
    p.setClipPath(shape);
    const qreal travel = box.width() * 2;
    // With w as the box width, the band starts at -w/2 for frame 0, at +w/2 for frame 25 and near
    // 1.5w, past the right edge, for frame 49.
    const qreal x = box.left() - box.width() / 2 + travel * frame / kFrames;
    QLinearGradient shine(QPointF(x, box.top()), QPointF(x + box.height(), box.top() + box.height()));
    shine.setColorAt(0, QColor(255, 255, 255, 0));
    shine.setColorAt(0.5, QColor(255, 255, 255, 150));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(box, shine);

    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(qMax(7, int(box.height() * 0.62)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, look.text);
    p.restore();
}
