/*
 * Places a back button in a transparent strip of fixed height and passes its click on as
 * backRequested, leaving the navigation to the listener.
 */
#include "app/video_feed/widgets/video_feed_header.h"
#include "l10n/s.h"

#include <QIcon>
#include <QToolButton>

VideoFeedHeader::VideoFeedHeader(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(kTopInset + kHeight);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("videoFeedBack"));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setIcon(QIcon(QStringLiteral(":/assets/images/icon_go_back.png")));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(40, 40);
    m_back->setToolTip(S::current()->short_play_back());
    m_back->setAccessibleName(S::current()->short_play_back());
    // Centres the 40px button in the 48px below the inset: 8 + (48 - 40) / 2 = 12 from the top.
    m_back->move(8, kTopInset + (kHeight - 40) / 2);
    connect(m_back, &QToolButton::clicked, this, &VideoFeedHeader::backRequested);
}
