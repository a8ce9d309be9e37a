/*
 * Turns a search hit into a row or grid tile in two steps that share a RowLayout: layoutRow()
 * decides which named regions exist, where they lie and what text they carry, and paintRow() draws
 * from those regions without going back to the hit. The form chosen with setForm() selects the
 * geometry, and in the media form the tile shape and grid width also count. The static helpers
 * derive the displayed strings from the hit, parsing its text as JSON for files and videos.
 * Avatars and thumbnails come from two separate caches, whose loaded signals are both passed on as
 * picturesChanged().
 */
#include "app/views/chat/search/search_history_delegate.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/components/list/paged_record_model.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/other_utils.h"
#include "app/utils/utils.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/chat/entity/file_msg_entity.h"
#include "app/views/chat/entity/search_chat_history_entity.h"
#include "app/views/chat/entity/video_msg_entity.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/chat/rows/chat_row_painter.h"
#include "app/views/chat/widget/rich_text_util.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "l10n/s.h"

namespace {

using HitModel = PagedRecordModel<SearchChatHistoryEntity>;

const QColor kSearchGrey(0x99, 0x99, 0x99);
constexpr int kSearchGap = 10;
constexpr int kFileGap = 12;
// Tiles decode at this side (device pixels) and are cropped to cover.
constexpr int kThumbDecode = 400;
constexpr int kTileRadius = 6;

// Falls back to the light theme when there is no ThemeManager instance.
const AppTheme &searchTheme()
{
    const ThemeManager *manager = ThemeManager::instance();
    return manager ? manager->currentTheme() : theme_constants::lightTheme();
}

// Gives the hit's text as a JSON object. Missing text, text that does not parse and JSON of
// another kind, such as an array, all give nullopt, so the fromJson() calls are handed objects
// only.
std::optional<Json> searchBody(const SearchChatHistoryEntity &hit)
{
    if (!hit.text)
        return std::nullopt;
    std::optional<Json> body = json_util::parse(*hit.text);
    if (!body || !body->is_object())
        return std::nullopt;
    return body;
}

// Catches ChatJsonError here because the result is used while laying out rows: one malformed body
// gives nullopt, and thus an empty name, rather than an exception leaving the delegate.
std::optional<FileMsgEntity> searchFileBody(const SearchChatHistoryEntity &hit)
{
    const std::optional<Json> body = searchBody(hit);
    if (!body)
        return std::nullopt;
    try {
        return FileMsgEntity::fromJson(*body);
    } catch (const ChatJsonError &) {
        return std::nullopt;
    }
}

// A hit without a date is formatted as time 0.
QString searchTimeOf(const SearchChatHistoryEntity &hit)
{
    return MessageDateUtils::timeUtils(QString(), hit.date.value_or(0));
}

// Fills the box with the image, cropped around its centre, or with plain grey when the image is
// null. Save and restore keep the rounded clip from affecting whatever is painted next.
void paintCover(QPainter &painter, const QRect &box, const QImage &image, qreal radius)
{
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(box), radius, radius);
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (image.isNull()) {
        painter.fillRect(box, QColor(0xE5, 0xE5, 0xE5));
    } else {
        // Expanding keeps the proportions and covers the whole box: a 400 by 300 image in an 80 by
        // 80 box becomes 106 by 80, and the clip cuts off the 26 that stick out at the sides.
        const QSize scaled = image.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        QRect target(QPoint(0, 0), scaled);
        target.moveCenter(box.center());
        painter.drawImage(target, image);
    }
    painter.restore();
}

} // namespace

// The avatar cache is created with 110, twice the side an avatar is drawn at; thumbnails use their
// own cache because of their larger decode size. Both caches are children of the delegate.
SearchHistoryDelegate::SearchHistoryDelegate(QObject *parent)
    : RowDelegate(parent), m_avatars(new RowAvatarCache(2 * kAvatar, this)),
      m_thumbnails(new RowAvatarCache(kThumbDecode, this))
{
    connect(m_avatars, &RowAvatarCache::loaded, this, &SearchHistoryDelegate::picturesChanged);
    connect(m_thumbnails, &RowAvatarCache::loaded, this, &SearchHistoryDelegate::picturesChanged);
    // m_form already has this value, but the call is needed to set the matching row height.
    setForm(Form::conversations);
}

SearchHistoryDelegate::~SearchHistoryDelegate() = default;

// Switches the form and the fixed row height together. Conversations and messages get 55 + 10 + 10
// = 75. Files get 44 + 10 + 10 = 64, where 44 is the height of the two text rows placed in
// layoutRow(): 2 + 20 + 4 + 18. The media form does not use this height, since rowHeight() and
// sizeHint() take it from the grid.
void SearchHistoryDelegate::setForm(Form form)
{
    m_form = form;
    const int inner = form == Form::files ? std::max(kFileIcon, 44) : kAvatar;
    setUniformRowHeight(inner + 2 * kCardPadding + 2 * kCardMarginV);
}

// At a width of 400 a cell is 100 wide and its tile 85, so image cells are 100 by 90 and video
// cells 100 by 175. The lower bounds of 1 keep the size positive in a very narrow or not yet sized
// view.
QSize SearchHistoryDelegate::gridSizeFor(int viewportWidth) const
{
    const int cell = std::max(1, viewportWidth / kColumns);
    const int tileWidth = std::max(1, cell - kCardMarginH);
    const int tileHeight = m_videoTiles ? 2 * tileWidth : tileWidth;
    return QSize(cell, tileHeight + kCardMarginV);
}

// Prefers the width set by the page, then the viewport of the view being painted. Without a view
// the option's rect is taken for one cell, hence the multiplication by the column count.
int SearchHistoryDelegate::gridWidthIn(const QStyleOptionViewItem &option) const
{
    if (m_gridWidth > 0)
        return m_gridWidth;
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    return view ? view->viewport()->width() : option.rect.width() * kColumns;
}

int SearchHistoryDelegate::rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (m_form == Form::media)
        return gridSizeFor(gridWidthIn(option)).height();
    return RowDelegate::rowHeight(option, index);
}

QSize SearchHistoryDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    if (m_form != Form::media)
        return RowDelegate::sizeHint(option, index);
    return gridSizeFor(gridWidthIn(option));
}

// At a width of 400 the cells start at 0, 100, 200 and 300 and the 85 wide tiles at 15, 110, 205
// and 300. Each column moves its tile 5 further left within the cell, which leaves gaps of 10 and
// a right margin of 15. Cell width, column count and both margins are tied together by this sum.
QRect SearchHistoryDelegate::tileRect(const QStyleOptionViewItem &option) const
{
    // Cells are a quarter of the width each; tiles keep 15 from both sides and 10 between each other, so
    // the tile's place in its cell depends on the column.
    const QSize cell = gridSizeFor(gridWidthIn(option));
    // The clamp keeps the column within 0 to 3 even when the rect lies outside the four cells.
    const int column = std::clamp(option.rect.x() / std::max(1, cell.width()), 0, kColumns - 1);
    const int tileWidth = cell.width() - kCardMarginH;
    const int left = option.rect.x() + kCardMarginH - column * kCardMarginV;
    return QRect(left, option.rect.y() + kCardMarginV, tileWidth, cell.height() - kCardMarginV);
}

// The sender's display name stands in when the friend or group has no name on record. A chat type
// other than 0 and 2 skips both lookups and leaves the name empty, without using that fallback.
QString SearchHistoryDelegate::conversationName(const SearchChatHistoryEntity &hit)
{
    const QString fallback = hit.senderDisplayName.value_or(QString());
    QString name;
    if (hit.chatType == 0) {
        const FriendRecord friendRecord =
            FriendVm::instance().getFriendInfoByUid(hit.dataId.value_or(QString()));
        name = friendRecord && friendRecord->nickname ? *friendRecord->nickname : fallback;
    } else if (hit.chatType == 2) {
        const GroupInfoEntity group = GroupVm::instance().getGroupInfoEntity(hit.dataId.value_or(QString()));
        name = group.g_name ? *group.g_name : fallback;
    }
    return Utils::truncateText(name, kNameChars);
}

QString SearchHistoryDelegate::conversationLine(const SearchChatHistoryEntity &hit)
{
    // A missing count does not equal 1, so it takes the counting branch below and is shown as 0.
    if (hit.resultCount == 1)
        return hit.text.value_or(QString());
    const qint64 count = hit.resultCount.value_or(0);
    return S::current()->search_all_chat_history_count(count);

}

QString SearchHistoryDelegate::conversationTime(const SearchChatHistoryEntity &hit)
{
    return hit.resultCount == 1 ? searchTimeOf(hit) : QString();
}

// The prefix tells paintRow() which avatar to draw, and it strips the prefix by length, so the
// spelling here and the offsets there must agree.
QString SearchHistoryDelegate::conversationAvatar(const SearchChatHistoryEntity &hit)
{
    return (hit.chatType == 0 ? QStringLiteral("user:") : QStringLiteral("group:")) +
           hit.dataId.value_or(QString());
}

// For message type 6 the text is a JSON body holding the cover's address; for other types the text
// itself is returned as the address.
QString SearchHistoryDelegate::thumbnailOf(const SearchChatHistoryEntity &hit)
{
    if (hit.msgType != 6)
        return hit.text.value_or(QString());
    const std::optional<Json> body = searchBody(hit);
    if (!body)
        return QString();
    try {
        return VideoMsgEntity::fromJson(*body).videoUrlCover.value_or(QString());
    } catch (const ChatJsonError &) {
        return QString();
    }
}

QString SearchHistoryDelegate::fileNameOf(const SearchChatHistoryEntity &hit)
{
    const std::optional<FileMsgEntity> file = searchFileBody(hit);
    return file ? file->fileName.value_or(QString()) : QString();
}

QString SearchHistoryDelegate::fileDetailOf(const SearchChatHistoryEntity &hit)
{
    const std::optional<FileMsgEntity> file = searchFileBody(hit);
    QString length = file ? file->fileLength.value_or(QStringLiteral("0")) : QStringLiteral("0");
    // The length can also arrive as the literal word "null", which counts as zero like a missing
    // one.
    if (length == QLatin1String("null"))
        length = QStringLiteral("0");
    return OtherUtils::formatFileSize(length) + QStringLiteral("        ") +
           Utils::truncateText(hit.senderDisplayName.value_or(QString()), kNameChars) +
           QStringLiteral("        ") + searchTimeOf(hit);
}

RowLayout SearchHistoryDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout layout;
    // Without a record the layout stays entirely empty, not even holding a "card" region.
    const SearchChatHistoryEntity *hit = HitModel::recordAt(index);
    if (!hit)
        return layout;
    if (m_form == Form::media) {
        const QRect tile = tileRect(option);
        layout.add(QStringLiteral("card"), tile);
        if (hit->msgType != 1 && hit->msgType != 6)
            return layout;
        // The converted address is stored as the region's text, and paintRow() uses that same
        // string to ask the cache for the picture.
        layout.add(QStringLiteral("thumb"), tile, OssImageUtil::convertUrl(thumbnailOf(*hit)));
        if (hit->msgType == 6) {
            QRect play(0, 0, kPlayIcon, kPlayIcon);
            play.moveCenter(tile.center());
            layout.add(QStringLiteral("play"), play);
        }
        return layout;
    }

    const QRect card = option.rect.adjusted(kCardMarginH, kCardMarginV, -kCardMarginH, -kCardMarginV);
    layout.add(QStringLiteral("card"), card);
    const QRect inner = card.adjusted(kCardPadding, kCardPadding, -kCardPadding, -kCardPadding);
    QFont nameFont = option.font;
    nameFont.setPixelSize(qRound(FStyle::fontSize16()));
    const int nameHeight = QFontMetrics(nameFont).height();

    if (m_form == Form::files) {
        const QRect icon(inner.left(), inner.top() + (inner.height() - kFileIcon) / 2, kFileIcon, kFileIcon);
        layout.add(QStringLiteral("icon"), icon);
        // QRect::right() is the last pixel inside the rect, so 1 is added to get past it. In a row
        // starting at 0 the icon covers 20 to 51 and the text starts at 52 + 12 = 64.
        const int left = icon.right() + 1 + kFileGap;
        const QRect name(left, inner.top() + 2, inner.right() - left, 20);
        layout.add(QStringLiteral("name"), name, fileNameOf(*hit));
        layout.add(QStringLiteral("detail"), QRect(left, name.bottom() + 1 + 4, name.width(), 18),
                   fileDetailOf(*hit));
        return layout;
    }

    // The conversations and messages forms show text hits only. Stopping here leaves the card
    // alone, and paintRow() recognises that by the missing "avatar" region.
    if (hit->msgType != 0)
        return layout;
    const bool conversations = m_form == Form::conversations;
    const QRect avatar(inner.left(), inner.top() + (inner.height() - kAvatar) / 2, kAvatar, kAvatar);
    layout.add(QStringLiteral("avatar"), avatar,
               conversations ? conversationAvatar(*hit)
                             : QStringLiteral("user:") + hit->senderId.value_or(QString()));
    const QString time = conversations ? conversationTime(*hit) : searchTimeOf(*hit);
    QFont timeFont = option.font;
    timeFont.setPixelSize(qRound(FStyle::fontSize10()));
    // Measured with the same font size that paintRow() uses for the time, which is drawn without
    // eliding; the two sizes must stay equal for it to fit.
    const int timeWidth = time.isEmpty() ? 0 : QFontMetrics(timeFont).horizontalAdvance(time) + 2;
    const int left = avatar.right() + 1 + kSearchGap;
    // Name and line end before the time column, or reach the card's inner edge when there is no
    // time.
    const int right = inner.right() - timeWidth - (time.isEmpty() ? 0 : kSearchGap);
    // Centres the block of name, gap of 5 and line of 20. With a name height of 22 in the inner
    // height of 55, (55 - 22 - 5 - 20) / 2 puts it 4 below the top.
    const int top = inner.top() + (inner.height() - nameHeight - 5 - 20) / 2;
    const QString name = conversations
                             ? conversationName(*hit)
                             : Utils::truncateText(hit->senderDisplayName.value_or(QString()), kNameChars);
    layout.add(QStringLiteral("name"), QRect(left, top, std::max(1, right - left), nameHeight), name);
    layout.add(QStringLiteral("line"), QRect(left, top + nameHeight + 5, std::max(1, right - left), 20),
               conversations ? conversationLine(*hit) : hit->text.value_or(QString()));
    if (!time.isEmpty())
        layout.add(QStringLiteral("time"),
                   QRect(inner.right() - timeWidth + 1, inner.top(), timeWidth, inner.height()), time);
    return layout;
}

// The media form is drawn and left first; after that the regions present decide what follows:
// "icon" marks a file card, and no "avatar" means an empty card.
void SearchHistoryDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index, const RowLayout &layout) const
{
    Q_UNUSED(index);
    const AppTheme &theme = searchTheme();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect card = layout.rect(QStringLiteral("card"));
    if (m_form == Form::media) {
        if (layout.contains(QStringLiteral("thumb")))
            paintCover(*painter, card, m_thumbnails->picture(layout.text(QStringLiteral("thumb"))),
                       kTileRadius);
        // Drawn after the thumbnail so that the icon lies on top of it.
        if (layout.contains(QStringLiteral("play"))) {
            painter->setPen(QPen(Qt::white, 2));
            ChatRowPainter::paintIcon(*painter, QStringLiteral("play"),
                                      QRectF(layout.rect(QStringLiteral("play"))), Qt::white);
        }
        return;
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(theme.card);
    painter->drawRoundedRect(QRectF(card), kCardRadius, kCardRadius);

    if (layout.contains(QStringLiteral("icon"))) {
        painter->setPen(QPen(QColor(0x00, 0x63, 0xFF), 1.5));
        ChatRowPainter::paintIcon(*painter, QStringLiteral("file"),
                                  QRectF(layout.rect(QStringLiteral("icon"))), QColor(0x00, 0x63, 0xFF));
        QFont nameFont = option.font;
        nameFont.setPixelSize(qRound(FStyle::fontSize14()));
        painter->setFont(nameFont);
        painter->setPen(theme.onSurface);
        const QRect name = layout.rect(QStringLiteral("name"));
        painter->drawText(name, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(nameFont).elidedText(layout.text(QStringLiteral("name")),
                                                            Qt::ElideRight, name.width()));
        QFont detailFont = option.font;
        detailFont.setPixelSize(qRound(FStyle::fontSize12()));
        painter->setFont(detailFont);
        painter->setPen(kSearchGrey);
        const QRect detail = layout.rect(QStringLiteral("detail"));
        painter->drawText(
            detail, Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetrics(detailFont)
                .elidedText(layout.text(QStringLiteral("detail")), Qt::ElideRight, detail.width()));
        return;
    }
    if (!layout.contains(QStringLiteral("avatar")))
        return;

    const QRect avatar = layout.rect(QStringLiteral("avatar"));
    const QString source = layout.text(QStringLiteral("avatar"));
    // The offsets are the prefix lengths, 6 for "group:" and 5 for "user:", so "group:42" gives
    // the id "42".
    if (source.startsWith(QLatin1String("group:")))
        m_avatars->paintGroup(*painter, avatar, source.mid(6));
    else
        m_avatars->paintUser(*painter, avatar, source.mid(5));

    QFont nameFont = option.font;
    // layoutRow() took the name's height from this size, so a change here has to be made there
    // too.
    nameFont.setPixelSize(qRound(FStyle::fontSize16()));
    painter->setFont(nameFont);
    painter->setPen(theme.onSurface);
    const QRect name = layout.rect(QStringLiteral("name"));
    painter->drawText(
        name, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(nameFont).elidedText(layout.text(QStringLiteral("name")), Qt::ElideRight, name.width()));

    // The line keeps to one row of its box; links are drawn as the chat draws them.
    const QRect line = layout.rect(QStringLiteral("line"));
    const RichText rich =
        RichTextUtil::getRichText(option.widget, layout.text(QStringLiteral("line")), false);
    // The text is laid out to the box's width and may wrap onto further rows. The clip hides what
    // falls below the 20 high box, which would otherwise run over the card's edge.
    const RichTextLayout laidOut(rich, line.width(), option.font);
    painter->save();
    painter->setClipRect(line);
    laidOut.draw(painter, QPointF(line.topLeft()));
    painter->restore();

    // The region exists only when there is a time to show, as for a conversation with a single
    // hit.
    if (layout.contains(QStringLiteral("time"))) {
        QFont timeFont = option.font;
        timeFont.setPixelSize(qRound(FStyle::fontSize10()));
        painter->setFont(timeFont);
        painter->setPen(kSearchGrey);
        painter->drawText(layout.rect(QStringLiteral("time")), Qt::AlignRight | Qt::AlignVCenter,
                          layout.text(QStringLiteral("time")));
    }
}
