/*
 * Builds the closing screen of a live from one room record and lets the user leave it. The
 * constructor fills a single column from top to bottom, reading the record once, so the labels do
 * not follow later changes to it. Painting lays only the dark ground that the transparent labels
 * stand on, and the close button takes the page off through the navigator.
 */
#include "app/views/live/end_live_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/http_header_net_work_image.h"
#include "app/router/navigator.h"
#include "l10n/s.h"

namespace live {

namespace end_live_view {
namespace {

// The label belongs to the given parent. Its colour goes through the style sheet with alpha first,
// so QColor(0x99, 0x99, 0x99) becomes color:#ff999999.
QLabel *endText(const QString &text, int px, const QColor &colour, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(px);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QStringLiteral("color:%1;background:transparent;").arg(colour.name(QColor::HexArgb)));
    return label;
}

} // namespace
} // namespace end_live_view

using namespace end_live_view;

// The record is moved into m_record, so the body must read m_record; the parameter is spent by
// then.
EndLiveView::EndLiveView(LiveHomeListDetailEntity record, QWidget *parent)
    : QWidget(parent), m_record(std::move(record))
{
    setObjectName(QStringLiteral("EndLiveView"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 40);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    top->addStretch(1);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("endLiveClose"));
    m_close->setText(QStringLiteral("✕"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setStyleSheet(QStringLiteral("QToolButton{color:white;border:none;font-size:20px;}"));
    top->addWidget(m_close);
    column->addLayout(top);
    column->addSpacing(60);
    m_title = endText(S::current()->live_end_live_tip_1(), 26, Qt::white, this);
    m_title->setObjectName(QStringLiteral("endLiveTitle"));
    column->addWidget(m_title);
    // A record without a total is worded as 0 viewers.
    m_watched =
        endText(S::current()->live_end_live_tip_9(m_record.liveUserTotalCount.value_or(0)),
                12, QColor(0x99, 0x99, 0x99), this);
    m_watched->setObjectName(QStringLiteral("endLiveWatched"));
    column->addWidget(m_watched);
    column->addSpacing(30);
    // The streamer's id is the avatar's key; a record without one shows the default face.
    const QString streamer = m_record.liveUserId == QLatin1String("null") ? QString() : m_record.liveUserId;
    // A missing id arrives as the word null and was emptied above, so that word is not passed on
    // as if it were an id.
    auto *avatar = new HttpHeaderNetWorkImage(streamer, kAvatar, kAvatar, {}, this);
    avatar->setObjectName(QStringLiteral("endLiveAvatar"));
    avatar->setFixedSize(kAvatar, kAvatar);
    // The circle is cut from the same kAvatar square as the fixed size; the two must change
    // together or the face is clipped.
    avatar->setMask(QRegion(0, 0, kAvatar, kAvatar, QRegion::Ellipse));
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_avatar = avatar;
    column->addWidget(avatar, 0, Qt::AlignHCenter);
    m_nickname = endText(m_record.nickname.value_or(QString()), 16, Qt::white, this);
    m_nickname->setObjectName(QStringLiteral("endLiveNickname"));
    column->addWidget(m_nickname);
    column->addSpacing(20);
    // The streamer's own summary; viewers never see it.
    m_income = new QWidget(this);
    m_income->setObjectName(QStringLiteral("endLiveIncome"));
    auto *income = new QVBoxLayout(m_income);
    income->addWidget(endText(S::current()->live_end_live_tip_3(), 12, QColor(0x99, 0x99, 0x99), m_income));
    income->addWidget(endText(m_record.totalIncome, 22, Qt::white, m_income));
    // An explicitly hidden child stays hidden when the page is shown, and the column leaves no gap
    // for it.
    m_income->hide();
    column->addWidget(m_income);
    // Takes the spare height, keeping the content at the top.
    column->addStretch(1);
    // The page is the connection's context, so the handler goes with it. Without a navigator above
    // the page a click does nothing.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (Navigator *nav = Navigator::maybeOf(this))
            nav->removeRoute(this);
    });
}

void EndLiveView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x12, 0x12, 0x12));
}

} // namespace live
