/*
 * Shows one episode as a video surface over the whole page, with overlay widgets placed above it
 * by geometry. showState fills in counts, icons and texts from the episode and the controller,
 * setPlayer swaps the player and its signal connections, and setFailed and setPaused keep flags.
 * applyForm turns the player and failure state into what is visible, then has updateSpinner and
 * layoutOverlay follow. That order matters, because layoutOverlay makes room for the time row only
 * if it is not hidden. Taps leave as signals and change nothing on the page itself.
 */
#include "app/views/short/widgets/short_play_item.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/components/spin_kit_circle.h"
#include "app/components/video_player.h"
#include "app/components/video_surface.h"
#include "app/video_feed/widgets/interaction_button.h"
#include "app/video_feed/widgets/video_author_block.h"
#include "app/views/short/controller/short_play_controller.h"
#include "l10n/s.h"

namespace {

constexpr int kEpisodeSpinnerSize = 40;
constexpr int kEpisodeMargin = 8;
constexpr int kEpisodeOverlayMargin = 12;
// A minimum: layoutOverlay widens the column when its size hint asks for more.
constexpr int kEpisodeButtonColumnWidth = 64;
constexpr int kEpisodeTimeRowHeight = 28;

QLabel *episodeTimeText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    return label;
}

} // namespace

// A negative time counts as 0, so -5 gives "00:00", while 600 gives "10:00".
QString ShortPlayItem::clockText(qint64 seconds)
{
    const qint64 whole = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2")
        .arg((whole / 60) % 60, 2, 10, QLatin1Char('0'))
        .arg(whole % 60, 2, 10, QLatin1Char('0'));
}

ShortPlayItem::ShortPlayItem(ShortEpisodeDetailEntity episode, VideoPlayer *player,
                             ShortPlayController *controller, QWidget *parent)
    : QWidget(parent), m_episode(std::move(episode)), m_controller(controller)
{
    setObjectName(QStringLiteral("ShortPlayItem"));
    // Tells Qt not to clear the background before painting; resizeEvent stretches the surface over
    // the whole page.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_surface = new VideoSurface(this);
    m_spinner = new SpinKitCircle(Qt::white, kEpisodeSpinnerSize, 1200, this);
    m_failure = new QLabel(S::current()->dynamics_image_load_fail(), this);
    m_failure->setObjectName(QStringLiteral("shortPlayFailure"));
    m_failure->setTextFormat(Qt::PlainText);
    m_failure->setAlignment(Qt::AlignCenter);
    m_failure->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.85); font-size: 15px;"));
    // The label spans the page's width and must not swallow taps meant for the page.
    m_failure->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_failure->hide();
    // Has to come before setPlayer, which ends in updateTimes and applyForm; those use the time
    // labels, author block, buttons and bar without null checks.
    buildOverlay();
    m_back = new QToolButton(this);
    m_back->setObjectName(QStringLiteral("shortPlayBack"));
    m_back->setAutoRaise(true);
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setIcon(QIcon(QString::fromLatin1(kBackIcon)));
    m_back->setIconSize(QSize(24, 24));
    m_back->setFixedSize(kBackSize, kBackSize);
    m_back->setToolTip(S::current()->short_play_back());
    m_back->setAccessibleName(S::current()->short_play_back());
    connect(m_back, &QToolButton::clicked, this, &ShortPlayItem::backRequested);
    // The spinner also depends on whether the surface has a frame, so it is worked out again when
    // the first one arrives.
    connect(m_surface, &VideoSurface::firstFrame, this, &ShortPlayItem::updateSpinner);
    setPlayer(player);
    showState();
}

void ShortPlayItem::buildOverlay()
{
    // Without a controller an empty drama stands in, so the overlay is still built. The author's
    // id and name are read only here; showState later renews just the follow mark and the intro.
    const ShortHomeListDetailEntity drama = m_controller ? m_controller->drama : ShortHomeListDetailEntity();
    m_author = new VideoAuthorBlock(drama.authorUserId.value_or(QString()),
                                    drama.userNickName.value_or(QString()), this);
    connect(m_author, &VideoAuthorBlock::avatarTapped, this, &ShortPlayItem::avatarTapped);
    connect(m_author, &VideoAuthorBlock::followTapped, this, &ShortPlayItem::followTapped);
    // The block is anchored at its bottom edge, so a new height means a new top position.
    connect(m_author, &VideoAuthorBlock::heightChanged, this, &ShortPlayItem::layoutOverlay);

    m_buttonColumn = new QWidget(this);
    auto *column = new QVBoxLayout(m_buttonColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Like and collect start without an icon, because showState picks the filled or the bordered
    // one.
    m_like = new InteractionButton(QString(), QString(), m_buttonColumn);
    m_comment = new InteractionButton(QStringLiteral("assets/dynamics/icon_video_comment.png"), QString(),
                                      m_buttonColumn);
    m_collect = new InteractionButton(QString(), QString(), m_buttonColumn);
    m_share = new InteractionButton(QStringLiteral("assets/dynamics/icon_video_share.png"), QString(),
                                    m_buttonColumn);
    for (InteractionButton *button : {m_like, m_comment, m_collect, m_share})
        column->addWidget(button, 0, Qt::AlignHCenter);
    connect(m_like, &InteractionButton::clicked, this, &ShortPlayItem::likeTapped);
    connect(m_comment, &InteractionButton::clicked, this, &ShortPlayItem::commentTapped);
    connect(m_collect, &InteractionButton::clicked, this, &ShortPlayItem::collectTapped);
    connect(m_share, &InteractionButton::clicked, this, &ShortPlayItem::shareTapped);

    // Position "/" duration on a dark translucent box, while the page is paused.
    m_timeRow = new QWidget(this);
    m_timeRow->setObjectName(QStringLiteral("shortPlayTimeRow"));
    m_timeRow->setAttribute(Qt::WA_StyledBackground);
    // The selector names the row itself, which keeps the dark box off the labels inside it.
    m_timeRow->setStyleSheet(
        QStringLiteral("#shortPlayTimeRow { background: rgba(0, 0, 0, 0.5); border-radius: 4px; }"));
    auto *times = new QHBoxLayout(m_timeRow);
    times->setContentsMargins(10, 4, 10, 4);
    times->setSpacing(4);
    m_position = episodeTimeText(clockText(0), m_timeRow);
    m_duration = episodeTimeText(clockText(0), m_timeRow);
    times->addWidget(m_position);
    times->addWidget(episodeTimeText(QStringLiteral("/"), m_timeRow));
    times->addWidget(m_duration);
    m_timeRow->hide();

    // The bottom bar: the drama, its episode count and an arrow; a tap on any of it opens the more sheet.
    m_bottomBar = new QPushButton(this);
    m_bottomBar->setObjectName(QStringLiteral("shortPlayBottomBar"));
    m_bottomBar->setCursor(Qt::PointingHandCursor);
    m_bottomBar->setStyleSheet(
        QStringLiteral("QPushButton#shortPlayBottomBar { background: rgba(30, 30, 30, 0.9);"
                       " border: none; }"));
    auto *bar = new QHBoxLayout(m_bottomBar);
    bar->setContentsMargins(12, 0, 12, 0);
    bar->setSpacing(8);
    auto *icon = new QLabel(m_bottomBar);
    const qreal ratio = devicePixelRatioF();
    // Scaled in physical pixels and then tagged with the ratio: at 2 the glyph fits 36 by 36
    // pixels and still shows within 18 by 18. Without the tag it would be drawn twice as large.
    QPixmap glyph = QPixmap(QStringLiteral(":/assets/dynamics/icon_short_bottom.png"))
                        .scaled(QSize(18, 18) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    glyph.setDevicePixelRatio(ratio);
    icon->setPixmap(glyph);
    m_barName = new QLabel(m_bottomBar);
    m_barName->setTextFormat(Qt::PlainText);
    m_barName->setStyleSheet(QStringLiteral("color: white; font-size: 14px;"));
    auto *separator = new QLabel(m_bottomBar);
    separator->setFixedSize(1, 12);
    separator->setStyleSheet(QStringLiteral("background: rgba(255, 255, 255, 0.5);"));
    m_barCount = new QLabel(m_bottomBar);
    m_barCount->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.8); font-size: 14px;"));
    auto *arrow = new QLabel(QStringLiteral("›"), m_bottomBar);
    arrow->setStyleSheet(QStringLiteral("color: white; font-size: 18px;"));
    // Presses on the labels go straight to the button beneath, so the whole bar reacts as one.
    for (QWidget *part :
         {static_cast<QWidget *>(icon), static_cast<QWidget *>(m_barName), static_cast<QWidget *>(separator),
          static_cast<QWidget *>(m_barCount), static_cast<QWidget *>(arrow)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->addWidget(icon);
    bar->addWidget(m_barName);
    bar->addWidget(separator);
    bar->addWidget(m_barCount);
    bar->addStretch(1);
    bar->addWidget(arrow);
    connect(m_bottomBar, &QPushButton::clicked, this, &ShortPlayItem::bottomBarTapped);
}

// Renews the controller's part of the overlay too, since showState does not tell the sources
// apart.
void ShortPlayItem::setEpisode(const ShortEpisodeDetailEntity &episode)
{
    m_episode = episode;
    showState();
}

void ShortPlayItem::showState()
{
    m_like->setIcon(m_episode.isLike.value_or(false)
                        ? QStringLiteral("assets/dynamics/icon_video_like.png")
                        : QStringLiteral("assets/dynamics/icon_video_like_border.png"));
    m_like->setLabel(QString::number(m_episode.likeTotal));
    m_comment->setLabel(QString::number(m_episode.commentTotal));
    // The collect mark and count come from the controller's current episode, whereas likes and
    // comments are the page's own. With no current episode the icon is the bordered one and the
    // label stays empty.
    const std::optional<ShortEpisodeDetailEntity> current =
        m_controller ? m_controller->currentVideoBean : std::nullopt;
    m_collect->setIcon(current && current->isCollect.value_or(false)
                           ? QStringLiteral("assets/dynamics/icon_video_collect.png")
                           : QStringLiteral("assets/dynamics/icon_video_collect_border.png"));
    m_collect->setLabel(current ? QString::number(current->collectTotal) : QString());
    const ShortHomeListDetailEntity drama = m_controller ? m_controller->drama : ShortHomeListDetailEntity();
    m_author->setFollowing(drama.isFollowerAuthor.value_or(false));
    m_author->setContent(drama.intro.value_or(QString()));
    m_barName->setText(drama.name.value_or(QString()));
    bool counted = false;
    // A count that is missing or not a whole number shows as 0 episodes.
    const qlonglong episodes = drama.episodes.value_or(QString()).toLongLong(&counted);
    m_barCount->setText(S::current()->short_play_home_episode(QString::number(counted ? episodes : 0)));
    // New texts can change the size hints, so the positions are worked out again.
    layoutOverlay();
}

VideoPlayer *ShortPlayItem::player() const
{
    return m_surface->player();
}

void ShortPlayItem::setPlayer(VideoPlayer *player)
{
    m_surface->setPlayer(player);
    // Connections change only for a different player, so handing over the same one twice does not
    // connect the slots twice.
    if (m_timedPlayer != player) {
        // m_timedPlayer is a QPointer and turns null when its player is destroyed; then there is
        // nothing to disconnect. Otherwise this also drops the lambda below, as it is connected
        // with the page as its receiver.
        if (m_timedPlayer)
            disconnect(m_timedPlayer, nullptr, this, nullptr);
        m_timedPlayer = player;
        // An error belongs to the player that reported it, so the next one starts without it.
        m_playerFailed = false;
        if (player) {
            connect(player, &VideoPlayer::changed, this, &ShortPlayItem::updateTimes);
            connect(player, &VideoPlayer::changed, this, &ShortPlayItem::updateSpinner);
            connect(player, &VideoPlayer::bufferingChanged, this, &ShortPlayItem::updateSpinner);
            connect(player, &VideoPlayer::errorOccurred, this, [this] {
                m_playerFailed = true;
                applyForm();
            });
        }
    }
    // These run for an unchanged player too, so setting it again refreshes the times and the
    // visible parts.
    updateTimes();
    applyForm();
}

void ShortPlayItem::setFailed(bool failed)
{
    if (failed == m_failed)
        return;
    m_failed = failed;
    applyForm();
}

bool ShortPlayItem::showsFailure() const
{
    // The pager's flag counts only while there is no player: after setFailed(true), setting a
    // player takes the failure away unless that player reports an error itself. A player's error
    // counts regardless of the flag.
    return m_playerFailed || (m_failed && !m_timedPlayer);
}

void ShortPlayItem::applyForm()
{
    // Until its player can play, only the spinner and the way back; a ready page, or one whose episode
    // cannot be played, has the whole overlay.
    const bool ready = m_timedPlayer && m_timedPlayer->isInitialized();
    const bool failure = showsFailure();
    m_author->setVisible(ready || failure);
    m_buttonColumn->setVisible(ready || failure);
    m_bottomBar->setVisible(ready || failure);
    m_timeRow->setVisible(ready && !failure && m_paused);
    m_failure->setVisible(failure);
    updateSpinner();
    layoutOverlay();
}

// The flag is kept even without a ready player, as applyForm reads it too. The times are renewed
// before the row shows, and the layout comes last because the row pushes the author block and the
// buttons up by 40 pixels.
void ShortPlayItem::setPaused(bool paused)
{
    m_paused = paused;
    updateTimes();
    m_timeRow->setVisible(paused && m_timedPlayer && m_timedPlayer->isInitialized());
    layoutOverlay();
}

void ShortPlayItem::updateTimes()
{
    // Milliseconds are cut to whole seconds, so 1999 shows as "00:01"; without a player both
    // labels read "00:00".
    const VideoPlayer *player = m_timedPlayer;
    m_position->setText(clockText(player ? player->positionMs() / 1000 : 0));
    m_duration->setText(clockText(player ? player->durationMs() / 1000 : 0));
}

void ShortPlayItem::updateSpinner()
{
    // Playing past the start counts as not buffering, whatever the player last said. A paused page keeps
    // its last frame without the spinner.
    const VideoPlayer *player = m_timedPlayer;
    // Buffering at position 0 counts as waiting, buffering at 1500 ms does not.
    const bool waiting = player && player->isBuffering() && player->positionMs() <= 0;
    const bool playing = player && player->isPlaying();
    // A failure rules the spinner out. Otherwise it shows while waiting, or when nothing plays and
    // the surface has no frame; so a page without player or frame spins, and one paused on a frame
    // does not.
    m_spinner->setVisible(!showsFailure() && (waiting || (!playing && !m_surface->hasFrame())));
}

void ShortPlayItem::layoutOverlay()
{
    m_bottomBar->setGeometry(0, height() - kBottomBarHeight, width(), kBottomBarHeight);
    // The lower edge shared by the author block and the buttons. On a page 800 high it is 800 - 48
    // - 12 = 740, and with the time row 740 - 28 - 12 = 700.
    int bottom = height() - kBottomBarHeight - kEpisodeOverlayMargin;
    // isHidden tells whether the row itself was hidden, so the layout is also right before the
    // page is shown; isVisible would be false then.
    if (!m_timeRow->isHidden()) {
        const int rowWidth = m_timeRow->sizeHint().width();
        m_timeRow->setGeometry((width() - rowWidth) / 2, bottom - kEpisodeTimeRowHeight, rowWidth,
                               kEpisodeTimeRowHeight);
        bottom -= kEpisodeTimeRowHeight + kEpisodeOverlayMargin;
    }
    const QSize column = m_buttonColumn->sizeHint();
    const int columnWidth = std::max(kEpisodeButtonColumnWidth, column.width());
    m_buttonColumn->setGeometry(width() - kEpisodeOverlayMargin - columnWidth, bottom - column.height(),
                                columnWidth, column.height());
    // The three margins are the left edge, the gap to the buttons and the right edge. On a page
    // 390 wide with a 64 wide column, 290 remain: the block runs from 12 to 302 and the buttons
    // start at 314.
    const int authorWidth = std::max(0, width() - 3 * kEpisodeOverlayMargin - columnWidth);
    // The block's height depends on its width, so it is asked for first and the top is then
    // counted up from the lower edge.
    const int authorHeight = m_author->layoutForWidth(authorWidth);
    m_author->setGeometry(kEpisodeOverlayMargin, bottom - authorHeight, authorWidth, authorHeight);
}

void ShortPlayItem::resizeEvent(QResizeEvent *)
{
    m_surface->setGeometry(rect());
    const QSize spinner = m_spinner->sizeHint();
    m_spinner->setGeometry(
        QRect(QPoint((width() - spinner.width()) / 2, (height() - spinner.height()) / 2), spinner));
    // A strip 40 high around the middle, with the text centred in it.
    m_failure->setGeometry(0, height() / 2 - 20, width(), 40);
    layoutOverlay();
    m_back->move(kEpisodeMargin, kEpisodeMargin);
    // Keeps the way back above its siblings, so nothing on the page covers it.
    m_back->raise();
}
