#include "app/views/short/widgets/short_play_item.h"

#include <QIcon>
#include <QToolButton>

#include "app/components/spin_kit_circle.h"
#include "app/components/video_player.h"
#include "app/components/video_surface.h"

namespace {

constexpr int kEpisodeSpinnerSize = 40;
constexpr int kEpisodeMargin = 8;

} // namespace

ShortPlayItem::ShortPlayItem(ShortEpisodeDetailEntity episode, VideoPlayer *player,
                             ShortPlayController *controller, QWidget *parent)
    : QWidget(parent), m_episode(std::move(episode)), m_controller(controller)
{
    setObjectName(QStringLiteral("ShortPlayItem"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_surface = new VideoSurface(this);
    m_surface->setPlayer(player);
    m_spinner = new SpinKitCircle(Qt::white, kEpisodeSpinnerSize, 1200, this);
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("shortPlayBack"));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setIcon(QIcon(QString::fromLatin1(kBackIcon)));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(kBackSize, kBackSize);
    m_back->setToolTip(QStringLiteral("返回"));
    m_back->setAccessibleName(QStringLiteral("返回"));
    connect(m_back, &QToolButton::clicked, this, &ShortPlayItem::backRequested);
    connect(m_surface, &VideoSurface::firstFrame, this, &ShortPlayItem::updateSpinner);
    updateSpinner();
}

VideoPlayer *ShortPlayItem::player() const
{
    return m_surface->player();
}

void ShortPlayItem::setPlayer(VideoPlayer *player)
{
    m_surface->setPlayer(player);
    updateSpinner();
}

void ShortPlayItem::updateSpinner()
{
    m_spinner->setVisible(!m_surface->hasFrame());
}

void ShortPlayItem::resizeEvent(QResizeEvent *)
{
    m_surface->setGeometry(rect());
    const QSize spinner = m_spinner->sizeHint();
    m_spinner->setGeometry(
        QRect(QPoint((width() - spinner.width()) / 2, (height() - spinner.height()) / 2), spinner));
    m_back->move(kEpisodeMargin, kEpisodeMargin);
    m_back->raise();
}
