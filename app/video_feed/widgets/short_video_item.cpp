/*
 * Shows one post of the feed as a full page: cover, video, spinner, author block, goods link and
 * action buttons, stacked over black. The constructor builds the widgets and starts
 * _initController, which opens the player and begins playback if the page is active or was resumed
 * meanwhile. bind reuses the page for another post, and the m_binding counter lets an opening that
 * is still waiting see that it is out of date. m_isPlaying and m_isPaused hold what is wanted of
 * the player, so pause and resume also work before it is ready. Counts and texts arrive through
 * showState, and taps leave as signals.
 */
#include "app/video_feed/widgets/short_video_item.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "app/components/cached_network_image.h"
#include "app/components/spin_kit_circle.h"
#include "app/components/video_player.h"
#include "app/components/video_surface.h"
#include "app/components/visibility_watcher.h"
#include "app/utils/detached_task.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/utils.h"
#include "app/video_feed/widgets/interaction_button.h"
#include "app/video_feed/widgets/video_author_block.h"
#include "app/video_feed/widgets/video_feed_header.h"
#include "l10n/s.h"

namespace {

constexpr int kVideoPostPlayIconSize = 64;
constexpr int kVideoPostSpinnerSize = 40;

// The half-transparent play circle of a paused page.
class VideoPostPlayCircle : public QWidget {
public:
    explicit VideoPostPlayCircle(QWidget *parent) : QWidget(parent)
    {
        // Taps on the circle go through to the page beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 90));
        painter.drawEllipse(box);
        painter.setBrush(QColor(255, 255, 255, 200));
        const QPointF c = box.center();
        // At the 64 pixel size the box is 60 wide and r is 13.2: the back edge lies 9.24 left of
        // the centre and the tip 14.52 right of it. The uneven offsets keep the triangle's weight
        // near the middle of the circle.
        const qreal r = box.width() * 0.22;
        const QPointF triangle[3] = {c + QPointF(-r * 0.7, -r), c + QPointF(-r * 0.7, r),
                                     c + QPointF(r * 1.1, 0)};
        painter.drawPolygon(triangle, 3);
    }
};

} // namespace

// With two or more entries the second is the video, unless it is empty. A single entry serves as
// both video and cover, and an empty list gives an empty address, which _initController takes as
// nothing to play.
QString ShortVideoItem::videoUrlOf(const DynamicsDetailEntity &post)
{
    const QStringList urls = post.fileUrls.value_or(QStringList());
    if (urls.size() >= 2 && !urls.at(1).isEmpty())
        return urls.at(1);
    return urls.isEmpty() ? QString() : urls.first();
}

QString ShortVideoItem::coverUrlOf(const DynamicsDetailEntity &post)
{
    const QStringList urls = post.fileUrls.value_or(QStringList());
    return urls.isEmpty() ? QString() : urls.first();
}

ShortVideoItem::ShortVideoItem(std::shared_ptr<DynamicsDetailEntity> post, bool active, QWidget *parent)
    : QWidget(parent), m_post(std::move(post)), m_active(active)
{
    setObjectName(QStringLiteral("ShortVideoItem"));
    // Promises Qt that paintEvent covers the whole widget, which its black fill does. If that fill
    // goes, this attribute must go too.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_cover = new CachedNetworkImage(this);
    m_cover->setFit(CachedNetworkImage::Fit::contain);
    // The white texts and buttons lie over the cover: while it loads, and when there is none or it fails,
    // the page stays black rather than the light grey box other pictures wait in.
    const CachedNetworkImage::Painter blackBox = [](QPainter &painter, const QRect &box) {
        painter.fillRect(box, Qt::black);
    };
    m_cover->setPlaceholder(blackBox);
    m_cover->setErrorWidget(blackBox);
    showCover();
    // Siblings created later lie on top, so the order here is the stacking order: cover, video,
    // spinner, overlay, author block and buttons, header, play circle.
    m_surface = new VideoSurface(this);
    m_surface->setFillsBackground(false);
    m_surface->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spinner = new SpinKitCircle(Qt::white, kVideoPostSpinnerSize, 1200, this);
    m_overlay = new QWidget(this);
    m_overlay->setObjectName(QStringLiteral("videoPostOverlay"));
    m_overlay->setAttribute(Qt::WA_TransparentForMouseEvents);
    buildOverlay();
    m_header = new VideoFeedHeader(this);
    m_playIcon = new VideoPostPlayCircle(this);
    m_playIcon->hide();
    connect(m_header, &VideoFeedHeader::backRequested, this, &ShortVideoItem::backRequested);
    connect(m_surface, &VideoSurface::firstFrame, this, &ShortVideoItem::updateSpinner);
    m_watcher = new VisibilityWatcher(this);
    connect(m_watcher, &VisibilityWatcher::visibilityChanged, this, &ShortVideoItem::onVisibilityChanged);
    updateSpinner();
    // Started last, because the task works on m_surface and m_playIcon, which must exist by then.
    startDetached(_initController(), "ShortVideoItem: player");
}

// A reused page whose new post has no cover must still clear the old picture, so an empty address
// is set in that case. The call is skipped only when both the new and the present address are
// empty.
void ShortVideoItem::showCover()
{
    const QString cover = coverUrlOf(*m_post);
    // Without a cover the page stays black (the error box is black too).
    if (!cover.isEmpty() || !m_cover->url().isEmpty())
        m_cover->setUrl(cover.isEmpty() ? QString() : ImageCdnUrl::resolve(cover));
}

void ShortVideoItem::bind(std::shared_ptr<DynamicsDetailEntity> post, bool active)
{
    // Raised before anything else, so an _initController still waiting for the previous post finds
    // a different number and stops.
    ++m_binding;
    // The surface lets go of the player before reset() destroys it; the other way round it would
    // hold a dangling pointer.
    m_surface->setPlayer(nullptr);
    if (m_player)
        m_player->pause();
    m_player.reset();
    // The post is replaced before the calls below, since showCover, the author block and
    // _initController read it. Counts, texts and the goods link are not refreshed here; showState
    // fills them.
    m_post = std::move(post);
    m_active = active;
    m_isPlaying = false;
    m_isPaused = false;
    m_showPlay = false;
    m_playIcon->hide();
    showCover();
    m_author->setAuthor(m_post->userId, m_post->userNickName.value_or(QString()));
    updateSpinner();
    startDetached(_initController(), "ShortVideoItem: player");
}

ShortVideoItem::~ShortVideoItem()
{
    if (m_player)
        m_player->pause();
}

QCoro::Task<void> ShortVideoItem::_initController()
{
    const QString url = videoUrlOf(*m_post);
    if (url.isEmpty())
        co_return;
    QPointer<ShortVideoItem> self(this);
    // Copied before the wait and compared after it. The object can be alive and yet show another
    // post, so the QPointer check alone is not enough.
    const quint64 binding = m_binding;
    std::unique_ptr<VideoPlayer> player = VideoPlayer::create(QUrl(url));
    if (!player) {
        qDebug().noquote() << QStringLiteral("视频初始化失败: no video player for ") + url;
        co_return;
    }
    // A plain pointer beside the owning m_player. It may be used after the wait only if the
    // binding is unchanged, because bind destroys the player.
    VideoPlayer *made = player.get();
    m_player = std::move(player);
    connect(made, &VideoPlayer::bufferingChanged, this, &ShortVideoItem::updateSpinner);
    try {
        auto initializing = made->initialize();
        co_await std::move(initializing);
    } catch (const std::exception &e) {
        // A page shown for another post meanwhile released this player: nothing failed.
        if (self && m_binding == binding)
            qDebug().noquote() << QStringLiteral("视频初始化失败: ") + QString::fromStdString(e.what());
        co_return;
    }
    // The page went (or shows another post) while the player opened: its player went with it.
    if (!self || m_binding != binding)
        co_return;
    made->setLooping(true);
    m_surface->setPlayer(made);
    // Applies what was asked while the player was opening. An inactive page that was resumed
    // meanwhile starts now, and an active page that was paused meanwhile stays still.
    if ((m_active || m_isPlaying) && !m_isPaused) {
        m_isPlaying = true;
        made->play();
        m_showPlay = false;
        m_playIcon->hide();
    }
}

void ShortVideoItem::pause()
{
    setPlaying(false);
}

void ShortVideoItem::resume()
{
    setPlaying(true);
}

// Records the wish first and then acts on the player. If the player is missing or not yet
// initialized, a resume only sets the flags, and _initController calls play() once it is ready.
// The play circle follows the wish, not the player's real state.
void ShortVideoItem::setPlaying(bool playing)
{
    m_isPlaying = playing;
    m_isPaused = !playing;
    if (m_player && !playing)
        m_player->pause();
    else if (m_player && m_player->isInitialized())
        m_player->play();
    m_showPlay = !playing;
    m_playIcon->setVisible(!playing);
}

void ShortVideoItem::clickPlay()
{
    // Decides by the recorded wish, so a second tap while the player is still opening takes the
    // first one back.
    if (m_isPlaying)
        pause();
    else
        resume();
}

void ShortVideoItem::onVisibilityChanged(double fraction)
{
    // Fully out of view pauses. Coming back above half resumes only an active page that is not
    // marked paused; fractions above 0 and up to 0.5 change nothing, so a page halfway through a
    // swipe keeps its state.
    if (fraction == 0)
        pause();
    else if (fraction > 0.5 && !m_isPaused && m_active)
        resume();
}

void ShortVideoItem::updateSpinner()
{
    // Shown until the surface has a frame, and again whenever the player is buffering. The null
    // check covers the time before a player exists and posts without a video.
    m_spinner->setVisible(!m_surface->hasFrame() || (m_player && m_player->isBuffering()));
}

QRect ShortVideoItem::playIconRect() const
{
    // Centred: on a page of 400 by 800 the circle's corner is at 168, 368.
    return QRect((width() - kVideoPostPlayIconSize) / 2, (height() - kVideoPostPlayIconSize) / 2,
                 kVideoPostPlayIconSize, kVideoPostPlayIconSize);
}

void ShortVideoItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
}

void ShortVideoItem::resizeEvent(QResizeEvent *)
{
    m_cover->setGeometry(rect());
    m_surface->setGeometry(rect());
    const QSize spinner = m_spinner->sizeHint();
    // The spinner keeps its own preferred size in the centre, while cover, video and overlay fill
    // the page.
    m_spinner->setGeometry(
        QRect(QPoint((width() - spinner.width()) / 2, (height() - spinner.height()) / 2), spinner));
    m_overlay->setGeometry(rect());
    layoutOverlay();
    m_header->setGeometry(0, 0, width(), m_header->height());
    m_playIcon->setGeometry(playIconRect());
}

namespace {
constexpr int kOverlayMargin = 12;
constexpr int kButtonColumnWidth = 64;

// The full number without shortening: 12000 shows as 12000.
QString countText(std::int64_t count)
{
    return QString::number(count);
}
} // namespace

void ShortVideoItem::buildOverlay()
{
    // The parent is the page, not m_overlay: that widget is transparent for the mouse, which in Qt
    // shuts out its children too, and the avatar and follow button need their taps.
    m_author = new VideoAuthorBlock(m_post->userId, m_post->userNickName.value_or(QString()), this);
    connect(m_author, &VideoAuthorBlock::avatarTapped, this, &ShortVideoItem::avatarTapped);
    connect(m_author, &VideoAuthorBlock::followTapped, this, &ShortVideoItem::followTapped);
    // The block is anchored at the bottom, so when its height changes its top edge has to be
    // worked out again.
    connect(m_author, &VideoAuthorBlock::heightChanged, this, &ShortVideoItem::layoutOverlay);

    // The goods link: a tap on any of it opens the product.
    auto *goods = new QPushButton;
    goods->setObjectName(QStringLiteral("videoPostGoods"));
    goods->setCursor(Qt::PointingHandCursor);
    goods->setFixedHeight(44);
    goods->setStyleSheet(QStringLiteral("QPushButton#videoPostGoods { background: rgba(0, 0, 0, 0.45);"
                                        " border: none; border-radius: 6px; }"));
    connect(goods, &QPushButton::clicked, this, &ShortVideoItem::goodsTapped);
    auto *goodsRow = new QHBoxLayout(goods);
    goodsRow->setContentsMargins(4, 4, 8, 4);
    goodsRow->setSpacing(8);
    m_goodsImage = new CachedNetworkImage(goods);
    m_goodsImage->setFit(CachedNetworkImage::Fit::cover);
    m_goodsImage->setFixedSize(36, 36);
    m_goodsName = new QLabel(goods);
    m_goodsName->setTextFormat(Qt::PlainText);
    m_goodsName->setStyleSheet(QStringLiteral("color: white; font-size: 13px;"));
    auto *look = new QLabel(S::current()->dynamics_detail_look_goods_hint() + QStringLiteral(" ›"), goods);
    look->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 0.8); font-size: 12px;"));
    // The picture and labels let clicks through, so a tap on them lands on the button and
    // goodsTapped is emitted.
    for (QWidget *part : {static_cast<QWidget *>(m_goodsImage), static_cast<QWidget *>(m_goodsName),
                          static_cast<QWidget *>(look)})
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    goodsRow->addWidget(m_goodsImage);
    goodsRow->addWidget(m_goodsName, 1);
    goodsRow->addWidget(look);
    m_goods = goods;
    m_author->addBelow(m_goods);

    m_buttonColumn = new QWidget(this);
    auto *column = new QVBoxLayout(m_buttonColumn);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Like and collect start without an icon because theirs depends on the post's state;
    // showState(nullptr) at the end of this method sets them.
    m_like = new InteractionButton(QString(), QString(), m_buttonColumn);
    m_comment = new InteractionButton(QStringLiteral("assets/dynamics/icon_video_comment.png"), QString(),
                                      m_buttonColumn);
    m_collect = new InteractionButton(QString(), QString(), m_buttonColumn);
    m_more = new InteractionButton(QStringLiteral("assets/dynamics/icon_video_share.png"), QString(),
                                   m_buttonColumn);
    for (InteractionButton *button : {m_like, m_comment, m_collect, m_more})
        column->addWidget(button, 0, Qt::AlignHCenter);
    connect(m_like, &InteractionButton::clicked, this, &ShortVideoItem::likeTapped);
    connect(m_comment, &InteractionButton::clicked, this, &ShortVideoItem::commentTapped);
    connect(m_collect, &InteractionButton::clicked, this, &ShortVideoItem::collectTapped);
    connect(m_more, &InteractionButton::clicked, this, &ShortVideoItem::moreTapped);
    showState(nullptr);
}

// Likes and the comment total come from the page's own post. Collect, follow, title, text and
// goods come from `current`, which may be null; then the collect button has its border icon and no
// number, the texts are empty and the goods link is hidden.
void ShortVideoItem::showState(const DynamicsDetailEntity *current)
{
    const DynamicsDetailEntity &own = *m_post;
    m_like->setIcon(own.isLike == 1 ? QStringLiteral("assets/dynamics/icon_video_like.png")
                                    : QStringLiteral("assets/dynamics/icon_video_like_border.png"));
    m_like->setLabel(countText(own.likeTotal));
    m_comment->setLabel(countText(own.commentTotal.value_or(0)));
    const bool collected = current && current->isCollect == 1;
    m_collect->setIcon(collected ? QStringLiteral("assets/dynamics/icon_video_collect.png")
                                 : QStringLiteral("assets/dynamics/icon_video_collect_border.png"));
    m_collect->setLabel(current ? countText(current->collectTotal) : QString());
    m_author->setFollowing(current && current->isFollowerAuthor == 1);
    m_author->setTitle(current ? current->title.value_or(QString()) : QString());
    m_author->setContent(current ? current->content.value_or(QString()) : QString());
    const QString productId = current ? current->productId.value_or(QString()) : QString();
    m_goods->setVisible(!Utils::isEmpty(productId));
    if (current && !Utils::isEmpty(productId)) {
        // One line: a long name is cut with an ellipsis.
        const QString name = current->productName.value_or(QString());
        // The cut is measured with the label's own font at a fixed 160 pixels, so it does not
        // adapt to the page width.
        m_goodsName->setText(m_goodsName->fontMetrics().elidedText(name, Qt::ElideRight, 160));
        m_goodsImage->setUrl(ImageCdnUrl::resolve(current->productImg.value_or(QString())));
    }
    // Last, because the new labels, texts and goods row change the sizes that the layout reads.
    layoutOverlay();
}

void ShortVideoItem::layoutOverlay()
{
    if (!m_author)
        return;
    const QSize column = m_buttonColumn->sizeHint();
    // The column is at least 64 wide and grows with a wider label, which narrows the author block
    // by the same amount.
    const int columnWidth = std::max(kButtonColumnWidth, column.width());
    m_buttonColumn->setGeometry(width() - kOverlayMargin - columnWidth,
                                height() - kOverlayMargin - column.height(), columnWidth, column.height());
    // The three margins are the left edge, the gap and the right edge. On a page 400 wide with a
    // 64 column, the column starts at 324 and the block gets 300, from 12 to 312. A very narrow
    // page gives 0 instead of a negative width.
    const int authorWidth = std::max(0, width() - 3 * kOverlayMargin - columnWidth);
    // The height depends on the width because text wraps, so it is asked for first and the top
    // follows from it: height 800 and a block of 120 give 668.
    const int authorHeight = m_author->layoutForWidth(authorWidth);
    m_author->setGeometry(kOverlayMargin, height() - kOverlayMargin - authorHeight, authorWidth,
                          authorHeight);
}

// This and the accessors below hand out parts of the author block, which buildOverlay makes once
// and bind keeps.
HttpHeaderNetWorkImage *ShortVideoItem::avatar() const
{
    return m_author->avatar();
}

QLabel *ShortVideoItem::nickname() const
{
    return m_author->nickname();
}

QPushButton *ShortVideoItem::followButton() const
{
    return m_author->followButton();
}

QLabel *ShortVideoItem::title() const
{
    return m_author->title();
}

ExpandableMoreTextField *ShortVideoItem::content() const
{
    return m_author->content();
}

QScrollArea *ShortVideoItem::contentBox() const
{
    return m_author->contentBox();
}
