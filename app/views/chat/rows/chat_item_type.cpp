/*
 * Lays out one chat message as plain drawing data and carries out the taps on it. layout() chooses
 * by message type between a framed row with avatar, bubble and marks and a centred service row.
 * Layouter or ServiceLayouter builds the content as a Piece in its own coordinates, which is then
 * shifted into place in the view-model. Hit areas carry an action with its arguments, and
 * perform() turns them into calls on the list's callbacks or the row actions. playVoice() writes
 * the seconds left into the shared row state, where the next layout reads them.
 */
#include "app/views/chat/rows/chat_item_type.h"

#include "app/desktop/desktop_location_coordinates.h"
#include "app/views/chat/entity/location_msg_entity.h"
#include "app/views/chat/widget/rich_text_util.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QPointer>

#include <algorithm>
#include <cmath>

#include "app/components/nine_patch.h"
#include "app/dynamics/entity/topic_entity.h"
#include "app/provider/user_info_vm.h"
#include "app/styles/emoji_text.h"
#include "app/theme/app_theme.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/image_cdn_url.h"
#include "app/utils/json_util.h"
#include "app/utils/oss_image_util.h"
#include "app/utils/other_utils.h"
#include "app/utils/utils.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/bubble/bubble_style_helper.h"
#include "app/views/chat/entity/at_msg_entity.h"
#include "app/views/chat/entity/card_msg_entity.h"
#include "app/views/chat/entity/chat_card_body.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/entity/file_msg_entity.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/operate_group_member_entity.h"
#include "app/views/chat/entity/order_msg_entity.h"
#include "app/views/chat/entity/pay_message_entity.h"
#include "app/views/chat/entity/reply_entity.h"
#include "app/views/chat/entity/revoke_msg_entity.h"
#include "app/views/chat/entity/system_notice_msg_entity.h"
#include "app/views/chat/entity/video_msg_entity.h"
#include "app/views/chat/entity/voice_msg_entity.h"
#include "app/views/chat/group/group_event_line.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/chat/message_delivery.h"
#include "app/views/chat/message_ext.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/red/red_notice_bean.h"
#include "app/views/chat/red/send_red_bean.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/chat/rows/group_zone.h"
#include "app/views/chat/rows/pay_notice_rows.h"
#include "app/views/chat/rows/reply_chat_items.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/short/entity/short_home_list_detail_entity.h"
#include "l10n/s.h"

// The row layout's own helpers, kept apart from the other files of the target.
namespace chat_item_layout {

using namespace chat_rows;
using live::LiveHomeListDetailEntity;

namespace {

namespace T = MessageType;

// Row geometry, in logical pixels.
constexpr int kRowPadTop = 8;
// With the top padding and the avatar this gives a framed row without a time header its least
// height, 8 + 42 + 8 = 58.
constexpr int kRowPadBottom = 8;
constexpr int kSide = 10;    // the margin on the message's own side
constexpr int kFarSide = 40; // kept free on the other side
constexpr int kAvatar = 42;
// Side of the square selection, read, retry and sending marks.
constexpr int kMark = 18;
// ChatRecord::sendStatus of an own message whose frame waits for the service's acknowledgement.
constexpr std::int64_t kAwaitingAckStatus = MessageDelivery::kAwaitingAck;
// Stands between the selection mark and what follows it; kReadMarkGap keeps the read, retry and
// sending marks off the bubble.
constexpr int kGap = 8;
constexpr int kReadMarkGap = 10;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 9;
constexpr int kCardWidth = 258;
constexpr qreal kPlainRadius = 3;
constexpr int kTimeHeader = 26;
// The cap includes the bubble's padding, so the voice's label and wave get at most 150 - 24 = 126.
constexpr int kMaxVoiceWidth = 150;
constexpr int kRedWidth = 224;
constexpr int kRedHeight = 74;
constexpr int kServiceSide = 16; // side margins of the service cards and lines
constexpr int kPayLabelWidth = 70;
constexpr int kDetailGlyph = 0xE65B;
const QColor kReEditBlue = QColor::fromRgba(0xFF0063FF);

const QColor kGrey(0x99, 0x99, 0x99);
const QColor kRed(0xF5, 0x3F, 0x3F);
const QColor kOwnBlue = QColor::fromRgba(BubbleStyleHelper::kOwnColor);

QString shown(QString text)
{
    // The zero-width space and the byte order mark draw nothing but still count as characters, so
    // a text made only of them comes out empty here.
    text.remove(QChar(0x200B));
    text.remove(QChar(0xFEFF));
    return text;
}

QFont sized(const QFont &base, qreal delta, bool bold = false)
{
    // A font has either a point or a pixel size, and the one in use is changed. From a body of 14
    // pixels, -2 gives 12 and -4 gives 10; the floors of 6 points and 8 pixels keep small user
    // settings readable.
    QFont f = base;
    if (f.pointSizeF() > 0)
        f.setPointSizeF(std::max<qreal>(6, f.pointSizeF() + delta));
    else
        f.setPixelSize(std::max(8, int(f.pixelSize() + delta)));
    f.setBold(bold);
    return f;
}

// A laid-out piece of the row (content, quote, header) with its own origin at (0, 0).
struct Piece {
    QSizeF size;
    QVector<Element> elements;
    QVector<HitArea> hits;
    // The shown texts in the order in which they were added; append() passes them on to the row's
    // texts.
    QStringList texts;
    // False tells layout() that the body could not be read, and it then shows the raw text in
    // place of this piece.
    bool valid = true;

    // Adding through here is what fills texts. A piece that wraps another, as decorated() does,
    // therefore passes the inner elements through add() again instead of joining the two lists.
    void add(Element e)
    {
        // A group-event line is read as well: it is all a join, quit or revoke row shows.
        if ((e.kind == ElementKind::Text || e.kind == ElementKind::RichText ||
             e.kind == ElementKind::EventLine) &&
            !e.text.isEmpty())
            texts.push_back(e.text);
        elements.push_back(std::move(e));
    }
    // The area grows to the whole pixels that cover the rectangle: an edge at 10.4 becomes 10 and
    // one at 20.2 becomes 21. What argument, second and number mean depends on the action, and
    // perform() has to read them the same way.
    void hit(const QString &name, const QRectF &rect, Action action, QString argument = QString(),
             QString second = QString(), qint64 number = 0)
    {
        HitArea h;
        h.name = name;
        h.rect = rect.toAlignedRect();
        h.action = action;
        h.argument = std::move(argument);
        h.second = std::move(second);
        h.number = number;
        hits.push_back(std::move(h));
    }
};

// Elements move by the exact offset, hit areas by the offset rounded to whole pixels, so the two
// can part by a fraction of a pixel. Both are changed in place, so shifting a piece twice moves it
// twice.
void translate(QVector<Element> &elements, QVector<HitArea> &hits, const QPointF &by)
{
    for (Element &e : elements)
        e.rect.translate(by);
    for (HitArea &h : hits)
        h.rect.translate(by.toPoint());
}

// The defaults wrap the text from the top left. For a single line the caller passes flags without
// TextWordWrap, and sets elide where the text may be longer than its rectangle.
Element textElement(const QString &role, const QRectF &rect, const QString &text, const QFont &font,
                    const QColor &color, int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    bool elide = false)
{
    Element e;
    e.kind = ElementKind::Text;
    e.role = role;
    e.rect = rect;
    e.text = text;
    e.font = font;
    e.color = color;
    e.flags = flags;
    e.elide = elide;
    return e;
}

Element box(const QString &role, const QRectF &rect, const QColor &color, qreal radius,
            const QColor &border = QColor())
{
    Element e;
    e.kind = ElementKind::Box;
    e.role = role;
    e.rect = rect;
    e.color = color;
    e.radius = radius;
    e.border = border;
    return e;
}

// What source holds depends on the kind: an address for NetImage, a file path for LocalImage, a
// user id for Avatar. icon() puts an icon's name into the same field.
Element picture(ElementKind kind, const QString &role, const QRectF &rect, const QString &source,
                qreal radius)
{
    Element e;
    e.kind = kind;
    e.role = role;
    e.rect = rect;
    e.source = source;
    e.radius = radius;
    return e;
}

Element icon(const QString &role, const QRectF &rect, const QString &name, const QColor &color)
{
    Element e;
    e.kind = ElementKind::Icon;
    e.role = role;
    e.rect = rect;
    e.source = name;
    e.color = color;
    return e;
}

Element line(const QString &role, const QRectF &rect, const QColor &color)
{
    Element e;
    e.kind = ElementKind::Line;
    e.role = role;
    e.rect = rect;
    e.color = color;
    return e;
}

// Measures the text wrapped at maxWidth with a practically endless height. Results are rounded up,
// so that the text drawn into them does not wrap earlier than it was measured. An empty text has
// width 0 but still takes one line of height, which keeps the rows of a card in place.
QSizeF wrapped(const QFont &font, const QString &text, qreal maxWidth)
{
    if (text.isEmpty())
        return QSizeF(0, QFontMetricsF(font).height());
    const QRectF r = EmojiText::boundingRect(font, QRectF(0, 0, std::max<qreal>(1, maxWidth), 1e6),
                                             Qt::AlignLeft | Qt::TextWordWrap, text);
    return QSizeF(std::ceil(std::min(r.width(), maxWidth)), std::ceil(r.height()));
}

qreal lineHeight(const QFont &font)
{
    return std::ceil(QFontMetricsF(font).height());
}

// Turns an exception from the parser or the entity into nullopt, so that each caller chooses its
// own fallback. A record without text is parsed as an empty string and goes the same way if that
// is refused.
template <class E> std::optional<E> readBody(const ChatRecord &record)
{
    try {
        return E::fromJson(chat_json::parseObject(record.text.value_or(QString()), "body"));
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

QString truncate(const std::optional<QString> &text, int n)
{
    return Utils::truncateText(text.value_or(QString()), n);
}

// A message text with its links laid out for `maxWidth` in `font` and `color` (links in the link colour).
struct LaidOutText {
    // Shared, because the element made from it keeps the layout for painting after this struct is
    // gone. size is rounded up and stays within the width asked for.
    std::shared_ptr<const RichTextLayout> layout;
    QSizeF size;
};

LaidOutText layOutMessageText(const QString &text, const QFont &font, const QColor &color, bool own,
                              qreal maxWidth)
{
    RichText rich = RichTextUtil::getRichText(nullptr, text, own);
    rich.style.plainColor = color;
    // pixelSize() is -1 for a font set in points, so the resolved size is asked of QFontInfo then.
    // Colour and size have to be in the style before the layout is built from it.
    rich.style.pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    auto layout = std::make_shared<const RichTextLayout>(rich, std::max<qreal>(1, maxWidth), font);
    const QSizeF raw = layout->size();
    return {layout, QSizeF(std::ceil(std::min(raw.width(), maxWidth)), std::ceil(raw.height()))};
}

// Builds the content of one framed row. It holds references to the record, the parameters and the
// environment, so it must not outlive the layout() call that made it. Its functions return a Piece
// whose origin is (0, 0) and leave the Layouter unchanged, so they do not depend on an order of
// calls.
struct Layouter {
    const ChatRecord &record;
    const ChatListParams &params;
    const ChatRowEnv &env;
    // Null as long as nothing has made a state for the row; voices then show their full length.
    const ChatRowState *state;
    bool own;
    // layout() makes small 2 and tiny 4 less than this one, so a body of 14 goes with 12 and 10.
    QFont body;
    QFont small;
    QFont tiny;

    // The text at `at` in the piece, with one tap area per line of each link.
    void addMessageText(Piece &p, const LaidOutText &laid, const QPointF &at)
    {
        Element e;
        e.kind = ElementKind::RichText;
        e.role = QStringLiteral("content");
        e.rect = QRectF(at, laid.size);
        e.text = laid.layout->richText().shownText();
        e.font = body;
        e.color = laid.layout->richText().style.plainColor;
        e.rich = laid.layout;
        p.add(e);
        // A link broken over two lines has two rectangles and gives two areas with the same
        // target, so the empty space beside its shorter line does not open it.
        for (const RichTextLayout::LinkArea &link : laid.layout->linkAreas()) {
            for (const QRectF &r : link.rects)
                p.hit(QStringLiteral("link"), r.translated(at), Action::OpenLink, link.target);
        }
    }

    // A text on the plain box (own blue, others card colour) or on a stored nine-patch bubble.
    Piece textBubble(const QString &text, qreal maxWidth)
    {
        Piece p;
        // A missing value and -1 both stand for the plain box. A bubble whose picture cannot be
        // had ends there as well, because patch then stays null.
        const std::optional<std::int64_t> stored = record.bubble;
        std::shared_ptr<const NinePatch> patch;
        if (stored && *stored != -1)
            patch = BubbleStyleHelper::textBubble(int(*stored), own);
        const QMargins insets =
            patch ? patch->contentInsets() : QMargins(kBubblePadX, kBubblePadY, kBubblePadX, kBubblePadY);
        // Own text is white on every bubble (a picture is drawn in its deep shade for it); the others' text
        // stands dark on the light pictures.
        const QColor color = own     ? QColor(Qt::white)
                             : patch ? BubbleStyleHelper::pictureTextColor()
                                     : env.onSurface;
        // The text is laid out in what the insets leave, and the bubble closes around it: with the
        // plain insets of 12 and 9, a text of 100 by 20 gives a bubble of 124 by 38. A nine-patch
        // has a minimum size, so a short text can get a bubble larger than that sum.
        const LaidOutText laid =
            layOutMessageText(text, body, color, own, maxWidth - insets.left() - insets.right());
        const QSizeF t = laid.size;
        QSizeF size(t.width() + insets.left() + insets.right(), t.height() + insets.top() + insets.bottom());
        if (patch)
            size = size.expandedTo(patch->minimumSize());
        if (patch) {
            const QString side = own ? QStringLiteral("right") : QStringLiteral("left");
            Element e = picture(
                ElementKind::NinePatch, QStringLiteral("bubble"), QRectF(QPointF(0, 0), size),
                BubbleStyleHelper::resourceFor(BubbleStyleHelper::getBubbleImagePath(side, int(*stored))), 0);
            e.deep = own;
            p.add(e);
        } else {
            p.add(box(QStringLiteral("bubble"), QRectF(QPointF(0, 0), size), own ? kOwnBlue : env.card,
                      kPlainRadius));
        }
        addMessageText(p, laid, QPointF(insets.left(), insets.top()));
        p.size = size;
        return p;
    }

    BubbleStyleHelper::Decoration decoration() const
    {
        // An own bubble follows the choice in force now, while another sender's follows the id
        // stored with the message, or 0 without one. textBubble() differs, as it goes by the
        // stored id on both sides. Because of this choice the delegate's stamp has to include the
        // chosen bubble, or old rows would keep the former look.
        const int id = own ? env.chosenBubble : int(record.bubble.value_or(0));
        return BubbleStyleHelper::getBubbleDecoration(id, own, env.card, env.onSurface);
    }

    // The background of a decorated bubble (voice, reply, mention, call, notice) under `content`.
    Piece decorated(Piece content)
    {
        const BubbleStyleHelper::Decoration d = decoration();
        Piece p;
        // Padding is added around the finished content: 60 by 20 becomes 84 by 38. The content
        // starts at (0, 0), so it has to be shifted by the same padding before its elements and
        // areas are taken over.
        const QSizeF size(content.size.width() + 2 * kBubblePadX, content.size.height() + 2 * kBubblePadY);
        if (d.hasPicture()) {
            Element e = picture(ElementKind::BubbleImage, QStringLiteral("bubble"),
                                QRectF(QPointF(0, 0), size), d.picture, d.radius);
            e.alignRight = d.alignRight;
            e.deep = own;
            p.add(e);
        } else {
            p.add(box(QStringLiteral("bubble"), QRectF(QPointF(0, 0), size), d.color, d.radius));
        }
        translate(content.elements, content.hits, QPointF(kBubblePadX, kBubblePadY));
        for (Element &e : content.elements)
            p.add(e);
        p.hits = content.hits;
        p.size = size;
        return p;
    }

    // White for own messages on the blue box and on a (deep-shaded) picture alike.
    QColor decoratedText() const { return own ? QColor(Qt::white) : decoration().textColor; }

    Piece richBubble(const QString &text, qreal maxWidth)
    {
        Piece inner;
        // The padding comes off here because decorated() adds it back; with the full width the
        // bubble would stand 24 out of its column.
        const LaidOutText laid =
            layOutMessageText(text, body, decoratedText(), own, maxWidth - 2 * kBubblePadX);
        addMessageText(inner, laid, QPointF(0, 0));
        inner.size = laid.size;
        return decorated(inner);
    }

    // A grey one-line preview for the types whose own look comes with their feature.
    Piece previewBubble(const QString &text, qreal maxWidth)
    {
        Piece p;
        const QSizeF t = wrapped(small, text, maxWidth - 2 * kBubblePadX);
        p.add(box(QStringLiteral("bubble"),
                  QRectF(0, 0, t.width() + 2 * kBubblePadX, t.height() + 2 * kBubblePadY), env.card, 6,
                  QColor(0xE0, 0xE0, 0xE0)));
        p.add(textElement(QStringLiteral("content"), QRectF(kBubblePadX, kBubblePadY, t.width(), t.height()),
                          text, small, kGrey));
        p.size = QSizeF(t.width() + 2 * kBubblePadX, t.height() + 2 * kBubblePadY);
        return p;
    }

    Piece card(qreal width, qreal height, qreal radius = 6)
    {
        Piece p;
        p.add(box(QStringLiteral("card"), QRectF(0, 0, width, height), env.card, radius,
                  QColor(0xE0, 0xE0, 0xE0)));
        p.size = QSizeF(width, height);
        return p;
    }

    QString uploadText() const
    {
        // Held at 99, so that the text does not claim a finished upload while the message still
        // counts as sending. A missing or negative progress shows as 0.
        const std::int64_t progress = std::clamp<std::int64_t>(record.uploadProgress.value_or(0), 0, 99);
        return S::current()->chat_upload_progress(progress);
    }

    bool localFile(const std::optional<QString> &path) const
    {
        // A stored path is not enough, since the file may be gone by now. If the environment sets
        // fileExists, that answers instead of the disk.
        if (!path || path->isEmpty())
            return false;
        return env.fileExists ? env.fileExists(*path) : QFileInfo::exists(*path);
    }

    Piece image()
    {
        Piece p;
        // For own messages status 0 is an upload under way and 2 a failed one. A missing status
        // becomes -1 and is neither, so the picture shows without a veil.
        const bool uploading = own && record.sendStatus.value_or(-1) == 0;
        const bool failed = own && record.sendStatus.value_or(-1) == 2;
        const QString url = record.text.value_or(QString());
        // A picture still on this disk shows at a fixed 120 by 160 and gets no viewer area, so a
        // tap meets only the retry area, if there is one, or the bubble's own, which does nothing.
        // A remote one is asked for at the pixel ratio in use and opens the viewer with the
        // unchanged address.
        if (localFile(record.localImagePath)) {
            p.add(picture(ElementKind::LocalImage, QStringLiteral("image"), QRectF(0, 0, 120, 160),
                          *record.localImagePath, 6));
            p.size = QSizeF(120, 160);
        } else {
            p.add(picture(ElementKind::NetImage, QStringLiteral("image"),
                          QRectF(0, 0, 120, GroupZone::kHeight), GroupZone::imageAddress(url, 120, env.dpr),
                          6));
            p.hit(QStringLiteral("image"), QRectF(0, 0, 120, GroupZone::kHeight), Action::OpenImageViewer,
                  url);
            p.size = QSizeF(120, GroupZone::kHeight);
        }
        // The veil keeps a height of 160 and is centred on the picture. Over a local file that is
        // an offset of 0; over a remote one it depends on the zone's height.
        const QRectF veil(0, (p.size.height() - 160) / 2, 120, 160);
        if (uploading) {
            p.add(box(QStringLiteral("veil"), veil, QColor(0, 0, 0, 0x80), 6));
            p.add(textElement(QStringLiteral("progress.text"), veil, uploadText(), small, Qt::white,
                              Qt::AlignCenter));
        } else if (failed) {
            p.add(box(QStringLiteral("veil"), veil, QColor(0, 0, 0, 0xB0), 6));
            p.add(icon(QStringLiteral("error"),
                       QRectF(veil.center().x() - 12, veil.center().y() - 22, 24, 24),
                       QStringLiteral("error"), Qt::white));
            p.add(textElement(QStringLiteral("retry"), QRectF(veil.left(), veil.center().y() + 6, 120, 20),
                              S::current()->chat_retry(), small, Qt::white, Qt::AlignHCenter | Qt::AlignTop));
            p.hit(QStringLiteral("retry"), veil, Action::RetryImage);
        }
        return p;
    }

    Piece voice(qreal)
    {
        const std::optional<VoiceMsgEntity> body = readBody<VoiceMsgEntity>(record);
        std::int64_t seconds = body ? body->voiceDuration.value_or(0) : 0;
        const QString url = body ? body->voiceUrl.value_or(QString()) : QString();
        // While the voice plays, playVoice() keeps the seconds left under the voice's address.
        // They replace the full duration here, so the label counts down with each new layout.
        if (body && state) {
            const auto it = state->voiceRemaining.constFind(url);
            if (it != state->voiceRemaining.constEnd())
                seconds = *it;
        }
        const QString label = QString::number(seconds) + QLatin1Char('"');
        const QColor color = decoratedText();
        Piece inner;
        const qreal labelWidth = std::ceil(QFontMetricsF(this->body).horizontalAdvance(label));
        const qreal h = lineHeight(this->body);
        // Label, a gap of 6 and a wave of 16: a label 20 wide gives 42, and 66 with the bubble's
        // padding. The bubble does not grow with the length of the voice.
        const qreal width = std::min<qreal>(kMaxVoiceWidth - 2 * kBubblePadX, labelWidth + 6 + 16);
        // The wave stands on the avatar's side, so label and wave change places between own and
        // other messages. The own label starts at width - 22 - its own width, which is 0 unless
        // the cap applies.
        if (own) {
            inner.add(textElement(QStringLiteral("voice.label"),
                                  QRectF(width - 22 - labelWidth, 0, labelWidth, h), label, this->body, color,
                                  Qt::AlignRight | Qt::AlignVCenter));
            inner.add(icon(QStringLiteral("voice.wave"), QRectF(width - 16, (h - 16) / 2, 16, 16),
                           QStringLiteral("wave_right"), color));
        } else {
            inner.add(icon(QStringLiteral("voice.wave"), QRectF(0, (h - 16) / 2, 16, 16),
                           QStringLiteral("wave_left"), color));
            inner.add(textElement(QStringLiteral("voice.label"), QRectF(22, 0, labelWidth, h), label,
                                  this->body, color, Qt::AlignLeft | Qt::AlignVCenter));
        }
        inner.size = QSizeF(width, h);
        Piece p = decorated(inner);
        // The message text goes along unparsed and playVoice() parses it again at the tap. If it
        // did not parse here, the area gets the action that only shows the invalid-voice toast.
        p.hit(QStringLiteral("voice"), QRectF(QPointF(0, 0), p.size),
              body ? Action::PlayVoice : Action::InvalidVoice, record.text.value_or(QString()));
        return p;
    }

    Piece file(qreal maxWidth)
    {
        const std::optional<FileMsgEntity> body = readBody<FileMsgEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        const qreal width = std::min<qreal>(kCardWidth, maxWidth);
        const QString name = body->fileName.value_or(QString());
        QString length = body->fileLength.value_or(QString());
        bool number = false;
        // The length comes as text. One that is no whole number is replaced by 0, so that
        // formatFileSize() gets a number to work on.
        length.trimmed().toLongLong(&number);
        if (!number)
            length = QStringLiteral("0");
        const QString size = OtherUtils::formatFileSize(length);
        // At the full card width this is 258 - 24 of padding - 32 for the icon - 10 of gap = 192,
        // and the text starts at 12 + 32 + 10 = 54.
        const qreal textWidth = width - 24 - 32 - 10;
        const QSizeF n = wrapped(this->body, name, textWidth);
        const qreal nameH = std::min(n.height(), 2 * lineHeight(this->body));
        const qreal h = std::max<qreal>(32, nameH + 4 + lineHeight(small)) + 24;
        Piece p = card(width, h);
        p.add(icon(QStringLiteral("file.icon"), QRectF(12, 12, 32, 32), QStringLiteral("file"), kOwnBlue));
        p.add(textElement(QStringLiteral("file.name"), QRectF(54, 12, textWidth, nameH), name, this->body,
                          env.onSurface));
        p.add(textElement(QStringLiteral("file.size"),
                          QRectF(54, 12 + nameH + 4, textWidth, lineHeight(small)), size, small, kGrey,
                          Qt::AlignLeft | Qt::AlignVCenter, true));
        p.hit(QStringLiteral("file"), QRectF(0, 0, width, h), Action::OpenFile,
              body->fileUrl.value_or(QString()));
        return p;
    }

    Piece video()
    {
        const std::optional<VideoMsgEntity> body = readBody<VideoMsgEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        const bool uploading = own && record.sendStatus.value_or(-1) == 0;
        const bool failed = own && record.sendStatus.value_or(-1) == 2;
        Piece p;
        const QRectF tile(0, 0, 100, 200);
        const QString cover = body->videoUrlCover.value_or(QString());
        // The cover on disk comes first, which lets a video show its picture while the upload
        // still runs. Without that file and without a cover address, a dark box keeps the tile's
        // size.
        if (localFile(record.localVideoCoverPath))
            p.add(picture(ElementKind::LocalImage, QStringLiteral("cover"), tile, *record.localVideoCoverPath,
                          6));
        else if (cover.isEmpty())
            p.add(box(QStringLiteral("cover"), tile, QColor(0x22, 0x22, 0x22), 6));
        else
            p.add(picture(ElementKind::NetImage, QStringLiteral("cover"), tile,
                          OssImageUtil::convertUrl(cover), 6));
        const QPointF c = tile.center();
        if (uploading) {
            p.add(box(QStringLiteral("veil"), tile, QColor(0, 0, 0, 0x80), 6));
            Element ring;
            ring.kind = ElementKind::Progress;
            ring.role = QStringLiteral("progress");
            ring.rect = QRectF(c.x() - 14, c.y() - 24, 28, 28);
            ring.color = Qt::white;
            const std::int64_t raw = record.uploadProgress.value_or(0);
            // -1 stands for a progress that is not known and is used for a missing, zero or
            // negative value. Otherwise 45 gives 0.45, and 100 is held at 0.99.
            ring.value = raw > 0 ? std::clamp<std::int64_t>(raw, 0, 99) / 100.0 : -1.0;
            p.add(ring);
            p.add(textElement(QStringLiteral("progress.text"), QRectF(0, c.y() + 10, 100, 20), uploadText(),
                              small, Qt::white, Qt::AlignHCenter | Qt::AlignTop));
        } else if (failed) {
            p.add(box(QStringLiteral("veil"), tile, QColor(0, 0, 0, 0xB0), 6));
            p.add(icon(QStringLiteral("error"), QRectF(c.x() - 12, c.y() - 22, 24, 24),
                       QStringLiteral("error"), Qt::white));
            p.add(textElement(QStringLiteral("retry"), QRectF(0, c.y() + 6, 100, 20), S::current()->chat_retry(),
                              small, Qt::white, Qt::AlignHCenter | Qt::AlignTop));
        } else {
            p.add(icon(QStringLiteral("play"), QRectF(c.x() - 18, c.y() - 18, 36, 36), QStringLiteral("play"),
                       Qt::white));
        }
        // The tile gets one area whose action follows the state. During an upload that action is
        // None, so perform() returns without doing anything. A finished video without an address
        // gets no area of its own.
        if (uploading)
            p.hit(QStringLiteral("video"), tile, Action::None);
        else if (failed)
            p.hit(QStringLiteral("video"), tile, Action::RetryVideo);
        else if (!body->videoUrl.value_or(QString()).isEmpty())
            p.hit(QStringLiteral("video"), tile, Action::OpenVideo, *body->videoUrl);
        p.size = tile.size();
        return p;
    }

    Piece personalCard()
    {
        const std::optional<CardMsgEntity> body = readBody<CardMsgEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        const qreal descH = lineHeight(small);
        // From the top: 12 of padding, the avatar's 47, 10 of gap, a divider of 1, 6 of gap, the
        // description and 6 below it. That puts the divider at 69 and the description at 76, the
        // figures used below.
        const qreal h = 12 + 47 + 10 + 1 + 6 + descH + 6;
        Piece p = card(kCardWidth, h);
        p.add(picture(ElementKind::Avatar, QStringLiteral("card.avatar"), QRectF(12, 12, 47, 47),
                      body->userId.value_or(QString()), 6));
        p.add(textElement(QStringLiteral("card.name"), QRectF(69, 12, kCardWidth - 81, 47),
                          body->nickName.value_or(QString()), this->body, env.onSurface,
                          Qt::AlignLeft | Qt::AlignVCenter, true));
        p.add(line(QStringLiteral("card.divider"), QRectF(12, 69, kCardWidth - 24, 1), env.divider));
        p.add(textElement(QStringLiteral("card.desc"), QRectF(12, 76, kCardWidth - 24, descH),
                          S::current()->general_card_desc(), small, kGrey, Qt::AlignLeft | Qt::AlignVCenter));
        p.hit(QStringLiteral("card"), QRectF(0, 0, kCardWidth, h), Action::OpenProfile,
              body->userId.value_or(QString()));
        // Set on the area just added, because hit() was called without a number. perform() passes
        // it to openProfile() with the user's id, and the quoted card sends the same one.
        p.hits.last().number = 2;
        return p;
    }

    // Until the location helpers come in, the title is the body's name and the address its address.
    Piece location()
    {
        const std::optional<LocationMsgEntity> body = readBody<LocationMsgEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        const QString title =
            desktop_location_coordinates::desktopLocationTitle(*body, S::current()->general_location_desc());
        QString address = desktop_location_coordinates::desktopLocationAddress(*body).value_or(QString());
        // An address made only of blanks counts as missing, so the line under the title does not
        // stay empty.
        if (address.trimmed().isEmpty())
            address = S::current()->chat_view_map();
        Piece p = card(kCardWidth, 187);
        const qreal titleH = lineHeight(sized(this->body, 0, true));
        const qreal addrH = lineHeight(small);
        // The two lines are placed from the bottom up and the map takes the rest. With line
        // heights of 20 and 17 the title starts at 187 - 10 - 17 - 4 - 20 = 136, which leaves a
        // map 130 high. A larger font thus makes the map smaller and not the card higher.
        const qreal textTop = 187 - 10 - addrH - 4 - titleH;
        p.add(textElement(QStringLiteral("location.title"), QRectF(10, textTop, kCardWidth - 20, titleH),
                          QStringLiteral(" ") + Utils::truncateText(title, 14), sized(this->body, 0, true),
                          env.onSurface, Qt::AlignLeft | Qt::AlignVCenter, true));
        p.add(textElement(
            QStringLiteral("location.address"), QRectF(10, textTop + titleH + 4, kCardWidth - 20, addrH),
            QStringLiteral(" ") + address, small, kGrey, Qt::AlignLeft | Qt::AlignVCenter, true));
        const QRectF mapArea(0, 0, kCardWidth, textTop - 6);
        p.add(box(QStringLiteral("location.map"), mapArea,
                  env.dark ? QColor(0x3A, 0x3F, 0x47) : QColor(0xE8, 0xEE, 0xF4), 6));
        p.add(icon(QStringLiteral("location.icon"),
                   QRectF(mapArea.center().x() - 16, mapArea.center().y() - 20, 32, 40),
                   QStringLiteral("location"), kRed));
        p.hit(QStringLiteral("location"), QRectF(0, 0, kCardWidth, 187), Action::OpenMap,
              record.text.value_or(QString()));
        return p;
    }

    Piece forward(qreal maxWidth)
    {
        const std::optional<ForwardMsgEntity> body = readBody<ForwardMsgEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        S *s = S::current();
        // Only a chat type of 0 is a talk between two people and gets both names in its title.
        // Another value, or none, gets the group title, which needs no names.
        const bool group = !body->chatType || *body->chatType != 0;
        const QString title = group ? s->long_click_msg_forward_title_group()
                                    : s->long_click_msg_forward_title(body->fromName.value_or(QString()),
                                                                      body->toName.value_or(QString()));
        QStringList lines;
        if (body->message) {
            const std::vector<ChatRecord> &records = *body->message;
            // Four lines at most, so that a merge of very many messages does not make a very high
            // card; the full text goes to the opened page through the hit area.
            for (std::size_t i = 0; i < std::min<std::size_t>(records.size(), 4); ++i) {
                const ChatRecord &r = records[i];
                lines.push_back(
                    shown(r.senderDisplayName.value_or(QString()) + QLatin1Char(':') +
                          Utils::truncateText(
                              MessageExt::parseMessageContentPreview(r.text, r.msgType.value_or(0)), 10)));
            }
        }
        const QString bottom = s->long_click_msg_forward_title_bottom();
        // The widest text plus 24 of padding sets the width, capped at the column and not below
        // 160 unless the column itself is narrower. A widest text of 100 gives 124 and is raised
        // to 160; one of 200 gives 224.
        qreal w = EmojiText::horizontalAdvance(this->body, title);
        for (const QString &l : lines)
            w = std::max(w, EmojiText::horizontalAdvance(small, l));
        w = std::min(std::ceil(w) + 24, maxWidth);
        w = std::max<qreal>(w, std::min<qreal>(160, maxWidth));
        const qreal th = lineHeight(this->body), lh = lineHeight(small);
        // The sum has to follow the steps that y takes below. With line heights of 20 and 17 and
        // four lines it is 10 + 20 + 6 + 76 + 6 + 1 + 6 + 17 + 8 = 150, and the last text ends at
        // 142. A gap changed in only one of the two places lets the text leave the box or opens a
        // hole.
        const qreal h = 10 + th + 6 + lines.size() * (lh + 2) + 6 + 1 + 6 + lh + 8;
        Piece p = card(w, h, 4);
        qreal y = 10;
        p.add(textElement(QStringLiteral("forward.title"), QRectF(12, y, w - 24, th), title, this->body,
                          env.onSurface, Qt::AlignLeft | Qt::AlignVCenter, true));
        y += th + 6;
        for (const QString &l : lines) {
            p.add(textElement(QStringLiteral("forward.line"), QRectF(12, y, w - 24, lh), l, small, kGrey,
                              Qt::AlignLeft | Qt::AlignVCenter, true));
            y += lh + 2;
        }
        y += 6;
        p.add(line(QStringLiteral("forward.divider"), QRectF(12, y, w - 24, 1), env.divider));
        y += 7;
        p.add(textElement(QStringLiteral("forward.bottom"), QRectF(12, y, w - 24, lh), bottom, small, kGrey,
                          Qt::AlignLeft | Qt::AlignVCenter));
        p.hit(QStringLiteral("forward"), QRectF(0, 0, w, h), Action::OpenForward,
              record.text.value_or(QString()));
        return p;
    }

    Piece call(qreal maxWidth)
    {
        const std::optional<CallEntity> body = readBody<CallEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        S *s = S::current();
        QString text;
        switch (body->type.value_or(0)) {
        case 1:
            text = own ? s->chat_video_type_right_1() : s->chat_video_type_left_1();
            break;
        case 2:
            text = own ? s->chat_video_type_left_2() : s->chat_video_type_right_2();
            break;
        case 3:
            text = own ? s->chat_video_type_right_3() : s->chat_video_type_left_3();
            break;
        case 4:
            text = s->chat_video_type_time() + body->time.value_or(QString());
            break;
        default:
            break;
        }
        const bool voice = body->mode.value_or(0) == 1;
        const QSizeF iconSize = voice ? QSizeF(20, 10) : QSizeF(17, 13.5);
        const QString iconName =
            QStringLiteral("%1_%2").arg(voice ? QStringLiteral("call_voice") : QStringLiteral("call_video"),
                                        own ? QStringLiteral("right") : QStringLiteral("left"));
        const QColor color = decoratedText();
        const qreal h = lineHeight(this->body);
        const QSizeF t = wrapped(this->body, text, maxWidth - 2 * kBubblePadX - iconSize.width() - 6);
        Piece inner;
        const qreal width = t.width() + 6 + iconSize.width();
        // As with voices, the icon stands on the avatar's side. Text and icon are 6 apart in both
        // orders, so the width is the same.
        if (own) {
            inner.add(textElement(QStringLiteral("call.text"), QRectF(0, 0, t.width(), h), text, this->body,
                                  color, Qt::AlignLeft | Qt::AlignVCenter));
            inner.add(icon(QStringLiteral("call.icon"),
                           QRectF(QPointF(width - iconSize.width(), (h - iconSize.height()) / 2), iconSize),
                           iconName, color));
        } else {
            inner.add(icon(QStringLiteral("call.icon"),
                           QRectF(QPointF(0, (h - iconSize.height()) / 2), iconSize), iconName, color));
            inner.add(textElement(QStringLiteral("call.text"), QRectF(iconSize.width() + 6, 0, t.width(), h),
                                  text, this->body, color, Qt::AlignLeft | Qt::AlignVCenter));
        }
        inner.size = QSizeF(width, h);
        Piece p = decorated(inner);
        // The call goes back to the other party, whoever began it: if the own id is the callee's,
        // that is the caller, otherwise the callee. An unknown own id is not compared, since it
        // would equal a missing callee id.
        const bool selfIsCallee = !env.selfId.isEmpty() && env.selfId == body->toUserId.value_or(QString());
        const QString peerId =
            selfIsCallee ? body->fromUserId.value_or(QString()) : body->toUserId.value_or(QString());
        const QString peerName =
            selfIsCallee ? body->fromUserName.value_or(QString()) : body->toUserName.value_or(QString());
        // The mode goes along as the number, which perform() hands to callBack() with the peer's
        // id and name.
        p.hit(QStringLiteral("call"), QRectF(QPointF(0, 0), p.size), Action::CallBack, peerId, peerName,
              body->mode.value_or(0));
        return p;
    }

    Piece order()
    {
        const std::optional<OrderMsgEntity> body = readBody<OrderMsgEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        const QString orderNo = body->orderNo.value_or(QString());
        const qreal lh = lineHeight(small);
        // The head holds the order number with 8 above and 8 below, and falls away without one.
        // With a line height of 17 it is 33, so the card is 33 + 104 = 137 high, against 104
        // without the number.
        const qreal top = orderNo.isEmpty() ? 0 : lh + 16;
        const qreal h = top + 12 + 80 + 12;
        Piece p = card(kCardWidth, h);
        // The card's area is added before the copy area that lies on it, in keeping with the rule
        // in layout() that finer areas come after the one they lie in.
        p.hit(QStringLiteral("order"), QRectF(0, 0, kCardWidth, h), Action::ShopPreview,
              record.text.value_or(QString()));
        if (!orderNo.isEmpty()) {
            const QString label = S::current()->order_no() + QStringLiteral(": ") + orderNo;
            // 18 are kept for the 12 wide copy icon and its gap of 4, so a long number is elided
            // at 258 - 24 - 18 = 216 and the icon stays inside the card.
            const qreal textW =
                std::min<qreal>(std::ceil(EmojiText::horizontalAdvance(small, label)), kCardWidth - 24 - 18);
            p.add(textElement(QStringLiteral("order.no"), QRectF(12, 8, textW, lh), label, small, kGrey,
                              Qt::AlignLeft | Qt::AlignVCenter, true));
            p.add(icon(QStringLiteral("order.copy"), QRectF(12 + textW + 4, 8 + (lh - 12) / 2, 12, 12),
                       QStringLiteral("copy"), kGrey));
            p.hit(QStringLiteral("order.copy"), QRectF(0, 0, kCardWidth, top), Action::CopyText, orderNo);
            p.add(
                line(QStringLiteral("order.divider"), QRectF(12, top - 1, kCardWidth - 24, 1), env.divider));
        }
        p.add(picture(ElementKind::NetImage, QStringLiteral("order.image"), QRectF(12, top + 12, 80, 80),
                      ImageCdnUrl::resolve(body->image.value_or(QString())), 6));
        const qreal tx = 12 + 80 + 10, tw = kCardWidth - tx - 12;
        const QSizeF n = wrapped(this->body, truncate(body->name, 15), tw);
        p.add(textElement(QStringLiteral("order.name"),
                          QRectF(tx, top + 12, tw, std::min(n.height(), 2 * lineHeight(this->body))),
                          truncate(body->name, 15), this->body, env.onSurface));
        // Measured up from the image's lower edge, so that the price ends level with the image
        // whatever the font size and however long the name is.
        p.add(textElement(QStringLiteral("order.price"),
                          QRectF(tx, top + 12 + 80 - lineHeight(this->body), tw, lineHeight(this->body)),
                          QStringLiteral("￥") + body->price.value_or(QString()), sized(this->body, 0, true),
                          kRed, Qt::AlignLeft | Qt::AlignVCenter, true));
        return p;
    }

    // Cover beside a title and up to `descLines` lines of description (live, drama, circle cards).
    Piece coverCard(const QString &role, const QSizeF &cover, const QString &coverUrl, const QString &title,
                    const QString &desc, int descLines)
    {
        const qreal h = 12 + cover.height() + 12;
        Piece p = card(kCardWidth, h);
        p.add(picture(ElementKind::NetImage, role + QStringLiteral(".cover"), QRectF(QPointF(12, 12), cover),
                      ImageCdnUrl::resolve(coverUrl), 6));
        // The text column takes what the cover leaves: beside a cover of 80 it starts at 102 and
        // is 144 wide, beside one of 65 it starts at 87 and is 159 wide.
        const qreal tx = 12 + cover.width() + 10, tw = kCardWidth - tx - 12;
        const qreal th = lineHeight(sized(body, 0, true));
        p.add(textElement(role + QStringLiteral(".title"), QRectF(tx, 12, tw, th), title,
                          sized(body, 0, true), env.onSurface, Qt::AlignLeft | Qt::AlignVCenter, true));
        // The description takes its wrapped height, but not more than descLines lines. With a
        // single line, wrapping is off and the text is elided instead, so a long one does not run
        // into a second line.
        const qreal dh = std::min(wrapped(small, desc, tw).height(), descLines * lineHeight(small));
        p.add(textElement(role + QStringLiteral(".desc"), QRectF(tx, 12 + th + 6, tw, dh), desc, small, kGrey,
                          int(Qt::AlignLeft | Qt::AlignTop) | (descLines > 1 ? int(Qt::TextWordWrap) : 0),
                          descLines == 1));
        return p;
    }

    Piece live()
    {
        const std::optional<LiveHomeListDetailEntity> body = readBody<LiveHomeListDetailEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        Piece p = coverCard(QStringLiteral("live"), QSizeF(80, 80), body->liveCoverUrl.value_or(QString()),
                            truncate(body->liveRoomTitle, 15), body->liveDescription.value_or(QString()), 2);
        // Without its room's code the card opens nothing; the code goes on only as an id.
        if (chat_card_body::isRoomId(body->liveRoomCode.value_or(QString())))
            p.hit(QStringLiteral("live"), QRectF(QPointF(0, 0), p.size), Action::OpenLiveRoom,
                  record.text.value_or(QString()));
        return p;
    }

    Piece drama()
    {
        const std::optional<ShortHomeListDetailEntity> body = readBody<ShortHomeListDetailEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        S *s = S::current();
        // A count the drama left out shows as 0.
        const QString zero = QStringLiteral("0");
        const QString info = s->short_play_home_episode(body->episodes.value_or(zero)) +
                             QStringLiteral(" | ") + body->tags.value_or(QString()) + QStringLiteral(" | ") +
                             s->short_play_home_play(body->playedCount.value_or(zero));
        Piece p = coverCard(QStringLiteral("drama"), QSizeF(65, 85), body->coverUrl.value_or(QString()),
                            truncate(body->name, 15), info, 1);
        // A drama without an id still shows its card, but gets no area that would open it.
        // circle() keeps the same rule.
        if (body->id)
            p.hit(QStringLiteral("drama"), QRectF(QPointF(0, 0), p.size), Action::OpenDrama,
                  record.text.value_or(QString()));
        return p;
    }

    Piece circle()
    {
        const std::optional<TopicEntity> body = readBody<TopicEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        Piece p = coverCard(QStringLiteral("circle"), QSizeF(65, 65), body->imgText(),
                            truncate(body->name, 15), body->descriptionText(), 2);
        if (body->id)
            p.hit(QStringLiteral("circle"), QRectF(QPointF(0, 0), p.size), Action::OpenCircle,
                  record.text.value_or(QString()));
        return p;
    }

    // The header (notice picture and "群公告"), a divider and the notice text with its links, as a message
    // text shows them (bracket tokens left out).
    Piece notice(qreal maxWidth)
    {
        const QColor headerColor = own ? QColor(Qt::white) : kGrey;
        const qreal inner = maxWidth - 2 * kBubblePadX;
        const QString header = S::current()->chat_group_info_notice();
        const LaidOutText laid = layOutMessageText(rawText(), body, decoratedText(), own, inner);
        const qreal hh = std::max<qreal>(18, lineHeight(small));
        const qreal headerW = 18 + 6 + std::ceil(QFontMetricsF(small).horizontalAdvance(header));
        // The content is as wide as the wider of text and header, where the header counts its icon
        // of 18, a gap of 6 and the word. Beyond the inner width it does not grow, because
        // decorated() still adds the padding.
        const qreal w = std::min(inner, std::max(laid.size.width(), headerW));
        Piece content;
        content.add(icon(QStringLiteral("notice.icon"), QRectF(0, (hh - 18) / 2, 18, 18),
                         own ? QStringLiteral("notice_right") : QStringLiteral("notice_left"), headerColor));
        content.add(textElement(QStringLiteral("notice.header"), QRectF(24, 0, w - 24, hh), header, small,
                                headerColor, Qt::AlignLeft | Qt::AlignVCenter));
        content.add(line(QStringLiteral("notice.divider"), QRectF(0, hh + 6, w, 1),
                         own ? QColor(Qt::white) : env.divider));
        // The 13 are a gap of 6, the divider of 1 and another gap of 6. With a header 18 high the
        // divider is at 24 and the text starts at 31.
        addMessageText(content, laid, QPointF(0, hh + 13));
        content.size = QSizeF(w, hh + 13 + laid.size.height());
        return decorated(content);
    }

    Piece reply(qreal maxWidth, Piece *quote)
    {
        // The answer's bubble is returned and the quoted message is written to quote, which
        // layout() places below the bubble. If the body does not read, quote stays empty and
        // layout() leaves it out.
        const std::optional<ReplyEntity> body = readBody<ReplyEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        Piece p = richBubble(shown(body->msg.value_or(QString())), maxWidth);
        const ReplyChatItems items{body->reply.value_or(QString()), body->msg, body->replyType.value_or(0)};
        // The quote box has 8 of padding on each side, so its content is built 16 narrower than
        // the column.
        Piece form = quoted(items, maxWidth - 16);
        const QString name = truncate(body->replyName, 6) + QStringLiteral(": ");
        const qreal nh = lineHeight(small);
        const qreal nameW = std::min(maxWidth - 16, std::ceil(EmojiText::horizontalAdvance(small, name)) + 1);
        const qreal w = std::max(nameW, form.size.width()) + 16;
        // Padding of 6, the name, a gap of 4, the quoted form and 6 again. With a name line of 17
        // and a quoted picture of 50 that is 83, and the form starts at 6 + 17 + 4 = 27.
        const qreal h = 6 + nh + 4 + form.size.height() + 6;
        quote->add(box(QStringLiteral("quote.box"), QRectF(0, 0, w, h),
                       env.dark ? QColor(0x2C, 0x2C, 0x2C) : QColor(0xF0, 0xF0, 0xF0), 6));
        quote->add(textElement(QStringLiteral("quote.name"), QRectF(8, 6, nameW, nh), name, small, kGrey,
                               Qt::AlignLeft | Qt::AlignVCenter, true));
        // Shifted first, since add() below takes copies. The areas are then joined by hand,
        // because add() handles elements only.
        translate(form.elements, form.hits, QPointF(8, 6 + nh + 4));
        for (Element &e : form.elements)
            quote->add(e);
        quote->hits += form.hits;
        quote->size = QSizeF(w, h);
        return p;
    }

    // A grey text at the quote's size with its links, as RichTextUtil's quote style shows it.
    Piece quoteText(const QString &text, qreal maxWidth, const QString &role)
    {
        Piece p;
        // Made much like addMessageText(), but in the small font and with areas named quote.link.
        // The delegate compares names at the release, so a press on a link of the answer that ends
        // on a link of the quote opens neither.
        RichText rich = RichTextUtil::getRichText2(text);
        rich.style.plainColor = kGrey;
        rich.style.pixelSize = small.pixelSize() > 0 ? small.pixelSize() : QFontInfo(small).pixelSize();
        auto layout = std::make_shared<const RichTextLayout>(rich, std::max<qreal>(1, maxWidth), small);
        const QSizeF size(std::ceil(std::min(layout->size().width(), maxWidth)),
                          std::ceil(layout->size().height()));
        Element e;
        e.kind = ElementKind::RichText;
        e.role = role;
        e.rect = QRectF(QPointF(0, 0), size);
        e.text = layout->richText().shownText();
        e.font = small;
        e.color = kGrey;
        e.rich = layout;
        p.add(e);
        for (const RichTextLayout::LinkArea &link : layout->linkAreas()) {
            for (const QRectF &r : link.rects)
                p.hit(QStringLiteral("quote.link"), r, Action::OpenLink, link.target);
        }
        p.size = size;
        return p;
    }

    Piece quotePreview(const ReplyChatItems &q, qreal maxWidth)
    {
        Piece p;
        const QString text = shown(MessageExt::parseMessageContentPreview(q.reply, q.replyType));
        const QSizeF t = wrapped(small, text, maxWidth);
        p.add(textElement(QStringLiteral("quote.preview"), QRectF(QPointF(0, 0), t), text, small, kGrey));
        p.size = t;
        return p;
    }

    template <class E> static std::optional<E> readQuoted(const QString &text)
    {
        // The same rule as readBody(), applied to the quoted text: an exception becomes nullopt,
        // and quoted() then goes on to the preview.
        try {
            return E::fromJson(chat_json::parseObject(text, "quote"));
        } catch (const std::exception &) {
            return std::nullopt;
        }
    }

    Piece quoteCard(qreal w, qreal h)
    {
        Piece p;
        p.add(box(QStringLiteral("quote.card"), QRectF(0, 0, w, h), env.card, 6, QColor(0xE0, 0xE0, 0xE0)));
        p.size = QSizeF(w, h);
        return p;
    }

    // The reduced form of the quoted message by its type; a body that does not read shows its preview.
    Piece quoted(const ReplyChatItems &q, qreal maxWidth)
    {
        // Quoted cards have this fixed width, and the texts in them get what their margins leave,
        // such as 150 - 54 = 96 for a file name.
        constexpr qreal kQuoteCard = 150;
        const qreal th = lineHeight(small), sh = lineHeight(tiny);
        switch (q.replyType) {
        case T::text:
            return quoteText(q.reply, maxWidth, QStringLiteral("quote.text"));
        case T::reply:
            return quoteText(q.msg.value_or(QString()), maxWidth, QStringLiteral("quote.text"));
        case T::image: {
            Piece p;
            const QRectF r(0, 0, 50, 50);
            p.add(picture(ElementKind::NetImage, QStringLiteral("quote.image"), r,
                          GroupZone::imageAddress(q.reply, 50, env.dpr), 6));
            p.hit(QStringLiteral("quote.image"), r, Action::OpenImageViewer, q.reply);
            p.size = r.size();
            return p;
        }
        case T::voice: {
            const std::optional<VoiceMsgEntity> v = readQuoted<VoiceMsgEntity>(q.reply);
            if (!v)
                break;
            // 0 stands for a quoted voice that is not playing, or a row without a state, and
            // brings back the full duration. Unlike the row's own voice, this count is not kept by
            // address, because a row has one quote.
            const int remaining = state ? state->quoteRemaining : 0;
            const std::int64_t seconds = remaining != 0 ? remaining : v->voiceDuration.value_or(0);
            const QString label = QString::number(seconds) + QLatin1Char('"');
            const qreal lw = std::ceil(QFontMetricsF(small).horizontalAdvance(label)) + 1;
            // Padding of 10, the wave of 16, a gap of 5, the label and 10 again: a label 18 wide
            // gives 59. The label's start at 31 is the sum of the first three.
            const qreal w = std::min<qreal>(100, 10 + 16 + 5 + lw + 10);
            const qreal h = 10 + th + 10;
            Piece p;
            // The first box brings the white ground. The second has no fill colour and adds the
            // border, with rounder corners than the ground.
            p.add(box(QStringLiteral("quote.voice.back"), QRectF(0, 0, w, h), Qt::white, 3));
            p.add(box(QStringLiteral("quote.voice.box"), QRectF(0, 0, w, h), QColor(), 6,
                      QColor(0xDD, 0xDD, 0xDD)));
            p.add(icon(QStringLiteral("quote.voice.wave"), QRectF(10, 10 + (th - 16) / 2, 16, 16),
                       QStringLiteral("wave_left"), kGrey));
            p.add(textElement(QStringLiteral("quote.voice.label"), QRectF(31, 10, lw, th), label, small,
                              QColor(0x33, 0x33, 0x33), Qt::AlignLeft | Qt::AlignVCenter));
            p.hit(QStringLiteral("quote.voice"), QRectF(0, 0, w, h), Action::PlayQuotedVoice, q.reply);
            p.size = QSizeF(w, h);
            return p;
        }
        case T::file: {
            const std::optional<FileMsgEntity> f = readQuoted<FileMsgEntity>(q.reply);
            if (!f)
                break;
            // The taller of the icon of 22 and the two text lines, plus 10 above and below. With
            // line heights of 17 and 14 that is 17 + 4 + 14 + 20 = 55.
            const qreal h = std::max<qreal>(22, th + 4 + sh) + 20;
            Piece p = quoteCard(kQuoteCard, h);
            p.add(icon(QStringLiteral("quote.file.icon"), QRectF(10, 10, 22, 22), QStringLiteral("file"),
                       kOwnBlue));
            p.add(textElement(QStringLiteral("quote.file.name"), QRectF(44, 10, kQuoteCard - 54, th),
                              f->fileName.value_or(QString()), small, env.onSurface,
                              Qt::AlignLeft | Qt::AlignVCenter, true));
            QString length = f->fileLength.value_or(QStringLiteral("0"));
            p.add(textElement(QStringLiteral("quote.file.size"), QRectF(44, 10 + th + 4, kQuoteCard - 54, sh),
                              OtherUtils::formatFileSize(length), tiny, kGrey,
                              Qt::AlignLeft | Qt::AlignVCenter));
            p.hit(QStringLiteral("quote.file"), QRectF(0, 0, kQuoteCard, h), Action::OpenFile,
                  f->fileUrl.value_or(QString()));
            return p;
        }
        case T::video: {
            const std::optional<VideoMsgEntity> v = readQuoted<VideoMsgEntity>(q.reply);
            if (!v)
                break;
            Piece p;
            const QRectF r(0, 0, 50, 50);
            p.add(picture(ElementKind::NetImage, QStringLiteral("quote.video.cover"), r,
                          OssImageUtil::convertUrl(v->videoUrlCover.value_or(QString())), 6));
            p.add(icon(QStringLiteral("quote.video.play"), QRectF(15, 15, 20, 20), QStringLiteral("play"),
                       Qt::white));
            p.hit(QStringLiteral("quote.video"), r, Action::OpenVideo, v->videoUrl.value_or(QString()));
            p.size = r.size();
            return p;
        }
        case T::card: {
            const std::optional<CardMsgEntity> c = readQuoted<CardMsgEntity>(q.reply);
            if (!c)
                break;
            // Padding of 10, the avatar's 40, a band of 10 for the divider, the description and 10
            // below. With a tiny line of 14 that makes 84, and the description starts at 60.
            const qreal h = 10 + 40 + 10 + sh + 10;
            Piece p = quoteCard(kQuoteCard, h);
            p.add(picture(ElementKind::Avatar, QStringLiteral("quote.card.avatar"), QRectF(10, 10, 40, 40),
                          c->userId.value_or(QString()), 6));
            p.add(textElement(QStringLiteral("quote.card.name"), QRectF(62, 10, kQuoteCard - 72, 40),
                              c->nickName.value_or(QString()), small, env.onSurface,
                              Qt::AlignLeft | Qt::AlignVCenter, true));
            p.add(
                line(QStringLiteral("quote.card.divider"), QRectF(10, 50, kQuoteCard - 20, 10), env.divider));
            p.add(textElement(QStringLiteral("quote.card.desc"), QRectF(10, 60, kQuoteCard - 20, sh),
                              S::current()->general_card_desc(), tiny, kGrey,
                              Qt::AlignLeft | Qt::AlignVCenter));
            p.hit(QStringLiteral("quote.card"), QRectF(0, 0, kQuoteCard, h), Action::OpenProfile,
                  c->userId.value_or(QString()));
            p.hits.last().number = 2;
            return p;
        }
        case T::location: {
            const std::optional<LocationMsgEntity> loc = readQuoted<LocationMsgEntity>(q.reply);
            if (!loc)
                break;
            const QFont bold = sized(small, 0, true);
            const QString title = Utils::truncateText(desktop_location_coordinates::desktopLocationTitle(
                                                          *loc, S::current()->general_location_desc()),
                                                      8);
            QString address = desktop_location_coordinates::desktopLocationAddress(*loc).value_or(QString());
            if (address.isEmpty())
                address = S::current()->chat_view_map();
            Piece p = quoteCard(kQuoteCard, 100);
            // Placed from the bottom up as in location(): with line heights of 17 and 14 the title
            // starts at 100 - 4 - 14 - 17 = 65 and the map above it is 61 high.
            const qreal textTop = 100 - 4 - sh - th;
            p.add(box(QStringLiteral("quote.location.map"), QRectF(0, 0, kQuoteCard, textTop - 4),
                      env.dark ? QColor(0x3A, 0x3F, 0x47) : QColor(0xE8, 0xEE, 0xF4), 6));
            p.add(icon(QStringLiteral("quote.location.icon"),
                       QRectF(kQuoteCard / 2 - 8, (textTop - 4) / 2 - 10, 16, 20), QStringLiteral("location"),
                       kRed));
            p.add(textElement(QStringLiteral("quote.location.title"), QRectF(4, textTop, kQuoteCard - 8, th),
                              QStringLiteral(" ") + title, bold, env.onSurface,
                              Qt::AlignLeft | Qt::AlignVCenter, true));
            p.add(textElement(QStringLiteral("quote.location.address"),
                              QRectF(4, textTop + th, kQuoteCard - 8, sh), QStringLiteral(" ") + address,
                              tiny, kGrey, Qt::AlignLeft | Qt::AlignVCenter, true));
            p.hit(QStringLiteral("quote.location"), QRectF(0, 0, kQuoteCard, 100), Action::OpenMap, q.reply);
            return p;
        }
        case T::mergedForward: {
            const std::optional<ForwardMsgEntity> f = readQuoted<ForwardMsgEntity>(q.reply);
            if (!f)
                break;
            S *s = S::current();
            const QString title = f->chatType.value_or(-1) == 0
                                      ? s->long_click_msg_forward_title(f->fromName.value_or(QString()),
                                                                        f->toName.value_or(QString()))
                                      : s->long_click_msg_forward_title_group();
            QStringList lines;
            if (f->message) {
                for (std::size_t i = 0; i < std::min<std::size_t>(f->message->size(), 4); ++i) {
                    const ChatRecord &r = (*f->message)[i];
                    lines << shown(
                        Utils::truncateText(r.senderDisplayName.value_or(QString()), 6) + QLatin1Char(':') +
                        Utils::truncateText(
                            MessageExt::parseMessageContentPreview(r.text, r.msgType.value_or(0)), 3));
                }
            }
            // The same steps as y takes below. With line heights of 17 and 14 and four lines it is
            // 10 + 17 + 4 * 19 + 10 + 14 + 10 = 137, so the last text starts at 113 and ends 10
            // above the edge.
            const qreal h = 10 + th + lines.size() * (sh + 5) + 10 + sh + 10;
            Piece p = quoteCard(kQuoteCard, h);
            qreal y = 10;
            p.add(textElement(QStringLiteral("quote.forward.title"), QRectF(10, y, kQuoteCard - 20, th),
                              title, small, env.onSurface, Qt::AlignLeft | Qt::AlignVCenter, true));
            y += th;
            for (const QString &l : lines) {
                y += 5;
                p.add(textElement(QStringLiteral("quote.forward.line"), QRectF(10, y, kQuoteCard - 20, sh), l,
                                  tiny, kGrey, Qt::AlignLeft | Qt::AlignVCenter, true));
                y += sh;
            }
            p.add(line(QStringLiteral("quote.forward.divider"), QRectF(10, y, kQuoteCard - 20, 10),
                       env.divider));
            y += 10;
            p.add(textElement(QStringLiteral("quote.forward.bottom"), QRectF(10, y, kQuoteCard - 20, sh),
                              s->long_click_msg_forward_title_bottom(), tiny, kGrey,
                              Qt::AlignLeft | Qt::AlignVCenter));
            p.hit(QStringLiteral("quote.forward"), QRectF(0, 0, kQuoteCard, h), Action::OpenForward, q.reply);
            return p;
        }
        case T::goodsOrder: {
            const std::optional<OrderMsgEntity> o = readQuoted<OrderMsgEntity>(q.reply);
            if (!o)
                break;
            const QString orderNo = o->orderNo.value_or(QString());
            // The number's line and a gap of 6 push the rest down, or nothing if there is no
            // number. With a tiny line of 14 that is 20, and the card is 80 high instead of 60.
            const qreal top = orderNo.isEmpty() ? 0 : sh + 6;
            const qreal h = 10 + top + 40 + 10;
            Piece p = quoteCard(kQuoteCard, h);
            p.hit(QStringLiteral("quote.order"), QRectF(0, 0, kQuoteCard, h), Action::ShopPreview, q.reply);
            if (!orderNo.isEmpty()) {
                const QString label = S::current()->order_no() + QStringLiteral(": ") + orderNo;
                // 14 are kept for the copy icon and the gap of 2 before it, so the number gets at
                // most 150 - 20 - 14 = 116. The copy area below covers the label and the icon
                // together.
                const qreal lw = std::min<qreal>(std::ceil(QFontMetricsF(tiny).horizontalAdvance(label)) + 1,
                                                 kQuoteCard - 20 - 14);
                p.add(textElement(QStringLiteral("quote.order.no"), QRectF(10, 10, lw, sh), label, tiny,
                                  kGrey, Qt::AlignLeft | Qt::AlignVCenter, true));
                p.add(icon(QStringLiteral("quote.order.copy"), QRectF(12 + lw, 10 + (sh - 12) / 2, 12, 12),
                           QStringLiteral("copy"), kGrey));
                p.hit(QStringLiteral("quote.order.copy"), QRectF(10, 10, lw + 14, sh), Action::CopyText,
                      orderNo);
            }
            p.add(picture(ElementKind::NetImage, QStringLiteral("quote.order.image"),
                          QRectF(10, 10 + top, 40, 40), ImageCdnUrl::resolve(o->image.value_or(QString())),
                          6));
            p.add(textElement(QStringLiteral("quote.order.name"), QRectF(56, 10 + top, kQuoteCard - 66, th),
                              truncate(o->name, 10), small, env.onSurface, Qt::AlignLeft | Qt::AlignVCenter,
                              true));
            p.add(textElement(QStringLiteral("quote.order.price"),
                              QRectF(56, 10 + top + th + 6, kQuoteCard - 66, th),
                              QStringLiteral("￥") + o->price.value_or(QString()), small, kRed,
                              Qt::AlignLeft | Qt::AlignVCenter, true));
            return p;
        }
        case T::circleCard: {
            const std::optional<TopicEntity> c = readQuoted<TopicEntity>(q.reply);
            if (!c)
                break;
            // The height comes from the image alone. With line heights of 20 and 17 the two texts
            // end at 10 + 20 + 6 + 17 = 53, still inside the 60.
            const qreal h = 10 + 40 + 10;
            Piece p = quoteCard(kQuoteCard, h);
            p.add(picture(ElementKind::NetImage, QStringLiteral("quote.circle.image"), QRectF(10, 10, 40, 40),
                          ImageCdnUrl::resolve(c->imgText()), 6));
            p.add(textElement(QStringLiteral("quote.circle.name"),
                              QRectF(62, 10, kQuoteCard - 72, lineHeight(body)), truncate(c->name, 4), body,
                              env.onSurface, Qt::AlignLeft | Qt::AlignVCenter, true));
            p.add(textElement(QStringLiteral("quote.circle.desc"),
                              QRectF(62, 10 + lineHeight(body) + 6, kQuoteCard - 72, th),
                              c->descriptionText(), small, QColor(0x66, 0x66, 0x66),
                              Qt::AlignLeft | Qt::AlignVCenter, true));
            p.hit(QStringLiteral("quote.circle"), QRectF(0, 0, kQuoteCard, h), Action::OpenCircle, q.reply);
            return p;
        }
        case T::tip: {
            Piece p;
            const QSizeF t = wrapped(small, q.reply, maxWidth);
            p.add(textElement(QStringLiteral("quote.tip"), QRectF(0, 0, t.width(), t.height()), q.reply,
                              small, kGrey, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap));
            // The extra 15 are free space below the text, which the quote box then encloses too.
            p.size = QSizeF(t.width(), t.height() + 15);
            return p;
        }
        default:
            break;
        }
        return quotePreview(q, maxWidth);
    }

    QString rawText() const { return shown(record.text.value_or(QString())); }
    QSizeF wrap(const QString &text, qreal maxWidth) const { return wrapped(small, text, maxWidth); }
    QSizeF wrap(const QString &text, qreal maxWidth, const QFont &font) const
    {
        return wrapped(font, text, maxWidth);
    }

    // The red packet: orange box, picture and greeting on top, the recipient and kind under a white line.
    Piece redPacket()
    {
        const SendRedBean b = SendRedBean::fromText(record.text.value_or(QString()));
        const bool clicked = b.isClick == true;
        Piece p;
        // A clicked packet has the same orange at an alpha of 77 out of 255, about 30 percent, so
        // it looks faded in the list.
        p.add(box(QStringLiteral("red.box"), QRectF(0, 0, kRedWidth, kRedHeight),
                  QColor::fromRgba(clicked ? 0x4DFF9709u : 0xFFFF9709u), 4));
        // The two tests differ only if isClick holds no value: the comparison with true fails and
        // the one with false holds. The sender then sees the closed picture and the receiver the
        // opened one.
        const bool opened = own ? clicked : b.isClick != false;
        const QString pictureName = opened ? QStringLiteral("red_opened") : QStringLiteral("red_closed");
        const QString title = truncate(b.title, 10);
        // The two sides mirror each other. An own packet has its title from 10 to 170 and the
        // picture from 178 to 214; another sender's has the picture from 10 to 46 and the title
        // from 54 to 214.
        const QRectF pictureRect(own ? kRedWidth - 10 - 36 : 10, 6, 36, 40);
        const QRectF titleRect(own ? 10 : 10 + 36 + 8, 6, kRedWidth - 20 - 36 - 8, 40);
        if (own) {
            p.add(textElement(QStringLiteral("red.title"), titleRect, title, body, Qt::white,
                              Qt::AlignRight | Qt::AlignVCenter, true));
            p.add(icon(QStringLiteral("red.picture"), pictureRect, pictureName, Qt::white));
        } else {
            p.add(icon(QStringLiteral("red.picture"), pictureRect, pictureName, Qt::white));
            p.add(textElement(QStringLiteral("red.title"), titleRect, title, body, Qt::white,
                              Qt::AlignLeft | Qt::AlignVCenter, true));
        }
        p.add(line(QStringLiteral("red.divider"), QRectF(10, 50, kRedWidth - 20, 1),
                   QColor(255, 255, 255, 0xB0)));
        S *s = S::current();
        const int sub = b.subType();
        const QString kindText = sub == 1   ? s->z_send_red_type_1()
                                 : sub == 2 ? s->z_send_red_type_3()
                                            : s->z_send_red_type_2();
        p.add(textElement(QStringLiteral("red.kind"), QRectF(10, 52, kRedWidth - 20, kRedHeight - 53),
                          b.exclusiveNames.value_or(QString()) + kindText, tiny, Qt::white,
                          Qt::AlignLeft | Qt::AlignVCenter, true));
        // No argument is needed, as perform() gives the whole record to tapRedPacket().
        p.hit(QStringLiteral("red"), QRectF(0, 0, kRedWidth, kRedHeight), Action::RedPacket);
        p.size = QSizeF(kRedWidth, kRedHeight);
        return p;
    }

    Piece content(std::int64_t type, qreal maxWidth, Piece *quote)
    {
        // Only a reply writes to quote, so the pointer must not be null for that type. A framed
        // type without a case of its own gets the grey preview, which keeps it visible. Texts are
        // passed through shown() where they are read from a body.
        switch (type) {
        case T::text:
            return textBubble(rawText(), maxWidth);
        case T::image:
            return image();
        case T::voice:
            return voice(maxWidth);
        case T::file:
            return file(maxWidth);
        case T::video:
            return video();
        case T::card:
            return personalCard();
        case T::location:
            return location();
        case T::reply:
            return reply(maxWidth, quote);
        case T::mention: {
            const std::optional<AtMsgEntity> body = readBody<AtMsgEntity>(record);
            if (!body)
                return Piece{QSizeF(), {}, {}, {}, false};
            return richBubble(shown(body->content.value_or(QString())), maxWidth);
        }
        case T::mergedForward:
            return forward(maxWidth);
        case T::callRecord:
            return call(maxWidth);
        case T::redPacket:
            return redPacket();
        case T::goodsOrder:
            return order();
        case T::liveRoomCard:
            return live();
        case T::shortDramaCard:
            return drama();
        case T::circleCard:
            return circle();
        case T::groupNotice:
            return notice(maxWidth);
        default:
            return previewBubble(shown(MessageExt::parseMessageContentPreview(record.text, type)), maxWidth);
        }
    }
};

// The service's lines and cards across the list (types 15, 16, 89, 90 to 99): no frame, no long press.
struct ServiceLayouter {
    // Borrowed for the record, the environment, the fonts and the wrapping helpers, so it has to
    // live as long as this struct. The lines and cards built here are as wide as the list and
    // already placed across it; layout() only moves them down.
    Layouter &l;
    int width;

    // 368 in a list 400 wide. The floor of 40 leaves wrapping something to work with in a very
    // narrow or unsized list.
    qreal innerWidth() const { return std::max<qreal>(40, width - 2 * kServiceSide); }

    // A centred grey line (wrapping).
    Piece greyLine(const QString &text, const QString &role = QStringLiteral("notice"))
    {
        Piece p;
        const QSizeF t = l.wrap(text, innerWidth());
        // The rectangle is shrunk to the text and then centred: a text 100 wide in a list of 400
        // starts at 150. The row's content rectangle is later taken from it, so it covers the text
        // and not the empty sides.
        const QRectF r((width - t.width()) / 2, 0, t.width(), t.height());
        p.add(textElement(role, r, text, l.small, kGrey, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap));
        p.size = QSizeF(width, t.height());
        return p;
    }

    // A laid-out group-event line, centred in `lineWidth` at `left`, with a tap area per name.
    void addEvent(Piece &p, const std::shared_ptr<const GroupEventLine> &laid, qreal left)
    {
        Element e;
        e.kind = ElementKind::EventLine;
        e.role = QStringLiteral("event");
        e.rect = QRectF(QPointF(left, 0), laid->size());
        e.text = laid->line().text();
        e.font = l.small;
        e.event = laid;
        p.add(e);
        const std::vector<GroupEventSpan> &spans = laid->line().spans;
        // Only spans that are names get areas, and a name broken over two lines gets one for each
        // part. srcFrom and gId are set on the area afterwards, because the hit() call carries
        // only the user's id.
        for (int i = 0; i < int(spans.size()); ++i) {
            if (!spans[std::size_t(i)].isName())
                continue;
            for (const QRectF &r : laid->spanRects(i)) {
                p.hit(QStringLiteral("event.name"), r.translated(left, 0), Action::OpenProfile,
                      spans[std::size_t(i)].uid);
                p.hits.last().number = spans[std::size_t(i)].srcFrom;
                p.hits.last().gId = spans[std::size_t(i)].gId;
            }
        }
    }

    // How wide the line's words are when laid out in `maxWidth`.
    static qreal usedWidth(const GroupEventLine &laid)
    {
        // Joins the rectangles of all spans, which can be narrower than the width the line was
        // laid out in. If nothing has an extent, the laid-out width is returned, so that the
        // caller does not build a line of width 0.
        QRectF used;
        for (int i = 0; i < int(laid.line().spans.size()); ++i) {
            for (const QRectF &r : laid.spanRects(i))
                used = used.united(r);
        }
        return used.isEmpty() ? laid.size().width() : used.width();
    }

    Piece eventLine(GroupEventRichLine rich)
    {
        Piece p;
        auto laid = std::make_shared<const GroupEventLine>(std::move(rich), innerWidth(), l.small);
        addEvent(p, laid, kServiceSide);
        p.size = QSizeF(width, laid->size().height());
        return p;
    }

    Piece revoke()
    {
        const QString text = l.record.text.value_or(QString());
        GroupEventRichLine rich = RichTextGroupInvite::getRichTextRevoke(text);
        if (rich.isEmpty())
            return greyLine(shown(MessageExt::parseMessageContentPreview(l.record.text, T::revokeNotice)));
        std::optional<RevokeMsgEntity> body;
        try {
            body = RevokeMsgEntity::fromJson(chat_json::parseObject(text, "revoke"));
        } catch (const std::exception &) {
        }
        const QString self = l.env.selfId;
        // Re-editing is offered only for one's own message that one revoked oneself, not through
        // the system, and whose type is given as 0. A missing type becomes -1 and rules it out.
        // The own id must be known, because an empty one would equal ids that the body leaves out.
        const bool reEdit = body && !self.isEmpty() && body->systemRevoke.value_or(false) != true &&
                            body->operatorMsgSendUserId.value_or(QString()) == self &&
                            body->operatorUserId.value_or(QString()) == self &&
                            body->operatorMsgType.value_or(-1) == 0;
        if (!reEdit)
            return eventLine(std::move(rich));
        const QString link = S::current()->long_click_msg_revoke_tip();
        const qreal linkW = std::ceil(QFontMetricsF(l.small).horizontalAdvance(link)) + 1;
        // The line is laid out twice: once in all the room beside the link to see how wide its
        // words are, then at just that width, so that the link can follow directly. In a list of
        // 400 with a link of 60, room is 368 - 60 - 4 = 304; words 150 wide give 152.
        const qreal room = std::max<qreal>(20, innerWidth() - linkW - 4);
        const GroupEventLine probe(rich, room, l.small);
        const qreal used = std::min(room, std::ceil(usedWidth(probe)) + 2);
        auto laid = std::make_shared<const GroupEventLine>(std::move(rich), used, l.small);
        // Line, gap and link are centred as one block. With a line of 152 and a link of 60 in 400
        // it starts at 92, the link begins at 248 and ends at 308, which leaves 92 on the right as
        // well.
        const qreal left = (width - used - 4 - linkW) / 2;
        Piece p;
        addEvent(p, laid, left);
        const qreal lh = lineHeight(l.small);
        const qreal h = std::max(lh, laid->size().height());
        // The link is aligned with the bottom of the block, so beside a wrapped line it stands at
        // the last line of text.
        const QRectF linkRect(left + used + 4, h - lh, linkW, lh);
        p.add(textElement(QStringLiteral("revoke.reedit"), linkRect, link, l.small, kReEditBlue,
                          Qt::AlignLeft | Qt::AlignVCenter));
        p.hit(QStringLiteral("revoke.reedit"), linkRect.adjusted(-2, -2, 2, 2), Action::ReEdit,
              body->operatorContent.value_or(QString()));
        p.size = QSizeF(width, h);
        return p;
    }

    Piece claimed()
    {
        const RedNoticeBean b = RedNoticeBean::fromText(l.record.text.value_or(QString()));
        const QString me = l.env.selfId;
        const QString fromId = b.fromId.value_or(QString()), toId = b.toId.value_or(QString());
        const QString fromName = b.fromName.value_or(QString()), toName = b.toName.value_or(QString());
        QString text;
        // Taking one's own packet has to be tested first, since both tests that follow would hold
        // for it too and give a text that names another person.
        if (fromId == me && toId == me)
            text = S::current()->chat_red_took_own();
        else if (fromId == me)
            text = S::current()->chat_red_they_took_yours(toName);
        else if (toId == me)
            text = S::current()->chat_red_you_took_theirs(fromName);
        else
            text = S::current()->chat_red_took_other(toName, fromName);
        return greyLine(text);
    }

    // The card of a system notice or pay notice: a box across the list holding `fill`'s column.
    Piece noticeCard(const QString &role, qreal radius, const QColor &border,
                     const std::function<qreal(Piece &, qreal x, qreal w)> &fill)
    {
        Piece p;
        const qreal w = innerWidth();
        // The box is added with a height of 1 because its real height is known only after fill has
        // run. It has to stay the first element, as the height is set through first(), so fill may
        // only append. In a list of 400, fill gets x = 28 and w = 344.
        p.add(box(role, QRectF(kServiceSide, 0, w, 1), l.env.card, radius, border));
        const qreal h = fill(p, kServiceSide + 12, w - 24) + 12;
        p.elements.first().rect.setHeight(h);
        p.size = QSizeF(width, h);
        return p;
    }

    // "查看详情" with the detail glyph at its end, at `y`; answers the line's height.
    qreal detailLine(Piece &p, qreal x, qreal y, const QColor &textColor)
    {
        const QString look = S::current()->look_detail();
        const qreal lh = lineHeight(l.small);
        const qreal tw = std::ceil(QFontMetricsF(l.small).horizontalAdvance(look)) + 1;
        p.add(textElement(QStringLiteral("detail"), QRectF(x, y, tw, lh), look, l.small, textColor,
                          Qt::AlignLeft | Qt::AlignVCenter));
        Element g;
        g.kind = ElementKind::Glyph;
        g.role = QStringLiteral("detail.glyph");
        g.rect = QRectF(x + tw + 4, y + (lh - 12) / 2, 12, 12);
        g.value = kDetailGlyph;
        g.color = kGrey;
        p.add(g);
        return lh;
    }

    Piece systemNotice()
    {
        std::optional<SystemNoticeMsgEntity> body;
        try {
            body = SystemNoticeMsgEntity::fromJson(
                chat_json::parseObject(l.record.text.value_or(QString()), "notice"));
        } catch (const std::exception &) {
        }
        if (!body)
            return greyLine(shown(MessageExt::parseMessageContentPreview(l.record.text, T::systemNotice)));
        const QString title = body->title.value_or(QString());
        const QString intro = body->introduce.value_or(QString());
        const QFont titleFont = sized(l.body, 2, true);
        Piece p =
            noticeCard(QStringLiteral("card"), 6, QColor(0xE0, 0xE0, 0xE0), [&](Piece &c, qreal x, qreal w) {
                // y starts below the top padding of 12 and grows by each measured height and its
                // gap. The end of the column is returned, and noticeCard() adds the bottom padding
                // to it.
                qreal y = 12;
                const QSizeF t = l.wrap(title, w, titleFont);
                c.add(textElement(QStringLiteral("notice.title"), QRectF(x, y, w, t.height()), title,
                                  titleFont, l.env.onSurface));
                y += t.height() + 6;
                const QSizeF i = l.wrap(intro, w, l.small);
                c.add(textElement(QStringLiteral("notice.introduce"), QRectF(x, y, w, i.height()), intro,
                                  l.small, kGrey));
                y += i.height() + 8;
                c.add(line(QStringLiteral("notice.divider"), QRectF(x, y, w, 1), l.env.divider));
                y += 8;
                return y + detailLine(c, x, y, kGrey);
            });
        // The area is taken from the card's box after its height was set. The time travels as
        // decimal text in second, because number already holds the notice's id; perform() turns it
        // back into a number.
        p.hit(QStringLiteral("notice"), p.elements.first().rect, Action::OpenSystemNotice, title,
              QString::number(body->time.value_or(0)), body->id.value_or(0));
        return p;
    }

    Piece payNotice()
    {
        std::optional<PayMessageEntity> body;
        try {
            body = PayMessageEntity::fromJson(l.record.text);
        } catch (const std::exception &) {
        }
        if (!body)
            return greyLine(l.rawText());
        const QFont titleFont = sized(l.body, 0, true);
        const QColor valueColor = l.env.onSurface;
        Piece p = noticeCard(QStringLiteral("card"), 5, QColor(), [&](Piece &c, qreal x, qreal w) {
            qreal y = 12;
            const QString title = body->title();
            const QSizeF t = l.wrap(title, w, titleFont);
            c.add(textElement(QStringLiteral("pay.title"), QRectF(x, y, w, t.height()), title, titleFont,
                              valueColor));
            y += t.height() + 6;
            const QString content = body->content();
            const QSizeF ct = l.wrap(content, w, l.small);
            c.add(textElement(QStringLiteral("pay.content"), QRectF(x, y, w, ct.height()), content, l.small,
                              kGrey));
            y += ct.height() + 6;
            for (const pay_notice::Row &row : pay_notice::detailRows(*body)) {
                // Labels have a column of 70 and values wrap beside them. The taller of the two
                // moves y on: a value of two lines of 17 against one label line gives 34 + 4 = 38,
                // so the next row does not run into it.
                const QSizeF v = l.wrap(row.value, w - kPayLabelWidth, l.small);
                c.add(textElement(QStringLiteral("pay.label"),
                                  QRectF(x, y, kPayLabelWidth, lineHeight(l.small)), row.label, l.small,
                                  kGrey));
                c.add(textElement(QStringLiteral("pay.value"),
                                  QRectF(x + kPayLabelWidth, y, w - kPayLabelWidth, v.height()), row.value,
                                  l.small, valueColor));
                y += std::max(v.height(), lineHeight(l.small)) + 4;
            }
            y += 4;
            c.add(line(QStringLiteral("pay.divider"), QRectF(x, y, w, 1), l.env.divider));
            y += 8;
            return y + detailLine(c, x, y, valueColor);
        });
        p.hit(QStringLiteral("pay"), p.elements.first().rect, Action::PayDetail,
              l.record.text.value_or(QString()));
        return p;
    }

    Piece build(std::int64_t type)
    {
        S *s = S::current();
        switch (type) {
        case T::systemNotice:
            return systemNotice();
        case T::redPacketClaimed:
            return claimed();
        case T::payNotice:
            return payNotice();
        case T::tip:
            return greyLine(l.rawText());
        case T::revokeNotice:
            return revoke();
        case T::groupDissolved:
            return greyLine(s->group_disband_tip());
        case T::groupBanned: {
            std::optional<std::int64_t> cGroup;
            try {
                cGroup = OperateGroupMemberEntity::fromJson(
                             chat_json::parseObject(l.record.text.value_or(QString()), "group"))
                             .cGroup;
            } catch (const std::exception &) {
            }
            // Only a cGroup that is present and 0 gives the first text. If the body does not
            // parse, cGroup stays empty, which is not equal to 0, so the second one is shown.
            return greyLine(cGroup == 0 ? s->group_disband_tip_1() : s->group_disband_tip_2());
        }
        default:
            break;
        }
        // Types not named above are tried as group events. An answer without a line, or with an
        // empty one, leads to the preview, so the row does not end up blank.
        if (std::optional<GroupEventRichLine> rich =
                RichTextGroupInvite::richLineFor(type, l.record.text.value_or(QString()));
            rich && !rich->isEmpty())
            return eventLine(std::move(*rich));
        return greyLine(shown(MessageExt::parseMessageContentPreview(l.record.text, type)));
    }
};

// Nothing leaves at most the time header, Framed gives avatar and bubble, and Centred gives a line
// or card across the list.
enum class Kind { Nothing, Framed, Centred };

// The row of a message whose content the JSON reader refuses for its nesting: a short line in place of the
// content (its raw text can be megabytes of brackets).
QString unreadableContent()
{
    return S::current()->chat_unreadable_message();
}

// Types whose content is a JSON text; the others carry a plain text or an address.
bool contentIsJson(std::int64_t type)
{
    // A plain text may contain any number of brackets without nesting anything, so these types are
    // kept out of the nesting check. So are types that infoOf() does not know.
    return MessageType::infoOf(type).has_value() && type != T::text && type != T::image &&
           type != T::groupNotice && type != T::tip && type != T::groupDissolved;
}

bool unreadableContent(const ChatRecord &record, std::int64_t type)
{
    // layout() asks this before it builds the content, so a text nested too deeply does not reach
    // the readers of the bodies.
    return contentIsJson(type) && !json_util::nestingAccepted(record.text.value_or(QString()));
}

Kind kindOf(std::int64_t type)
{
    // The centred types are tested first, then the ranges that get a frame. A record without a
    // type comes as -1 and, like other numbers outside these ranges, ends at Nothing.
    if (type == T::systemNotice || type == T::redPacketClaimed || type == T::payNotice ||
        (type >= 90 && type <= 99))
        return Kind::Centred;
    if ((type >= 0 && type <= 2) || (type >= 5 && type <= 14) || (type >= 17 && type <= 20))
        return Kind::Framed;
    return Kind::Nothing;
}

bool selectable(std::int64_t type)
{
    // These three types are framed but get no mark in multi-select, so their content also keeps
    // its usual place while the other rows move aside.
    return type != T::mention && type != T::callRecord && type != T::groupNotice;
}

void append(RowViewModel &vm, Piece piece, const QPointF &at)
{
    // The piece is a copy of its own, so it can be shifted here without changing the caller's.
    // Areas are added behind those already in the row, which layout() relies on for their order.
    translate(piece.elements, piece.hits, at);
    vm.elements += piece.elements;
    vm.hits += piece.hits;
    vm.texts += piece.texts;
}

} // namespace

} // namespace chat_item_layout

std::function<void(const ChatRecord &)> ChatListParams::resendIn(const QString &conversationId, int chatType)
{
    // The conversation's id and type are copied into the returned function, so it can be kept
    // after this call. Sending runs detached: the caller gets no result and does not wait.
    return [conversationId, chatType](const ChatRecord &record) {
        startDetached(MessageHelp::resendMessage(record, conversationId, chatType), "resend a message");
    };
}

ChatRowEnv ChatRowEnv::current(const QFont &font, qreal dpr)
{
    ChatRowEnv env;
    // Without a theme manager the colours stay at the defaults of ChatRowEnv.
    if (ThemeManager *themes = ThemeManager::instance()) {
        const AppTheme &theme = themes->currentTheme();
        env.dark = theme.dark;
        env.card = theme.card;
        env.onSurface = theme.onSurface;
        env.divider = theme.divider;
    }
    env.font = font;
    env.dpr = dpr;
    env.chosenBubble = BubbleNotifier::instance().bubble();
    env.selfId = UserInfoVm::instance().currentUser().user_uid.value_or(QString());
    return env;
}

int ChatItemType::groupZonePixels(qreal dpr, qreal width)
{
    return GroupZone::pixels(dpr, width);
}

chat_rows::RowViewModel ChatItemType::layout(const ChatRecord &record, const ChatListParams &params,
                                             const ChatRowEnv &env, int width, const ChatRowState *state)
{
    using namespace chat_item_layout;

    RowViewModel vm;
    vm.width = width;
    const std::int64_t type = record.msgType.value_or(-1);
    // The own id is compared only if it is known; otherwise a message without a sender would count
    // as one's own and move to the right side.
    const bool own =
        record.isSelf() || (!env.selfId.isEmpty() && record.senderId.value_or(QString()) == env.selfId);
    Layouter l{record, params, env, state, own, env.font, sized(env.font, -2), sized(env.font, -4)};
    qreal y = 0;
    if (record.showTopTime.value_or(false)) {
        const QString time = MessageDateUtils::timeUtils(record.time.value_or(QString()));
        // The header is 26 high below a padding of 8, so the content that follows starts at 34 + 8
        // = 42 instead of 8. It is added without a Piece, so its text has to be put into texts by
        // hand.
        y += kRowPadTop;
        Element e = textElement(QStringLiteral("time"), QRectF(0, y, width, kTimeHeader), time, l.small,
                                kGrey, Qt::AlignCenter);
        vm.texts.push_back(time);
        vm.elements.push_back(e);
        y += kTimeHeader;
    }
    const Kind kind = kindOf(type);
    if (kind == Kind::Nothing) {
        // With a time header the row is 34 + 8 = 42 high. Without one there is nothing to show and
        // the height is 0.
        vm.height = int(std::ceil(y > 0 ? y + kRowPadBottom : 0));
        return vm;
    }
    y += kRowPadTop;
    const bool unreadable = unreadableContent(record, type);
    if (kind == Kind::Centred) {
        ServiceLayouter service{l, width};
        Piece piece = unreadable ? service.greyLine(unreadableContent()) : service.build(type);
        // The united elements give the content its rectangle, which is smaller than the row where
        // the text is centred. The height goes by the piece's size instead, which may include free
        // space.
        QRectF content;
        for (const Element &e : piece.elements)
            content = content.united(e.rect);
        append(vm, piece, QPointF(0, y));
        vm.contentRect = content.translated(0, y).toAlignedRect();
        vm.height = int(std::ceil(y + piece.size.height() + kRowPadBottom));
        return vm;
    }

    vm.inFrame = true;
    vm.hasLongPressMenu = true;
    const bool mark = params.isMultiSelect && selectable(type);
    vm.selectionMark = mark;
    const qreal top = y;
    qreal left = kSide;
    if (mark) {
        // The mark is centred on the avatar, so its top is (42 - 18) / 2 = 12 below the avatar's.
        vm.elements.push_back(
            icon(QStringLiteral("select"), QRectF(left, top + (kAvatar - kMark) / 2.0, kMark, kMark),
                 record.check ? QStringLiteral("selected") : QStringLiteral("not_selected"), kOwnBlue));
        HitArea h;
        h.name = QStringLiteral("select");
        // Wider than the mark by 6 on each side and as high as the avatar: 30 by 42 is easier to
        // hit than 18 by 18.
        h.rect = QRectF(left - 6, top, kMark + 12, kAvatar).toAlignedRect();
        h.action = Action::Select;
        h.argument = record.fingerPrintOfProtocal.value_or(QString());
        h.highlight = false;
        vm.hits.push_back(h);
        left += kMark + kGap;
    }
    const QString senderId = record.senderId.value_or(QString());
    const std::int64_t chatType = record.chatType.value_or(0);
    qreal colLeft, colRight;
    // In a row of 400 without a selection mark, the own avatar spans 348 to 390 and the column 40
    // to 338, so it is 298 wide. With the mark, left has grown by 26 and the column starts at 66.
    if (own) {
        const QRectF avatar(width - kSide - kAvatar, top, kAvatar, kAvatar);
        vm.elements.push_back(picture(ElementKind::Avatar, QStringLiteral("avatar"), avatar, senderId, 6));
        HitArea h;
        h.name = QStringLiteral("avatar");
        h.rect = avatar.toAlignedRect();
        h.action = Action::OpenMyInfo;
        h.highlight = false;
        vm.hits.push_back(h);
        colLeft = left + kFarSide - kSide;
        colRight = avatar.left() - kSide;
    } else {
        // The mirrored case: in a row of 400 the avatar spans 10 to 52 and the column 62 to 360,
        // again 298 wide. With a selection mark the avatar moves right by 26, and the column is
        // 272 wide on either side.
        const QRectF avatar(left, top, kAvatar, kAvatar);
        vm.elements.push_back(picture(ElementKind::Avatar, QStringLiteral("avatar"), avatar, senderId, 6));
        HitArea h;
        h.name = QStringLiteral("avatar");
        h.rect = avatar.toAlignedRect();
        h.action = Action::OpenProfile;
        h.argument = senderId;
        // perform() passes this number and the group's gId on to openProfile(), so the page can
        // tell from which kind of chat it was opened.
        h.number = chatType == 2 ? 1 : 4;
        h.gId = record.gId;
        h.highlight = false;
        vm.hits.push_back(h);
        colLeft = avatar.right() + kSide;
        colRight = width - kFarSide;
    }
    qreal cy = top;
    // Chat type 0 gets no name line, and the bubble then starts level with the avatar. In other
    // chats the name pushes it down by a small line and 3, on the own side too.
    if (chatType != 0) {
        const QString name = shown(record.senderDisplayName.value_or(QString()));
        const qreal nh = lineHeight(l.small);
        vm.elements.push_back(textElement(QStringLiteral("name"), QRectF(colLeft, cy, colRight - colLeft, nh),
                                          name, l.small, kGrey,
                                          (own ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, true));
        if (!name.isEmpty())
            vm.texts.push_back(name);
        cy += nh + 3;
    }
    const bool readMark = params.showReadMark && chatType == 0 && own;
    // Pictures and videos show a failed or running upload on themselves, with a retry area of
    // their own, so they get no mark beside them.
    const bool retryMark = own && record.sendStatus.value_or(-1) == 2 && type != T::image && type != T::video;
    // Written but not yet confirmed by the service.
    const bool sendingMark =
        own && record.sendStatus.value_or(-1) == kAwaitingAckStatus && type != T::image && type != T::video;
    // Each mark beside the bubble takes 18 + 10 = 28 off the width: a column of 298 leaves 270
    // with the read mark and 242 with a retry mark as well. The two marks tested second exclude
    // each other, so they are counted once. The floor of 60 keeps very narrow lists from giving a
    // negative width.
    qreal maxW = colRight - colLeft;
    if (readMark)
        maxW -= kMark + kReadMarkGap;
    if (retryMark || sendingMark)
        maxW -= kMark + kReadMarkGap;
    maxW = std::max<qreal>(maxW, 60);

    Piece quote;
    // The nesting is judged before content() parses anything. The fallback below covers the other
    // case, a body that was accepted by that check but does not read.
    Piece piece = unreadable ? l.textBubble(unreadableContent(), maxW) : l.content(type, maxW, &quote);
    if (!piece.valid)
        piece = l.textBubble(l.rawText(), maxW); // a body that does not read: its raw text, plain
    // An own bubble is placed by its right edge, which is known only now that its width is; the
    // others start at the left of the column.
    const qreal cx = own ? colRight - piece.size.width() : colLeft;
    const QRectF contentRect(QPointF(cx, cy), piece.size);
    // The bubble as a whole answers taps and long presses; finer areas inside it come after.
    HitArea contentHit;
    contentHit.name = QStringLiteral("content");
    contentHit.rect = contentRect.toAlignedRect();
    contentHit.action = Action::LongPressMenu;
    vm.hits.push_back(contentHit);
    append(vm, piece, contentRect.topLeft());
    vm.contentRect = contentRect.toAlignedRect();
    qreal sideX = own ? contentRect.left() : contentRect.right();
    if (readMark) {
        const QRectF r(sideX - kReadMarkGap - kMark, contentRect.bottom() - kMark, kMark, kMark);
        // Only a state of 0 shows as unread. A message without a read state counts as read.
        vm.elements.push_back(icon(
            QStringLiteral("read"), r,
            record.readState.value_or(1) == 0 ? QStringLiteral("unread") : QStringLiteral("read"), kOwnBlue));
        // The next mark goes beyond this one. For a bubble whose left edge is at 200, the read
        // mark starts at 172 and a retry mark at 144.
        sideX = r.left();
    }
    if (retryMark) {
        const QRectF r =
            own ? QRectF(sideX - kReadMarkGap - kMark, contentRect.center().y() - kMark / 2.0, kMark, kMark)
                : QRectF(sideX + kReadMarkGap, contentRect.center().y() - kMark / 2.0, kMark, kMark);
        vm.elements.push_back(icon(QStringLiteral("retry.mark"), r, QStringLiteral("retry"), kRed));
        HitArea h;
        h.name = QStringLiteral("retry.mark");
        // 4 more on each side make the area at least 26 by 26, which still leaves a gap to the
        // bubble, 10 away.
        h.rect = r.adjusted(-4, -4, 4, 4).toAlignedRect();
        h.action = Action::RetrySend;
        h.highlight = false;
        vm.hits.push_back(h);
    } else if (sendingMark) {
        const QRectF r =
            own ? QRectF(sideX - kReadMarkGap - kMark, contentRect.center().y() - kMark / 2.0, kMark, kMark)
                : QRectF(sideX + kReadMarkGap, contentRect.center().y() - kMark / 2.0, kMark, kMark);
        vm.elements.push_back(icon(QStringLiteral("sending.mark"), r, QStringLiteral("sending"), kGrey));
    }
    qreal bottom = contentRect.bottom();
    if (!quote.elements.isEmpty()) {
        // The quote lines up with the same edge as the bubble, 4 below it. The content rectangle
        // was set before and leaves the quote out, so a long press on the quote opens no menu.
        const QPointF at(own ? colRight - quote.size.width() : colLeft, bottom + 4);
        append(vm, quote, at);
        bottom += 4 + quote.size.height();
    }
    // A short bubble of 38 without a name is lower than the avatar, so the avatar's 42 count and
    // the row is 58 high instead of 54.
    bottom = std::max(bottom, top + kAvatar);
    vm.height = int(std::ceil(bottom + kRowPadBottom));
    return vm;
}

void ChatItemType::perform(const chat_rows::HitArea &hit, const ChatRecord &record,
                           const ChatListParams &params, const std::shared_ptr<ChatRowState> &state,
                           QWidget *context, ChatRowActions &actions, const QRect &windowRect)
{
    using chat_rows::Action;

    switch (hit.action) {
    case Action::None:
        return;
    case Action::LongPressMenu:
        // The list's callbacks may be left empty, and the tap is then dropped. This holds for the
        // retry and re-edit callbacks below as well.
        if (params.onLongPressMenu)
            params.onLongPressMenu(record, windowRect);
        return;
    case Action::OpenImageViewer:
        actions.openImageViewer(context, hit.argument);
        return;
    case Action::RetryImage:
        if (params.onRetryImage)
            params.onRetryImage(record);
        return;
    case Action::RetryVideo:
        if (params.onRetryVideo)
            params.onRetryVideo(record);
        return;
    case Action::RetrySend:
        if (params.onRetrySend)
            params.onRetrySend(record);
        return;
    case Action::PlayVoice:
        // The voice plays on after this returns. The widget is guarded because it may be closed
        // meanwhile, while actions is kept as a plain pointer and so has to outlive the playback.
        startDetached(playVoice(state, hit.argument, QPointer<QWidget>(context), &actions),
                      "play a voice message");
        return;
    case Action::InvalidVoice:
        actions.toast(context, S::current()->chat_voice_invalid());
        return;
    case Action::OpenFile:
        actions.openFile(context, hit.argument);
        return;
    case Action::OpenVideo:
        actions.openVideo(context, hit.argument);
        return;
    case Action::OpenProfile:
        actions.openProfile(context, hit.argument, int(hit.number), hit.gId);
        return;
    case Action::OpenMyInfo:
        actions.openMyInfo(context);
        return;
    case Action::OpenMap:
        actions.openMap(context, hit.argument);
        return;
    case Action::OpenForward:
        actions.openForward(context, hit.argument);
        return;
    case Action::CallBack:
        // Read at the tap: the block state can change while the row stays on screen.
        if (!actions.callBlocked())
            actions.callBack(context, hit.argument, hit.second, int(hit.number));
        return;
    case Action::ShopPreview:
        actions.shopPreview(context, hit.argument);
        return;
    case Action::CopyText:
        actions.copyText(hit.argument);
        return;
    case Action::OpenLiveRoom:
        startDetached(actions.enterLiveRoom(context, hit.argument), "enter a live room");
        return;
    case Action::OpenDrama:
        actions.openDrama(context, hit.argument);
        return;
    case Action::OpenCircle:
        actions.openCircle(context, hit.argument);
        return;
    case Action::OpenLink:
        actions.openLink(hit.argument);
        return;
    case Action::RedPacket:
        actions.tapRedPacket(context, record);
        return;
    case Action::OpenSystemNotice:
        // second is the time that systemNotice() wrote as text; a text that is no number would
        // give 0.
        actions.openSystemNotice(context, hit.number, hit.argument, hit.second.toLongLong());
        return;
    case Action::ReEdit:
        if (params.onReEdit)
            params.onReEdit(hit.argument);
        return;
    case Action::PayDetail:
        actions.showPayDetail(context, hit.argument);
        return;
    case Action::PlayQuotedVoice:
        startDetached(ReplyChatItems::playVoice(state, hit.argument, QPointer<QWidget>(context), &actions),
                      "play a quoted voice message");
        return;
    case Action::Select:
        // The list's own handler comes first. Without one, the actions get the fingerprint that
        // layout() put into the argument.
        if (params.onSelect)
            params.onSelect(record);
        else
            actions.selectMessage(hit.argument);
        return;
    }
}

QCoro::Task<void> ChatItemType::playVoice(std::shared_ptr<ChatRowState> state, QString text,
                                          QPointer<QWidget> context, ChatRowActions *actions)
{
    // All parameters are copies, since the coroutine goes on after perform() has returned. Holding
    // the state through the wait also keeps valid the address that play() gets as the owner.
    std::optional<VoiceMsgEntity> body;
    try {
        body = VoiceMsgEntity::fromJson(chat_json::parseObject(text, "voice"));
    } catch (const std::exception &) {
    }
    if (!body) {
        // A row removed from the list shows no message any more; the same test guards both
        // callbacks below.
        if (state && !state->disposed)
            actions->toast(context.data(), S::current()->chat_voice_invalid());
        co_return;
    }
    const QString url = body->voiceUrl.value_or(QString());
    // A negative duration becomes 0, and one day is the upper limit, so the seconds left fit the
    // int they are stored in.
    const std::int64_t duration = std::clamp<std::int64_t>(body->voiceDuration.value_or(0), 0, 86400);
    // The callbacks hold the state weakly, so a playback that keeps them does not keep the state
    // alive. disposed is still tested, because this coroutine may hold the state after its row is
    // gone.
    std::weak_ptr<ChatRowState> weak = state;
    auto onError = [weak, context, actions](const QString &message) {
        const std::shared_ptr<ChatRowState> s = weak.lock();
        if (s && !s->disposed)
            actions->toast(context.data(), message);
    };
    auto onProgress = [weak, url, duration](std::chrono::milliseconds position) {
        const std::shared_ptr<ChatRowState> s = weak.lock();
        if (!s || s->disposed)
            return;
        // Whole seconds only: 3400 ms into a voice of 12 seconds count as 3 and leave 9. The clamp
        // covers a recording that runs longer than its stated duration, which stays at 0 instead
        // of going negative.
        const std::int64_t whole = position.count() / 1000;
        s->voiceRemaining[url] = int(std::clamp<std::int64_t>(duration - whole, 0, duration));
        // The repaint drops the row's cached layout, and that is what makes voice() read the new
        // value; without it the label would keep the old number.
        if (s->repaint)
            s->repaint();
    };
    auto play = WindowsVoicePlayback::instance().play(state.get(), url, onError, onProgress);
    co_await std::move(play);
}
