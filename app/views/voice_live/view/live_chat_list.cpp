/*
 * Shows chat lines as rows of a list view, paints them, and scrolls the view to its newest line.
 * The model keeps its own row count in m_rows and brings it up to date when the controller
 * signals, so the view learns of added or removed lines through the begin and end calls. The
 * delegate turns a line into named regions in layoutRow; rowHeight and paintRow both work from
 * those regions, so a size changed there moves the painting too. The line's kind picks the body's
 * region, its text and the way it is drawn.
 */
#include "app/views/voice_live/view/live_chat_list.h"

#include <QEasingCurve>
#include <QFontMetrics>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QUrl>

#include "app/theme/theme_manager.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/other_utils.h"
#include "app/utils/ui_clock.h"
#include "app/utils/utils.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "app/views/voice_live/controller/live_controller.h"
#include "app/views/voice_live/entity/gift_msg_entity.h"
#include "app/views/voice_live/entity/live_chat_entity.h"
#include "l10n/s.h"

namespace voice_live {

namespace {

constexpr int kBubblePadX = 10;
constexpr int kBubblePadY = 6;
const QColor kGiftName(0xBD, 0x49, 0xF2);
const QColor kGiftCount(0xF6, 0x8C, 0x00);
const QColor kNotice(0xD4, 0xD3, 0xD0);
// The decode sizes of the badges and of a picture line: a width, the height following the picture; the VIP
// badge at its own size.
constexpr QSize kDanDecode(48, 0);
constexpr QSize kNobilityDecode(60, 0);
// A default QSize is -1 by -1, so the VIP badge's cache is kept in m_pictures under the key -1,
// apart from 48, 60 and 240.
constexpr QSize kVipDecode;
constexpr QSize kPictureDecode(2 * LiveChatDelegate::kPicture, 0);

// Both measuring in layoutRow and drawing in paintRow use this font; if they differed, text would
// no longer fit the rectangles laid out for it.
QFont lineFont()
{
    QFont f;
    f.setPixelSize(12);
    return f;
}

// A line without a type counts as kind 0, the wrapped plain text.
std::int64_t kindOf(const LiveChatEntity &line)
{
    return line.msgType.value_or(0);
}

bool hasHeader(const LiveChatEntity &line)
{
    const std::int64_t kind = kindOf(line);
    return kind != 4 && kind != 10;
}

bool isVip(const LiveChatEntity &line)
{
    return line.userVip.value_or(QString()) == QStringLiteral("1");
}

// The gift's details are JSON inside the line's content. Content that does not parse gives
// nullopt, and callers must cope with that. It is parsed anew on each call, in layout as well as
// in painting.
std::optional<GiftMsgEntity> giftOf(const LiveChatEntity &line)
{
    const std::optional<Json> json = json_util::parse(line.content.value_or(QString()).toUtf8());
    if (!json)
        return std::nullopt;
    return GiftMsgEntity::fromJson(*json, nullptr);
}

// layoutRow stores the body under this name and paintRow looks it up by the same call, so a new
// kind needs its name here. Kinds not listed share "text".
QString bodyRegion(std::int64_t kind)
{
    switch (kind) {
    case 4:
        return QStringLiteral("gift");
    case 9:
        return QStringLiteral("entrance");
    case 10:
        return QStringLiteral("notice");
    case 16:
        return QStringLiteral("picture");
    default:
        return QStringLiteral("text");
    }
}

// Also the model's display text. A picture line (16) falls to the default and yields its content,
// the picture's URL.
QString bodyText(const LiveChatEntity &line)
{
    switch (kindOf(line)) {
    case 4:
        return LiveChatDelegate::giftText(line);
    case 9:
        return S::current()->meeting_entered(line.name.value_or(QString()));
    case 10:
        return S::current()->meeting_notice(line.content.value_or(QString()));
    default:
        return line.content.value_or(QString());
    }
}

} // namespace

LiveChatListModel::LiveChatListModel(QObject *parent) : QAbstractListModel(parent) {}

void LiveChatListModel::setController(LiveController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    beginResetModel();
    // Must come before lines(), which chooses between the controller's list and m_own by this
    // pointer.
    m_controller = controller;
    m_rows = int(lines().size());
    endResetModel();
    if (controller) {
        // Both signals lead to sync. Whichever comes first does the work; the other finds the
        // count unchanged and returns.
        connect(controller, &LiveController::changed, this, &LiveChatListModel::sync);
        connect(controller, &LiveController::scrollToBottom, this, &LiveChatListModel::sync);
        connect(controller, &QObject::destroyed, this, [this] { setController(nullptr); });
    }
}

// While a controller is set the lines are only stored, without a reset; they show once
// setController(nullptr) resets the model.
void LiveChatListModel::setLines(std::vector<LiveChatEntity> lines)
{
    m_own = std::move(lines);
    if (m_controller)
        return;
    beginResetModel();
    m_rows = int(m_own.size());
    endResetModel();
}

const std::vector<LiveChatEntity> &LiveChatListModel::lines() const
{
    return m_controller ? m_controller->chatList() : m_own;
}

// Compares lengths only. With 5 rows known and 8 lines in the list, rows 5 to 7 are inserted and
// the view keeps its place; with 2 lines the model is reset. m_rows changes between the begin and
// end calls, as Qt requires of the row count.
void LiveChatListModel::sync()
{
    const int now = int(lines().size());
    if (now == m_rows)
        return;
    if (now > m_rows) {
        beginInsertRows({}, m_rows, now - 1);
        m_rows = now;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_rows = now;
    endResetModel();
}

int LiveChatListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

QVariant LiveChatListModel::data(const QModelIndex &index, int role) const
{
    const LiveChatEntity *line = lineAt(index);
    if (!line || role != Qt::DisplayRole)
        return {};
    return bodyText(*line);
}

// The pointer leads into the list's own storage, which may move when a line is added, so use it at
// once and do not keep it.
const LiveChatEntity *LiveChatListModel::lineAt(const QModelIndex &index)
{
    const auto *model = qobject_cast<const LiveChatListModel *>(index.model());
    if (!model || index.row() < 0 || index.row() >= model->m_rows)
        return nullptr;
    const auto &lines = model->lines();
    // The list can shrink before sync has run, leaving m_rows too high for a moment; the second
    // bound covers that.
    return index.row() < int(lines.size()) ? &lines[std::size_t(index.row())] : nullptr;
}

LiveChatDelegate::LiveChatDelegate(QListView *view)
    : RowDelegate(view), m_view(view), m_avatars(new RowAvatarCache(2 * kAvatar, this))
{
    // The caches report finished pictures through signals, so the view is held by a guarded
    // pointer and skipped once it is gone.
    const QPointer<QListView> target(view);
    const auto repaint = [target] {
        if (target)
            target->viewport()->update();
    };
    connect(m_avatars, &RowAvatarCache::loaded, this, repaint);
    for (const QSize decode : {kDanDecode, kNobilityDecode, kVipDecode, kPictureDecode}) {
        auto *pictures = new RowAvatarCache(decode, this);
        connect(pictures, &RowAvatarCache::loaded, this, repaint);
        // Keyed by width, by which drawPicture finds the cache again. The decode widths must
        // therefore stay distinct, or one cache would replace another.
        m_pictures.insert(decode.width(), pictures);
    }
}

QString LiveChatDelegate::giftText(const LiveChatEntity &line)
{
    const std::optional<GiftMsgEntity> gift = giftOf(line);
    if (!gift)
        return QString();
    // paintRow draws these same pieces one by one in colour, while the bubble's width is measured
    // from this joined text. Change both together.
    return gift->fromUserName.value_or(QString()) + S::current()->live_gift_to() + line.name.value_or(QString()) +
           QStringLiteral("【") + Utils::truncateText(gift->giftName.value_or(QString()), 8) +
           QStringLiteral("】x") + gift->giftNum.value_or(QString());
}

bool LiveChatDelegate::isFetchable(const QString &url)
{
    return !OtherUtils::peerPicture(url).isEmpty();
}

// Places the regions from top to bottom in the coordinates of option.rect. With the row at y 0,
// the avatar starts at 5 and the bubble at 30 (5 + 20 + 5); without a header the bubble starts at
// 5. An index without a line gives an empty layout.
RowLayout LiveChatDelegate::layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    RowLayout l;
    const LiveChatEntity *line = LiveChatListModel::lineAt(index);
    if (!line)
        return l;
    const QFontMetrics fm(lineFont());
    // The viewport's width is preferred to the option's, so text wraps alike when the height is
    // asked for and when the row is painted.
    const int width = m_view ? m_view->viewport()->width() : option.rect.width();
    const int left = option.rect.left();
    int top = option.rect.top() + kGap;
    const std::int64_t kind = kindOf(*line);
    if (hasHeader(*line)) {
        l.add(QStringLiteral("avatar"), QRect(left, top, kAvatar, kAvatar), line->userId.value_or(QString()));
        const QString name = line->name.value_or(QString());
        int x = left + kIndent;
        const QRect nameRect(x, top, fm.horizontalAdvance(name) + 1, kAvatar);
        l.add(QStringLiteral("name"), nameRect, name);
        x = nameRect.right() + 1;
        // A badge without a URL gets no region and takes no space, so those after it move left.
        // Heights are centred on the avatar: 15 px in 20 gives an offset of 2.
        const auto badge = [&](const char *region, const std::optional<QString> &url, QSize size) {
            if (Utils::isEmpty(url))
                return;
            x += 5;
            l.add(QLatin1String(region), QRect(QPoint(x, top + (kAvatar - size.height()) / 2), size),
                  ImageCdnUrl::resolve(*url));
            x += size.width();
        };
        badge("badge:dan", line->danUrl, QSize(16, 15));
        badge("badge:nobility", line->nobilityUrl, QSize(20, 17));
        if (isVip(*line)) {
            x += 5;
            l.add(QStringLiteral("badge:vip"), QRect(x, top + 4, 25, 12), QStringLiteral(":/icon_vip"));
        }
        top += kAvatar + kGap;
    }
    // A viewport 400 px wide gives 320 - 20 = 300 px for the body. The floor of 20 keeps the width
    // positive in a very narrow view.
    const int maxBody = std::max(20, int(width * 0.8) - 2 * kBubblePadX);
    QSize body;
    const QString text = bodyText(*line);
    // Only kind 0 wraps and grows in height, 100000 standing for no limit. The other text kinds
    // take a single line, cut at maxBody, and a picture has a fixed square.
    if (kind == 16)
        body = QSize(kPicture, kPicture);
    else if (kind == 0)
        body = fm.boundingRect(QRect(0, 0, maxBody, 100000), Qt::TextWrapAnywhere | Qt::TextWordWrap, text)
                   .size();
    else
        body = QSize(std::min(maxBody, fm.horizontalAdvance(text) + 1), fm.height());
    const QRect bubble(left + kIndent, top, body.width() + 2 * kBubblePadX, body.height() + 2 * kBubblePadY);
    l.add(QStringLiteral("bubble"), bubble);
    l.add(bodyRegion(kind), QRect(bubble.topLeft() + QPoint(kBubblePadX, kBubblePadY), body),
          kind == 16 ? line->content.value_or(QString()) : text);
    return l;
}

int LiveChatDelegate::rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem at = option;
    // layoutRow reads the left, top and width of this rectangle, so a height of 1 will do.
    // Starting at y 0 makes the bubble's lower edge the row's height: a picture line with a header
    // has its bubble from 30 to 161, hence 162.
    at.rect = QRect(0, 0, m_view ? m_view->viewport()->width() : option.rect.width(), 1);
    const RowLayout l = layoutRow(at, index);
    return l.contains(QStringLiteral("bubble")) ? l.rect(QStringLiteral("bubble")).bottom() + 1 : kGap;
}

void LiveChatDelegate::drawPicture(QPainter *painter, const QRect &rect, const QString &url,
                                   QSize decode) const
{
    // Resource paths, such as the VIP icon, are drawn straight away, past the fetch check and the
    // caches.
    if (url.startsWith(QLatin1String(":/"))) {
        painter->drawPixmap(rect, QPixmap(url));
        return;
    }
    RowAvatarCache *pictures = m_pictures.value(decode.width());
    if (!pictures || !isFetchable(url))
        return;
    const QImage image = pictures->picture(url);
    // Nothing is drawn for now; the cache's loaded signal repaints the view when the picture is
    // there.
    if (image.isNull())
        return;
    // Keeps the picture's proportions and its top left corner: 240 by 120 in the 120 px square
    // becomes 120 by 60, leaving the lower half free.
    const QSize fitted = image.size().scaled(rect.size(), Qt::KeepAspectRatio);
    painter->drawImage(QRect(rect.topLeft(), fitted), image);
}

void LiveChatDelegate::paintRow(QPainter *painter, const QStyleOptionViewItem &, const QModelIndex &index,
                                const RowLayout &l) const
{
    const LiveChatEntity *line = LiveChatListModel::lineAt(index);
    if (!line)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setFont(lineFont());
    if (l.contains(QStringLiteral("avatar"))) {
        const QRect avatar = l.rect(QStringLiteral("avatar"));
        painter->save();
        QPainterPath round;
        round.addEllipse(QRectF(avatar));
        // Intersecting keeps the clip the view has already set. The inner save and restore end the
        // round clip before the name and the badges are drawn.
        painter->setClipPath(round, Qt::IntersectClip);
        m_avatars->paintUser(*painter, avatar, line->userId.value_or(QString()));
        painter->restore();
        painter->setPen(isVip(*line) ? QColor(Qt::red) : ThemeManager::currentCardColor());
        painter->drawText(l.rect(QStringLiteral("name")), Qt::AlignLeft | Qt::AlignVCenter,
                          l.text(QStringLiteral("name")));
        drawPicture(painter, l.rect(QStringLiteral("badge:dan")), l.text(QStringLiteral("badge:dan")),
                    kDanDecode);
        drawPicture(painter, l.rect(QStringLiteral("badge:nobility")),
                    l.text(QStringLiteral("badge:nobility")), kNobilityDecode);
        if (l.contains(QStringLiteral("badge:vip")))
            drawPicture(painter, l.rect(QStringLiteral("badge:vip")), l.text(QStringLiteral("badge:vip")),
                        kVipDecode);
    }
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(0, 0, 0, 77));
    painter->drawRoundedRect(l.rect(QStringLiteral("bubble")), 16, 16);
    const std::int64_t kind = kindOf(*line);
    const QString region = bodyRegion(kind);
    const QRect body = l.rect(region);
    if (kind == 16) {
        drawPicture(painter, body, line->content.value_or(QString()), kPictureDecode);
    } else if (kind == 4) {
        const std::optional<GiftMsgEntity> gift = giftOf(*line);
        if (gift) {
            // Names purple, the gift and its count orange; plain text throughout.
            const QFontMetrics fm(lineFont());
            // x moves on by each part's width, so the parts join as in giftText. Content that did
            // not parse leaves the bubble without text.
            int x = body.left();
            const auto part = [&](const QString &text, const QColor &color) {
                painter->setPen(color);
                painter->drawText(QRect(x, body.top(), body.right() - x + 1, body.height()),
                                  Qt::AlignLeft | Qt::AlignVCenter, text);
                x += fm.horizontalAdvance(text);
            };
            part(gift->fromUserName.value_or(QString()), kGiftName);
            part(S::current()->live_gift_to(), Qt::white);
            part(line->name.value_or(QString()), kGiftName);
            part(QStringLiteral("【") + Utils::truncateText(gift->giftName.value_or(QString()), 8) +
                     QStringLiteral("】x") + gift->giftNum.value_or(QString()),
                 kGiftCount);
        }
    } else {
        painter->setPen(kind == 10 ? kNotice : QColor(Qt::white));
        // The wrap flags must match those layoutRow measured with, or the lines would break
        // elsewhere than the bubble's height allows for.
        const int flags = kind == 0 ? int(Qt::TextWrapAnywhere | Qt::TextWordWrap) : int(Qt::AlignVCenter);
        painter->drawText(body, flags | Qt::AlignLeft, l.text(region));
    }
    painter->restore();
}

ChatScroller::ChatScroller(QListView *view) : QObject(view), m_view(view) {}

void ChatScroller::scrollToBottom()
{
    // Forces the pending layout first; otherwise the bar's maximum would not yet include rows just
    // inserted.
    m_view->doItemsLayout();
    QScrollBar *bar = m_view->verticalScrollBar();
    if (bar->maximum() - bar->value() <= kSlack)
        return;
    m_from = bar->value();
    m_elapsed = {};
    m_animating = true;
    ++m_started;
    // The new generation makes the pending step of an earlier animation stale, so two never drive
    // the bar at once.
    step(++m_generation);
}

// Draws one frame and schedules the next. Time advances by a fixed 16 ms per step rather than by a
// measured clock: the 14th step stands at 208 ms, is capped to t = 1 and lands exactly on the
// maximum.
void ChatScroller::step(int generation)
{
    if (generation != m_generation)
        return;
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
        return c;
    }();
    QScrollBar *bar = m_view->verticalScrollBar();
    const double t = std::min(1.0, double(m_elapsed.count()) / double(kDuration.count()));
    // The end is read on every frame: lines arriving meanwhile move it.
    bar->setValue(m_from + int(std::lround((bar->maximum() - m_from) * curve.valueForProgress(t))));
    if (t >= 1.0) {
        m_animating = false;
        return;
    }
    m_elapsed += kFrame;
    ui_clock::singleShot(kFrame, this, [this, generation] { step(generation); });
}

namespace {

class TapFilter : public QObject {
public:
    TapFilter(QWidget *widget, std::function<void()> action) : QObject(widget), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = static_cast<QWidget *>(watched);
        // The press is swallowed too, so it does not pass on to the parent widget.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto *release = static_cast<QMouseEvent *>(event);
            // Qt sends the release to the widget that was pressed even when the pointer has left
            // it, so the position decides whether it was a click.
            if (release->button() == Qt::LeftButton && widget->rect().contains(release->position().toPoint()))
                m_action();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_action;
};

} // namespace

// The filter is the widget's child and goes with it. Qt runs the filter installed last first, and
// this one consumes the click, so a second call on the same widget replaces the first action in
// effect.
void onTap(QWidget *widget, std::function<void()> action)
{
    widget->installEventFilter(new TapFilter(widget, std::move(action)));
    widget->setCursor(Qt::PointingHandCursor);
}

} // namespace voice_live
