/*
 * Lays out a fixed row of icon, marquee and close button once in the constructor; afterwards only
 * the text and its font change. setAnnouncement feeds the marquee and decides whether it restarts,
 * while a click on the button is only passed on as closeClicked, so hiding the bar is left to
 * whoever listens.
 */
#include "app/views/message/announcement_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "app/components/marquee_text.h"
#include "app/styles/f_style.h"
#include "app/styles/font_size_provider.h"
#include "app/views/message/index_icons.h"
#include "l10n/s.h"

namespace {

const QColor kBarFill(0xFF, 0xF7, 0xE6);
const QColor kBarText(0xB2, 0x6B, 0x00);

} // namespace

AnnouncementBar::AnnouncementBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("index-announcement"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(8);
    auto *info = new QLabel(this);
    info->setObjectName(QStringLiteral("index-announcement-icon"));
    info->setPixmap(index_icons::pixmap(index_icons::Glyph::info, 16, kBarText, devicePixelRatioF()));
    info->setFixedSize(16, 16);
    row->addWidget(info, 0, Qt::AlignVCenter);
    m_text = new MarqueeText(QString(), kSpeed, this);
    m_text->setObjectName(QStringLiteral("index-announcement-text"));
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, kBarText);
    m_text->setPalette(textPalette);
    // Inside the list the inherited roles are the list's (Base and Text): the text keeps the bar's colour.
    m_text->setForegroundRole(QPalette::WindowText);
    // Stretch 1 gives the text all the spare width; the icon and button, at 0, keep theirs.
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_close = new QToolButton(this);
    m_close->setObjectName(QStringLiteral("index-announcement-close"));
    m_close->setToolTip(S::current()->message_close_notice());
    m_close->setAccessibleName(S::current()->message_close_notice());
    m_close->setAutoRaise(true);
    m_close->setIcon(FStyle::iconfont(0xE6CC, 14, kBarText));
    m_close->setIconSize(QSize(14, 14));
    m_close->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    connect(m_close, &QToolButton::clicked, this, &AnnouncementBar::closeClicked);
    connect(&FontSizeProvider::instance(), &FontSizeProvider::changed, this, &AnnouncementBar::applyFontSize);
    // The signal reports later changes only, so the starting size is set here, once m_text exists.
    applyFontSize();
}

void AnnouncementBar::applyFontSize()
{
    QFont font = m_text->font();
    // The cast drops any fraction: 14.9 would become 14.
    font.setPixelSize(int(FStyle::fontSize13()));
    m_text->setFont(font);
}

void AnnouncementBar::setAnnouncement(const QString &content, const QString &version)
{
    // Compared before m_version is overwritten. Versions "1", "1", "2" restart, carry on, restart;
    // m_hasVersion makes a first call with an empty version count as new, though it equals the
    // initial m_version.
    const bool newVersion = !m_hasVersion || version != m_version;
    m_version = version;
    m_hasVersion = true;
    m_text->setText(content);
    if (newVersion)
        m_text->restart();
}

QString AnnouncementBar::content() const
{
    return m_text->text();
}

void AnnouncementBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Child widgets paint after their parent, so the fill stays behind them.
    painter.fillRect(rect(), kBarFill);
}
