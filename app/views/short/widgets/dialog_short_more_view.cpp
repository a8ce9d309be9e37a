/*
 * Shows a sheet over the player with the drama's header, a tab of its episodes and a tab of other
 * dramas. The episode model copies the controller's list when the sheet is built; the delegate
 * turns a row into named regions, paints from those and reports clicks on them. A chosen row
 * closes the sheet and then tells the controller to change the video. The other dramas come from a
 * detached request started last in the constructor, whose reply adds cards to two columns. Code
 * that resumes after an await tests a QPointer before it touches a widget.
 */
#include "app/views/short/widgets/dialog_short_more_view.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/components/cached_network_image.h"
#include "app/components/image_cache.h"
#include "app/router/navigator.h"
#include "app/styles/thin_scroll_bar.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/utils.h"
#include "app/views/short/api_short.h"
#include "app/views/short/controller/short_play_controller.h"
#include "app/views/short/entity/short_home_list_entity.h"
#include "app/views/short/widgets/short_home_item.h"
#include "l10n/s.h"

namespace {

constexpr int kMoreCoverWidth = 60;
constexpr int kMoreCoverHeight = 80;
constexpr int kMoreRowCoverWidth = 54;
// The row layout and the current row's background both inset by this at the sides and by a literal
// 4 above and below. Change them in both places, or the background no longer fits its content.
constexpr int kMoreRowMargin = 12;

// Scales to device pixels and then sets the ratio, so the picture keeps its logical size and stays
// sharp: size 16 at ratio 2 gives at most 32 by 32 pixels, drawn as 16 by 16.
QPixmap shortMoreIcon(int n, int size, qreal ratio)
{
    QPixmap pixmap = QPixmap(QStringLiteral(":/assets/dynamics/icon_short_play_more_%1.png").arg(n))
                         .scaled(QSize(size, size) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

// The episodes and the current row are a snapshot; later changes in the controller do not reach
// the model through here.
ShortEpisodeListModel::ShortEpisodeListModel(std::vector<ShortEpisodeDetailEntity> episodes, int current,
                                             QString dramaCover, QObject *parent)
    : QAbstractListModel(parent), m_episodes(std::move(episodes)), m_current(current),
      m_dramaCover(std::move(dramaCover))
{
}

// The list is flat: a valid parent is itself a row, and rows have no children.
int ShortEpisodeListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_episodes.size());
}

// The title is the one thing served by role; the delegate gets the other fields through episodeAt.
QVariant ShortEpisodeListModel::data(const QModelIndex &index, int role) const
{
    const ShortEpisodeDetailEntity *episode = episodeAt(index.row());
    if (!episode || role != Qt::DisplayRole)
        return {};
    return episode->title.value_or(QString());
}

// Answers null for a row out of range, including the -1 of an invalid index, so callers test the
// pointer instead of the range. The pointer leads into m_episodes and holds only while that vector
// is unchanged.
const ShortEpisodeDetailEntity *ShortEpisodeListModel::episodeAt(int row) const
{
    return row >= 0 && row < int(m_episodes.size()) ? &m_episodes[size_t(row)] : nullptr;
}

// An episode without a cover of its own borrows the drama's. The result is empty for an unknown
// row.
QString ShortEpisodeListModel::coverOf(int row) const
{
    const ShortEpisodeDetailEntity *episode = episodeAt(row);
    if (!episode)
        return QString();
    const QString own = episode->coverUrl.value_or(QString());
    return Utils::isEmpty(own) ? m_dramaCover : own;
}

ShortEpisodeRowDelegate::ShortEpisodeRowDelegate(QListView *view) : RowDelegate(view), m_view(view)
{
    // One height for all rows, which the view's setUniformItemSizes depends on.
    setUniformRowHeight(kRowHeight);
}

// Works out the rectangle and text of each part of a row under a name that paintRow looks up
// again, so a name changed here must change there too. Without an episode the layout stays empty,
// and paintRow then paints nothing.
RowLayout ShortEpisodeRowDelegate::layoutRow(const QStyleOptionViewItem &option,
                                             const QModelIndex &index) const
{
    RowLayout layout;
    const auto *model = qobject_cast<const ShortEpisodeListModel *>(index.model());
    const ShortEpisodeDetailEntity *episode = model ? model->episodeAt(index.row()) : nullptr;
    if (!episode)
        return layout;
    const QRect row = option.rect.adjusted(kMoreRowMargin, 4, -kMoreRowMargin, -4);
    const QRect cover(row.left() + 8, row.top() + 6, kMoreRowCoverWidth, row.height() - 12);
    // The region's text is the resolved address, which paintRow uses both to look the picture up
    // and to load it.
    layout.add(QStringLiteral("cover"), cover, ImageCdnUrl::resolve(model->coverOf(index.row())));
    // The region exists for the current row alone; paintRow darkens the cover when it finds it.
    if (index.row() == model->currentRow())
        layout.add(QStringLiteral("watching"), cover, S::current()->short_play_more_3());
    if (const QString duration = episode->duration.value_or(QString()); !Utils::isEmpty(duration))
        layout.add(QStringLiteral("duration"),
                   QRect(cover.left(), cover.bottom() - 16, cover.width() - 3, 16), duration);
    const int textLeft = cover.right() + 12;
    // QRect::right() is left + width - 1. With an option 360 wide starting at 0, the cover spans
    // 20 to 73, the text starts at 85 and is 347 - 8 - 85 = 254 wide. A very narrow list gives 0
    // instead of a negative width.
    const int textWidth = std::max(0, row.right() - 8 - textLeft);
    layout.add(QStringLiteral("title"), QRect(textLeft, row.top() + 6, textWidth, 40),
               episode->title.value_or(QString()));
    const int countsTop = row.bottom() - 26;
    const struct {
        const char *name;
        std::int64_t count;
    } counts[] = {{"likes", episode->likeTotal},
                  {"collects", episode->collectTotal},
                  {"comments", episode->commentTotal}};
    // Each box is 64 wide and starts 70 after the last, leaving a gap of 6: from 85 they start at
    // 85, 155 and 225.
    int x = textLeft;
    for (const auto &c : counts) {
        layout.add(QString::fromLatin1(c.name), QRect(x, countsTop, 64, 20), QString::number(c.count));
        x += 70;
    }
    return layout;
}

void ShortEpisodeRowDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                       const QModelIndex &index, const RowLayout &layout) const
{
    const auto *model = qobject_cast<const ShortEpisodeListModel *>(index.model());
    if (!model || layout.regions().isEmpty())
        return;
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    // The painter is shared with the other rows, so the clip, fonts and pens set below must be
    // undone by the restore at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (index.row() == model->currentRow()) {
        QPainterPath background;
        background.addRoundedRect(QRectF(option.rect.adjusted(kMoreRowMargin, 4, -kMoreRowMargin, -4)), 8, 8);
        painter->fillPath(background, QColor(128, 128, 128, 40));
    }
    // The cover from the image cache once it is there; asked for once.
    const QRect cover = layout.rect(QStringLiteral("cover"));
    const QString url = layout.text(QStringLiteral("cover"));
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The size is in device pixels: a cover 54 wide at ratio 2 asks for 108. The lookup and the
    // load both pass this width with a height of 0, so they ask for the same size.
    const QSize decode = cover.size() * ratio;
    const QImage picture =
        url.isEmpty() ? QImage() : ImageCache::instance().memoryImage(url, QSize(decode.width(), 0));
    QPainterPath coverPath;
    coverPath.addRoundedRect(QRectF(cover), 4, 4);
    // Rounds the corners of the box, the picture and the dark overlay together, and cuts off what
    // the picture has beyond the cover.
    painter->setClipPath(coverPath);
    painter->fillRect(cover, QColor(0x33, 0x33, 0x33));
    if (!picture.isNull()) {
        // Fills the cover without distortion and centres the surplus. In a cover of 54 by 72, a
        // picture of 200 by 200 becomes 72 by 72 and loses 9 on each side to the clip.
        const QSizeF scaled =
            QSizeF(picture.size()).scaled(QSizeF(cover.size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target(QPointF(cover.center()) - QPointF(scaled.width() / 2, scaled.height() / 2),
                            scaled);
        painter->drawImage(target, picture);
    } else if (!url.isEmpty() && !m_asked.contains(url)) {
        // Marked before the load starts, because repaints may come while it runs and would start
        // it again. The address stays marked after a failure too.
        m_asked.insert(url);
        QPointer<QListView> view = m_view;
        // The lambda captures nothing and gets its values as parameters on purpose: a coroutine
        // copies its parameters into its frame, while captures live in the lambda object, which is
        // gone after this statement.
        startDetached(
            [](QString address, QSize size, QPointer<QListView> list) -> QCoro::Task<void> {
                try {
                    co_await ImageCache::instance().load(address, size);
                } catch (const std::exception &) {
                    co_return; // the dark box stays
                }
                // The list may have been destroyed during the load. If it lives, a repaint looks
                // the picture up again.
                if (list)
                    list->viewport()->update();
            }(url, QSize(decode.width(), 0), view),
            "ShortEpisodeRowDelegate: cover");
    }
    QFont font = option.font;
    if (layout.contains(QStringLiteral("watching"))) {
        painter->fillRect(cover, QColor(0, 0, 0, 90));
        font.setPixelSize(12);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(cover, Qt::AlignCenter, layout.text(QStringLiteral("watching")));
    }
    if (layout.contains(QStringLiteral("duration"))) {
        font.setPixelSize(10);
        painter->setFont(font);
        painter->setPen(Qt::white);
        painter->drawText(layout.rect(QStringLiteral("duration")), Qt::AlignRight | Qt::AlignVCenter,
                          layout.text(QStringLiteral("duration")));
    }
    // The title and the counts lie outside the cover and would be cut away by its clip.
    painter->setClipping(false);
    font.setPixelSize(14);
    painter->setFont(font);
    painter->setPen(theme.onSurface);
    const QRect title = layout.rect(QStringLiteral("title"));
    painter->drawText(title, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                      layout.text(QStringLiteral("title")));
    font.setPixelSize(12);
    painter->setFont(font);
    painter->setPen(QColor(0x99, 0x99, 0x99));
    // The picture number runs along with the names, so likes get picture 1, collects 2 and
    // comments 3; reordering the names would pair them with the wrong pictures.
    int icon = 1;
    for (const QString &name :
         {QStringLiteral("likes"), QStringLiteral("collects"), QStringLiteral("comments")}) {
        const QRect box = layout.rect(name);
        // The icon of 16 sits 2 below the top of the box of 20, which centres it; the number
        // starts 20 to the right, 4 past the icon.
        painter->drawPixmap(QPoint(box.left(), box.top() + 2), shortMoreIcon(icon++, 16, ratio));
        painter->drawText(box.adjusted(20, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, layout.text(name));
    }
    painter->restore();
}

// Reads the controller's state once to fill the sheet. A null controller is allowed and gives a
// sheet with empty texts and no episodes.
DialogShortMoreView::DialogShortMoreView(ShortPlayController *controller, std::function<void()> openShare,
                                         QWidget *parent)
    : QWidget(parent), m_controller(controller), m_openShare(std::move(openShare))
{
    setObjectName(QStringLiteral("DialogShortMoreView"));
    setFixedHeight(kHeight);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const ShortHomeListDetailEntity drama = controller ? controller->drama : ShortHomeListDetailEntity();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 12);
    column->setSpacing(10);

    // The drama.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_cover = new CachedNetworkImage(this);
    m_cover->setFit(CachedNetworkImage::Fit::cover);
    m_cover->setCornerRadius(4);
    m_cover->setFixedSize(kMoreCoverWidth, kMoreCoverHeight);
    if (const QString cover = drama.coverUrl.value_or(QString()); !cover.isEmpty())
        m_cover->setUrl(ImageCdnUrl::resolve(cover));
    header->addWidget(m_cover, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto *name = new QLabel(drama.name.value_or(QString()), this);
    // By default QLabel detects rich text by itself, so a name containing tags would be rendered
    // as markup.
    name->setTextFormat(Qt::PlainText);
    name->setWordWrap(true);
    name->setMaximumHeight(44);
    name->setStyleSheet(
        QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(theme.onSurface.name()));
    m_meta = new QLabel(ShortHomeItem::metaText(drama), this);
    m_meta->setTextFormat(Qt::PlainText);
    m_meta->setStyleSheet(QStringLiteral("color: #999999; font-size: 12px;"));
    texts->addWidget(name);
    texts->addWidget(m_meta);
    texts->addStretch(1);
    header->addLayout(texts, 1);
    column->addLayout(header);
    auto *intro = new QLabel(drama.intro.value_or(QString()), this);
    intro->setTextFormat(Qt::PlainText);
    intro->setWordWrap(true);
    intro->setMaximumHeight(38);
    intro->setStyleSheet(QStringLiteral("color: #888888; font-size: 13px;"));
    column->addWidget(intro);
    auto *divider = new QFrame(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.divider.name()));
    column->addWidget(divider);

    m_tabs = new QTabBar(this);
    m_tabs->addTab(S::current()->short_play_more_1());
    m_tabs->addTab(S::current()->short_play_more_2());
    m_tabs->setExpanding(true);
    m_tabs->setDrawBase(false);
    m_tabs->setStyleSheet(
        QStringLiteral(
            "QTabBar::tab { padding: 6px 12px; border-radius: 14px; color: %1; background: transparent; }"
            "QTabBar::tab:selected { background: %2; color: white; }")
            .arg(theme.onSurface.name(), QColor(0x00, 0x63, 0xFF).name()));
    column->addWidget(m_tabs);
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);
    // Tabs and pages are paired by index alone: the episodes must be added to the stack first and
    // the other dramas second.
    connect(m_tabs, &QTabBar::currentChanged, m_pages, &QStackedWidget::setCurrentIndex);

    // The episodes, and the two pills under them.
    auto *episodes = new QWidget;
    auto *episodesColumn = new QVBoxLayout(episodes);
    episodesColumn->setContentsMargins(0, 0, 0, 0);
    episodesColumn->setSpacing(10);
    m_list = new QListView(episodes);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    QColor thumb = theme.onSurface;
    thumb.setAlpha(60);
    // The platform's light bar with arrows would glare on the dark sheet.
    m_list->verticalScrollBar()->setStyleSheet(thinScrollBarStyle(thumb));
    // Without a controller the current row is -1, which equals no row, so none is marked as being
    // watched.
    m_model = new ShortEpisodeListModel(
        controller ? controller->episodes : std::vector<ShortEpisodeDetailEntity>(),
        controller ? controller->currentIndex : -1, drama.coverUrl.value_or(QString()), this);
    m_delegate = new ShortEpisodeRowDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    // The name of the region is ignored: a click on the cover, the title or a count chooses the
    // same episode.
    connect(m_delegate, &RowDelegate::regionClicked, this,
            [this](const QModelIndex &index, const QString &) { chooseEpisode(index.row()); });
    episodesColumn->addWidget(m_list, 1);
    auto *pills = new QHBoxLayout;
    pills->setSpacing(12);
    const auto pill = [&](const QString &text, int icon) {
        auto *button = new QPushButton(text, episodes);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(36);
        // The pictures are dark strokes; they take the text's colour so they read on a dark sheet too.
        QPixmap glyph = shortMoreIcon(icon, 16, devicePixelRatioF());
        {
            // SourceIn keeps the transparency of the strokes and replaces their colour. The inner
            // scope ends the painter before the pixmap goes into the icon.
            QPainter tint(&glyph);
            tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
            tint.fillRect(QRect(QPoint(0, 0), glyph.size()), theme.onSurface);
        }
        button->setIcon(QIcon(glyph));
        button->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; border: 1px solid %2; border-radius: 18px;"
                           " background: transparent; font-size: 14px; }")
                .arg(theme.onSurface.name(), theme.divider.name()));
        pills->addWidget(button, 1);
        return button;
    };
    m_share = pill(S::current()->short_play_more_4(), 4);
    m_follow = pill(S::current()->short_play_more_5(), 5);
    // Sharing opens over this sheet, which stays.
    connect(m_share, &QPushButton::clicked, this, [this] {
        if (m_openShare)
            m_openShare();
    });
    // The controller is tested at the click, since it may have changed since the sheet was built.
    connect(m_follow, &QPushButton::clicked, this, [this] {
        if (m_controller)
            startDetached(m_controller->favoritePost(), "DialogShortMoreView: collect");
    });
    episodesColumn->addLayout(pills);
    m_pages->addWidget(episodes);

    // Other dramas in two columns.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->verticalScrollBar()->setStyleSheet(thinScrollBarStyle(thumb));
    scroll->viewport()->setAutoFillBackground(false);
    auto *grid = new QWidget;
    grid->setAutoFillBackground(false);
    auto *columns = new QHBoxLayout(grid);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(8);
    // Taken by reference so that the new layout is stored in m_columns, where addCard finds it.
    for (QVBoxLayout *&side : m_columns) {
        side = new QVBoxLayout;
        side->setSpacing(8);
        // The stretch stays last and pushes the cards to the top; addCard inserts in front of it.
        side->addStretch(1);
        columns->addLayout(side, 1);
    }
    scroll->setWidget(grid);
    grid->setAutoFillBackground(false);
    m_pages->addWidget(scroll);

    // Started after the columns exist: a QCoro task runs at once up to its first suspension, and
    // what follows adds cards to them.
    startDetached(loadRecommendations(), "DialogShortMoreView: other dramas");
}

void DialogShortMoreView::chooseEpisode(int row)
{
    // Closing may destroy the sheet and its members with it, so the controller is held in a local
    // guard first and no member is used after closeSheet.
    QPointer<ShortPlayController> controller = m_controller;
    closeSheet();
    if (controller)
        controller->changeVideo(row);
}

// Does nothing when no navigator is found for the sheet.
void DialogShortMoreView::closeSheet()
{
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

// Fetches one page of other dramas and adds a card for each. It runs detached, so it must cope
// with the sheet going away before the reply comes.
QCoro::Task<void> DialogShortMoreView::loadRecommendations()
{
    const ShortHomeListDetailEntity drama = m_controller ? m_controller->drama : ShortHomeListDetailEntity();
    // The id of the drama on show goes along as the one to leave out; a drama without an id gives
    // an empty text.
    const QString exclude = drama.id ? QString::number(*drama.id) : QString();
    QPointer<DialogShortMoreView> self(this);
    auto request = ApiShort::getShortList(1, kRecommendationPageSize, QString(), exclude);
    const BaseResponse response = co_await std::move(request);
    // self comes first, as the members below are gone if the sheet is. A failed reply ends here
    // with m_loaded unchanged and no signal, so a listener must not count on one.
    if (!self || !response.isSuccess())
        co_return;
    // A reply without "lists" is a page without dramas.
    const auto page = response.read<ShortHomeListEntity>(ReadMode::strict, Decrypt::no);
    if (page) {
        for (const ShortHomeListDetailEntity &other :
             page->lists.value_or(std::vector<ShortHomeListDetailEntity>()))
            addCard(other);
    }
    // Reached even when the page could not be read or its list is empty: the signal tells that a
    // successful reply was handled, not that cards were added.
    m_loaded = true;
    emit recommendationsArrived();
}

void DialogShortMoreView::addCard(const ShortHomeListDetailEntity &drama)
{
    auto *card = new ShortHomeItem(drama, true);
    // The next card goes under the shorter column.
    int heights[2] = {0, 0};
    for (const ShortHomeItem *placed : std::as_const(m_cards))
        heights[placed->property("column").toInt()] += placed->heightForWidth(160) + 8;
    const int side = heights[1] < heights[0] ? 1 : 0;
    // The next call reads the column back from this property; a card without it would count as
    // left.
    card->setProperty("column", side);
    // count() - 1 is the place just before the closing stretch, so cards keep the order of the
    // reply within a column.
    m_columns[side]->insertWidget(m_columns[side]->count() - 1, card);
    m_cards << card;
}

void DialogShortMoreView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape reaches 12 below the widget, so its lower rounded corners fall outside and the
    // sheet looks rounded at the top but square at the bottom.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 12), 12, 12);
    painter.fillPath(path, ThemeManager::currentOrFallbackTheme().card);
}
