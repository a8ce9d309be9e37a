/*
 * Plays one video, remote or local, on a black page with a back button and a control bar. The
 * constructor creates the player and opens the source; the spinner stays until the player reports
 * that it is initialized, then the bar replaces it and looping playback starts. From there the
 * player is the source of truth: its change signal runs onPlayerChanged(), which copies position,
 * duration and play state into the controls, and each new frame just triggers a repaint. Control
 * flows the other way through togglePlay() and the seek bar's seekRequested signal. The player may
 * be null, so code that uses it checks first or runs only from its signals.
 */
#include "app/dynamics/views/simple_video_pre.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QUrl>

#include <algorithm>

#include "app/components/spin_kit_circle.h"
#include "app/dynamics/utils/comment_util.h"
#include "app/router/navigator.h"
#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "engine/services/video_playback_service.h"
#include "engine/settings.h"

namespace {

const QColor kBarForeground(255, 255, 255);
const QColor kTrackColour(255, 255, 255, 80);
constexpr int kBackSize = 40;
constexpr int kMargin = 8;

// Gives null when there is no registrar, no registered factory or no player from it. The page then
// stays black with its spinner, and the back button still works.
std::unique_ptr<VideoPlaybackService> makePlayer()
{
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    const std::shared_ptr<VideoPlayerFactory> players =
        registrar ? registrar->service<VideoPlayerFactory>() : nullptr;
    return players ? players->createPlayer() : nullptr;
}

} // namespace

VideoSeekBar::VideoSeekBar(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(32);
}

void VideoSeekBar::setTotal(qint64 totalMs)
{
    m_total = std::max<qint64>(0, totalMs);
    update();
}

void VideoSeekBar::setPosition(qint64 positionMs)
{
    m_position = std::max<qint64>(0, positionMs);
    update();
}

// The inset of 7 leaves room for the knob, whose radius is 6, so it is not cut off at either end.
// A widget 214 wide gets a track from 7 to 207. The minimum width of 1 keeps shareAt() from
// dividing by zero in a very narrow widget.
QRectF VideoSeekBar::track() const
{
    const double knob = 7;
    return QRectF(knob, height() / 2.0 - 1.5, std::max(1.0, width() - 2 * knob), 3);
}

// Maps a widget x to a share of the track. On a track from 7 to 207, x = 57 gives 50 / 200 = 0.25.
// Clamping matters because a drag keeps sending positions after the pointer has left the widget.
double VideoSeekBar::shareAt(double x) const
{
    const QRectF bar = track();
    return std::clamp((x - bar.left()) / bar.width(), 0.0, 1.0);
}

void VideoSeekBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bar = track();
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTrackColour);
    painter.drawRoundedRect(bar, 1.5, 1.5);
    // During a drag the knob follows the pointer and not the player. With no known duration it
    // rests at the start, which also avoids a division by zero.
    double share = 0;
    if (m_dragging)
        share = m_dragShare;
    else if (m_total > 0)
        share = std::clamp(double(m_position) / double(m_total), 0.0, 1.0);
    painter.setBrush(kBarForeground);
    painter.drawRoundedRect(QRectF(bar.left(), bar.top(), bar.width() * share, bar.height()), 1.5, 1.5);
    painter.drawEllipse(QPointF(bar.left() + bar.width() * share, bar.center().y()), 6, 6);
}

void VideoSeekBar::mousePressEvent(QMouseEvent *event)
{
    // Without a duration a share cannot be turned into a time, so no drag begins.
    if (event->button() != Qt::LeftButton || m_total <= 0)
        return;
    m_dragging = true;
    m_dragShare = shareAt(event->position().x());
    update();
}

void VideoSeekBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    m_dragShare = shareAt(event->position().x());
    update();
}

void VideoSeekBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton)
        return;
    // The drag ends before the signal goes out, so that a position reported by the player during
    // the seek is not held back as it is while dragging.
    m_dragging = false;
    m_dragShare = shareAt(event->position().x());
    // The position is set here at once so the knob stays where it was dropped until the player
    // reports again. A share of 0.25 of 60000 ms asks for 15000 ms.
    m_position = qint64(std::llround(m_dragShare * double(m_total)));
    update();
    emit seekRequested(m_position);
}

VideoPlayPauseButton::VideoPlayPauseButton(QWidget *parent) : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedSize(40, 40);
}

void VideoPlayPauseButton::setShowsPlay(bool showsPlay)
{
    // onPlayerChanged() calls this on every report, so an unchanged state returns without a
    // repaint.
    if (m_showsPlay == showsPlay)
        return;
    m_showsPlay = showsPlay;
    update();
}

void VideoPlayPauseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(255, 255, 255, 60));
    painter.drawEllipse(circle);
    painter.setBrush(kBarForeground);
    const QPointF c = circle.center();
    // The triangle reaches 5 to the left of the centre and 9 to the right, since its weight lies
    // near the flat side and an even box would look shifted to the left.
    if (m_showsPlay) {
        QPainterPath triangle;
        triangle.moveTo(c.x() - 5, c.y() - 8);
        triangle.lineTo(c.x() + 9, c.y());
        triangle.lineTo(c.x() - 5, c.y() + 8);
        triangle.closeSubpath();
        painter.drawPath(triangle);
    } else {
        painter.drawRoundedRect(QRectF(c.x() - 7, c.y() - 8, 4.5, 16), 1, 1);
        painter.drawRoundedRect(QRectF(c.x() + 2.5, c.y() - 8, 4.5, 16), 1, 1);
    }
}

SimpleVideoPre::SimpleVideoPre(QString urlOrPath, QWidget *parent)
    : QWidget(parent), m_source(std::move(urlOrPath))
{
    // paintEvent() fills the whole rectangle with black, so Qt does not need to clear the
    // background before each frame.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);

    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("videoPreBack"));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setIcon(QIcon(QString::fromLatin1(kBackIcon)));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(kBackSize, kBackSize);
    m_back->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::maybeOf(this))
            navigator->maybePop();
        else
            close();
    });

    m_spinner = new SpinKitCircle(kBarForeground, 36, 1200, this);

    m_bar = new QWidget(this);
    auto *row = new QHBoxLayout(m_bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    m_playButton = new VideoPlayPauseButton(m_bar);
    m_seekBar = new VideoSeekBar(m_bar);
    row->addWidget(m_playButton);
    row->addWidget(m_seekBar, 1);
    // The controls stay hidden until onInitialized(), because before that there is no duration to
    // seek in and togglePlay() would do nothing.
    m_bar->hide();
    connect(m_playButton, &QAbstractButton::clicked, this, &SimpleVideoPre::togglePlay);

    m_player = makePlayer();
    // All signals are connected before open(), so nothing the player reports while opening is
    // missed.
    if (m_player) {
        connect(m_player.get(), &VideoPlaybackService::initialized, this, &SimpleVideoPre::onInitialized);
        connect(m_player.get(), &VideoPlaybackService::changed, this, &SimpleVideoPre::onPlayerChanged);
        connect(m_player.get(), &VideoPlaybackService::frameChanged, this, qOverload<>(&QWidget::update));
        connect(m_seekBar, &VideoSeekBar::seekRequested, m_player.get(), &VideoPlaybackService::seek);
        if (comment_util::isUrl(m_source)) {
            const QUrl address(m_source);
            // Remote video is fetched like every remote resource: https, or http on this machine only.
            if (Settings::isAllowedEndpoint(address))
                m_player->open(address);
            else
                qDebug().noquote() << QStringLiteral("视频地址不被允许: ") + address.toDisplayString();
        } else {
            m_player->open(QUrl::fromLocalFile(m_source));
        }
    }
    relayout();
}

// The connections are cut first so that signals caused by pause() or by the player's destruction
// do not call slots on a half-destroyed page. The player goes here, while the child widgets still
// exist; those are deleted later by the QWidget base.
SimpleVideoPre::~SimpleVideoPre()
{
    if (m_player) {
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player->pause();
        m_player.reset();
    }
}

void SimpleVideoPre::onInitialized()
{
    // Only the first report starts playback; a repeated one must not resume a video the user has
    // paused.
    if (m_initialized)
        return;
    m_initialized = true;
    m_spinner->hide();
    m_bar->show();
    m_player->play();
    m_player->setLooping(true);
    // Fills the controls straight away instead of waiting for the next change report.
    onPlayerChanged();
    relayout();
}

void SimpleVideoPre::onPlayerChanged()
{
    if (!m_player || !m_initialized)
        return;
    m_position = m_player->positionMs();
    m_paused = !m_player->isPlaying();
    m_playButton->setShowsPlay(m_paused);
    // While the user drags, the bar is left alone so that progress reports do not disturb it. The
    // play button and m_position are still updated.
    if (!m_seekBar->isDragging()) {
        m_seekBar->setTotal(m_player->durationMs());
        m_seekBar->setPosition(m_position);
    }
    update();
}

void SimpleVideoPre::togglePlay()
{
    if (!m_player || !m_initialized)
        return;
    // The choice rests on m_paused, the state last read from the player. The call below reads it
    // again so that the icon follows at once.
    if (m_paused)
        m_player->play();
    else
        m_player->pause();
    onPlayerChanged();
}

// Fits the frame, with its proportions kept, into a square centred on the whole page. The square's
// side is the smaller of the width and the height left after the bottom reserve, and never below
// 0. Example: on a 400x800 page where the width is the smaller, the square is 400 wide at (0,
// 200); a 1920x1080 frame scales to 400x225 and lands at (0, 287).
QRect SimpleVideoPre::videoRect() const
{
    const int side = std::max(0, std::min(width(), height() - kBottomReserve));
    const QRect square(QPoint((width() - side) / 2, (height() - side) / 2), QSize(side, side));
    const QImage frame = m_player ? m_player->currentFrame() : QImage();
    if (frame.isNull() || side == 0)
        return square;
    const QSize fitted = frame.size().scaled(square.size(), Qt::KeepAspectRatio);
    return QRect(QPoint(square.x() + (side - fitted.width()) / 2, square.y() + (side - fitted.height()) / 2),
                 fitted);
}

void SimpleVideoPre::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    // Until the player is ready and has a frame, the page shows plain black behind its child
    // widgets.
    if (!m_initialized || !m_player)
        return;
    const QImage frame = m_player->currentFrame();
    if (frame.isNull())
        return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(videoRect(), frame);
}

void SimpleVideoPre::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// The children have no layout of their own on this page, so they are placed by hand here, and
// again on every resize. The back button is raised to stay clickable above its siblings, the
// spinner is centred and the bar fills the reserved strip at the bottom.
void SimpleVideoPre::relayout()
{
    m_back->move(kMargin, kMargin);
    m_back->raise();
    const QSize spin = m_spinner->sizeHint();
    m_spinner->setGeometry(QRect(QPoint((width() - spin.width()) / 2, (height() - spin.height()) / 2), spin));
    m_bar->setGeometry(0, height() - kBottomReserve, width(), kBottomReserve);
}
