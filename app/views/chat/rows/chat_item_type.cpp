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
#include "app/utils/oss_image_util.h"
#include "app/utils/other_utils.h"
#include "app/utils/utils.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/bubble/bubble_style_helper.h"
#include "app/views/chat/entity/at_msg_entity.h"
#include "app/views/chat/entity/card_msg_entity.h"
#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/entity/file_msg_entity.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/order_msg_entity.h"
#include "app/views/chat/entity/reply_entity.h"
#include "app/views/chat/entity/video_msg_entity.h"
#include "app/views/chat/entity/voice_msg_entity.h"
#include "app/views/chat/message_date_utils.h"
#include "app/views/chat/message_delivery.h"
#include "app/views/chat/message_ext.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/chat/rows/group_zone.h"
#include "app/views/chat/voice/windows_voice_playback.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/short/short_home_list_detail_entity.h"
#include "l10n/s.h"

// The row layout's own helpers, kept apart from the other files of the target.
namespace chat_item_layout {

using namespace chat_rows;

namespace {

namespace T = MessageType;

// Row geometry, in logical pixels.
constexpr int kRowPadTop = 8;
constexpr int kRowPadBottom = 8;
constexpr int kSide = 10;    // the margin on the message's own side
constexpr int kFarSide = 40; // kept free on the other side
constexpr int kAvatar = 42;
constexpr int kMark = 18;
// ChatRecord::sendStatus of an own message whose frame waits for the service's acknowledgement.
constexpr std::int64_t kAwaitingAckStatus = MessageDelivery::kAwaitingAck;
constexpr int kGap = 8;
constexpr int kReadMarkGap = 10;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 9;
constexpr int kCardWidth = 258;
constexpr qreal kPlainRadius = 3;
constexpr int kTimeHeader = 26;
constexpr int kMaxVoiceWidth = 150;

const QColor kGrey(0x99, 0x99, 0x99);
const QColor kRed(0xF5, 0x3F, 0x3F);
const QColor kOwnBlue = QColor::fromRgba(BubbleStyleHelper::kOwnColor);

QString shown(QString text)
{
    text.remove(QChar(0x200B));
    text.remove(QChar(0xFEFF));
    return text;
}

QFont sized(const QFont &base, qreal delta, bool bold = false)
{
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
    QStringList texts;
    bool valid = true;

    void add(Element e)
    {
        if ((e.kind == ElementKind::Text || e.kind == ElementKind::RichText) && !e.text.isEmpty())
            texts.push_back(e.text);
        elements.push_back(std::move(e));
    }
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

void translate(QVector<Element> &elements, QVector<HitArea> &hits, const QPointF &by)
{
    for (Element &e : elements)
        e.rect.translate(by);
    for (HitArea &h : hits)
        h.rect.translate(by.toPoint());
}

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
    std::shared_ptr<const RichTextLayout> layout;
    QSizeF size;
};

LaidOutText layOutMessageText(const QString &text, const QFont &font, const QColor &color, bool own,
                              qreal maxWidth)
{
    RichText rich = RichTextUtil::getRichText(nullptr, text, own);
    rich.style.plainColor = color;
    rich.style.pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    auto layout = std::make_shared<const RichTextLayout>(rich, std::max<qreal>(1, maxWidth), font);
    const QSizeF raw = layout->size();
    return {layout, QSizeF(std::ceil(std::min(raw.width(), maxWidth)), std::ceil(raw.height()))};
}

struct Layouter {
    const ChatRecord &record;
    const ChatListParams &params;
    const ChatRowEnv &env;
    const ChatRowState *state;
    bool own;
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
        for (const RichTextLayout::LinkArea &link : laid.layout->linkAreas()) {
            for (const QRectF &r : link.rects)
                p.hit(QStringLiteral("link"), r.translated(at), Action::OpenLink, link.target);
        }
    }

    // A text on the plain box (own blue, others card colour) or on a stored nine-patch bubble.
    Piece textBubble(const QString &text, qreal maxWidth)
    {
        Piece p;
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
        const int id = own ? env.chosenBubble : int(record.bubble.value_or(0));
        return BubbleStyleHelper::getBubbleDecoration(id, own, env.card, env.onSurface);
    }

    // The background of a decorated bubble (voice, reply, mention, call, notice) under `content`.
    Piece decorated(Piece content)
    {
        const BubbleStyleHelper::Decoration d = decoration();
        Piece p;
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
        const std::int64_t progress = std::clamp<std::int64_t>(record.uploadProgress.value_or(0), 0, 99);
        return QStringLiteral("上传中 ") + QString::number(progress) + QLatin1Char('%');
    }

    bool localFile(const std::optional<QString> &path) const
    {
        if (!path || path->isEmpty())
            return false;
        return env.fileExists ? env.fileExists(*path) : QFileInfo::exists(*path);
    }

    Piece image()
    {
        Piece p;
        const bool uploading = own && record.sendStatus.value_or(-1) == 0;
        const bool failed = own && record.sendStatus.value_or(-1) == 2;
        const QString url = record.text.value_or(QString());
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
                              QStringLiteral("重试"), small, Qt::white, Qt::AlignHCenter | Qt::AlignTop));
            p.hit(QStringLiteral("retry"), veil, Action::RetryImage);
        }
        return p;
    }

    Piece voice(qreal)
    {
        const std::optional<VoiceMsgEntity> body = readBody<VoiceMsgEntity>(record);
        std::int64_t seconds = body ? body->voiceDuration.value_or(0) : 0;
        const QString url = body ? body->voiceUrl.value_or(QString()) : QString();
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
        const qreal width = std::min<qreal>(kMaxVoiceWidth - 2 * kBubblePadX, labelWidth + 6 + 16);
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
        length.trimmed().toLongLong(&number);
        if (!number)
            length = QStringLiteral("0");
        const QString size = OtherUtils::formatFileSize(length);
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
            ring.value = raw > 0 ? std::clamp<std::int64_t>(raw, 0, 99) / 100.0 : -1.0;
            p.add(ring);
            p.add(textElement(QStringLiteral("progress.text"), QRectF(0, c.y() + 10, 100, 20), uploadText(),
                              small, Qt::white, Qt::AlignHCenter | Qt::AlignTop));
        } else if (failed) {
            p.add(box(QStringLiteral("veil"), tile, QColor(0, 0, 0, 0xB0), 6));
            p.add(icon(QStringLiteral("error"), QRectF(c.x() - 12, c.y() - 22, 24, 24),
                       QStringLiteral("error"), Qt::white));
            p.add(textElement(QStringLiteral("retry"), QRectF(0, c.y() + 6, 100, 20), QStringLiteral("重试"),
                              small, Qt::white, Qt::AlignHCenter | Qt::AlignTop));
        } else {
            p.add(icon(QStringLiteral("play"), QRectF(c.x() - 18, c.y() - 18, 36, 36), QStringLiteral("play"),
                       Qt::white));
        }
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
        if (address.trimmed().isEmpty())
            address = QStringLiteral("查看地图");
        Piece p = card(kCardWidth, 187);
        const qreal titleH = lineHeight(sized(this->body, 0, true));
        const qreal addrH = lineHeight(small);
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
        const bool group = !body->chatType || *body->chatType != 0;
        const QString title = group ? s->long_click_msg_forward_title_group()
                                    : s->long_click_msg_forward_title(body->fromName.value_or(QString()),
                                                                      body->toName.value_or(QString()));
        QStringList lines;
        if (body->message) {
            const std::vector<ChatRecord> &records = *body->message;
            for (std::size_t i = 0; i < std::min<std::size_t>(records.size(), 4); ++i) {
                const ChatRecord &r = records[i];
                lines.push_back(
                    shown(r.senderDisplayName.value_or(QString()) + QLatin1Char(':') +
                          Utils::truncateText(
                              MessageExt::parseMessageContentPreview(r.text, r.msgType.value_or(0)), 10)));
            }
        }
        const QString bottom = s->long_click_msg_forward_title_bottom();
        qreal w = EmojiText::horizontalAdvance(this->body, title);
        for (const QString &l : lines)
            w = std::max(w, EmojiText::horizontalAdvance(small, l));
        w = std::min(std::ceil(w) + 24, maxWidth);
        w = std::max<qreal>(w, std::min<qreal>(160, maxWidth));
        const qreal th = lineHeight(this->body), lh = lineHeight(small);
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
        const bool selfIsCallee = !env.selfId.isEmpty() && env.selfId == body->toUserId.value_or(QString());
        const QString peerId =
            selfIsCallee ? body->fromUserId.value_or(QString()) : body->toUserId.value_or(QString());
        const QString peerName =
            selfIsCallee ? body->fromUserName.value_or(QString()) : body->toUserName.value_or(QString());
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
        const qreal top = orderNo.isEmpty() ? 0 : lh + 16;
        const qreal h = top + 12 + 80 + 12;
        Piece p = card(kCardWidth, h);
        p.hit(QStringLiteral("order"), QRectF(0, 0, kCardWidth, h), Action::ShopPreview,
              record.text.value_or(QString()));
        if (!orderNo.isEmpty()) {
            const QString label = S::current()->order_no() + QStringLiteral(": ") + orderNo;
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
        const qreal tx = 12 + cover.width() + 10, tw = kCardWidth - tx - 12;
        const qreal th = lineHeight(sized(body, 0, true));
        p.add(textElement(role + QStringLiteral(".title"), QRectF(tx, 12, tw, th), title,
                          sized(body, 0, true), env.onSurface, Qt::AlignLeft | Qt::AlignVCenter, true));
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
        p.hit(QStringLiteral("live"), QRectF(QPointF(0, 0), p.size), Action::OpenLiveRoom,
              body->liveRoomCode.value_or(QString()), body->liveRoomNo.value_or(QString()));
        return p;
    }

    Piece drama()
    {
        const std::optional<ShortHomeListDetailEntity> body = readBody<ShortHomeListDetailEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        S *s = S::current();
        const QString info = s->short_play_home_episode(QString::number(body->episodes.value_or(0))) +
                             QStringLiteral(" | ") + body->tags.value_or(QString()) + QStringLiteral(" | ") +
                             s->short_play_home_play(QString::number(body->playedCount.value_or(0)));
        Piece p = coverCard(QStringLiteral("drama"), QSizeF(65, 85), body->coverUrl.value_or(QString()),
                            truncate(body->name, 15), info, 1);
        p.hit(QStringLiteral("drama"), QRectF(QPointF(0, 0), p.size), Action::OpenDrama,
              record.text.value_or(QString()));
        return p;
    }

    Piece circle()
    {
        const std::optional<TopicEntity> body = readBody<TopicEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        Piece p = coverCard(QStringLiteral("circle"), QSizeF(65, 65), body->img.value_or(QString()),
                            truncate(body->name, 15), body->description.value_or(QString()), 2);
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
        const qreal w = std::min(inner, std::max(laid.size.width(), headerW));
        Piece content;
        content.add(icon(QStringLiteral("notice.icon"), QRectF(0, (hh - 18) / 2, 18, 18),
                         own ? QStringLiteral("notice_right") : QStringLiteral("notice_left"), headerColor));
        content.add(textElement(QStringLiteral("notice.header"), QRectF(24, 0, w - 24, hh), header, small,
                                headerColor, Qt::AlignLeft | Qt::AlignVCenter));
        content.add(line(QStringLiteral("notice.divider"), QRectF(0, hh + 6, w, 1),
                         own ? QColor(Qt::white) : env.divider));
        addMessageText(content, laid, QPointF(0, hh + 13));
        content.size = QSizeF(w, hh + 13 + laid.size.height());
        return decorated(content);
    }

    Piece reply(qreal maxWidth, Piece *quote)
    {
        const std::optional<ReplyEntity> body = readBody<ReplyEntity>(record);
        if (!body)
            return Piece{QSizeF(), {}, {}, {}, false};
        Piece p = richBubble(shown(body->msg.value_or(QString())), maxWidth);
        const QString quoted =
            truncate(body->replyName, 6) + QStringLiteral(": ") +
            shown(MessageExt::parseMessageContentPreview(body->reply, body->replyType.value_or(0)));
        const QSizeF t = wrapped(small, quoted, maxWidth - 16);
        quote->add(
            box(QStringLiteral("quote.box"), QRectF(0, 0, t.width() + 16, t.height() + 12), env.card, 6));
        quote->add(
            textElement(QStringLiteral("quote"), QRectF(8, 6, t.width(), t.height()), quoted, small, kGrey));
        quote->size = QSizeF(t.width() + 16, t.height() + 12);
        return p;
    }

    QString rawText() const { return shown(record.text.value_or(QString())); }

    Piece content(std::int64_t type, qreal maxWidth, Piece *quote)
    {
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

enum class Kind { Nothing, Framed, Centred };

Kind kindOf(std::int64_t type)
{
    if (type == T::systemNotice || type == T::redPacketClaimed || type == T::payNotice ||
        (type >= 90 && type <= 99))
        return Kind::Centred;
    if ((type >= 0 && type <= 2) || (type >= 5 && type <= 14) || (type >= 17 && type <= 20))
        return Kind::Framed;
    return Kind::Nothing;
}

bool selectable(std::int64_t type)
{
    return type != T::mention && type != T::callRecord && type != T::groupNotice;
}

void append(RowViewModel &vm, Piece piece, const QPointF &at)
{
    translate(piece.elements, piece.hits, at);
    vm.elements += piece.elements;
    vm.hits += piece.hits;
    vm.texts += piece.texts;
}

} // namespace

} // namespace chat_item_layout

std::function<void(const ChatRecord &)> ChatListParams::resendIn(const QString &conversationId, int chatType)
{
    return [conversationId, chatType](const ChatRecord &record) {
        startDetached(MessageHelp::resendMessage(record, conversationId, chatType), "resend a message");
    };
}

ChatRowEnv ChatRowEnv::current(const QFont &font, qreal dpr)
{
    ChatRowEnv env;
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
    const bool own =
        record.isSelf() || (!env.selfId.isEmpty() && record.senderId.value_or(QString()) == env.selfId);
    Layouter l{record, params, env, state, own, env.font, sized(env.font, -2), sized(env.font, -4)};
    qreal y = 0;
    if (record.showTopTime.value_or(false)) {
        const QString time = MessageDateUtils::timeUtils(record.time.value_or(QString()));
        y += kRowPadTop;
        Element e = textElement(QStringLiteral("time"), QRectF(0, y, width, kTimeHeader), time, l.small,
                                kGrey, Qt::AlignCenter);
        vm.texts.push_back(time);
        vm.elements.push_back(e);
        y += kTimeHeader;
    }
    const Kind kind = kindOf(type);
    if (kind == Kind::Nothing) {
        vm.height = int(std::ceil(y > 0 ? y + kRowPadBottom : 0));
        return vm;
    }
    y += kRowPadTop;
    if (kind == Kind::Centred) {
        const QString text = shown(MessageExt::parseMessageContentPreview(record.text, type));
        const qreal maxW = std::max(40, width - 2 * kFarSide);
        const QSizeF t = wrapped(l.small, text, maxW);
        const QRectF r((width - t.width()) / 2, y, t.width(), t.height());
        Element e = textElement(QStringLiteral("notice"), r, text, l.small, kGrey,
                                Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap);
        vm.elements.push_back(e);
        vm.texts.push_back(text);
        vm.contentRect = r.toAlignedRect();
        vm.height = int(std::ceil(y + t.height() + kRowPadBottom));
        return vm;
    }

    vm.inFrame = true;
    vm.hasLongPressMenu = true;
    const bool mark = params.isMultiSelect && selectable(type);
    vm.selectionMark = mark;
    const qreal top = y;
    qreal left = kSide;
    if (mark) {
        vm.elements.push_back(
            icon(QStringLiteral("select"), QRectF(left, top + (kAvatar - kMark) / 2.0, kMark, kMark),
                 record.check ? QStringLiteral("selected") : QStringLiteral("not_selected"), kOwnBlue));
        HitArea h;
        h.name = QStringLiteral("select");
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
        const QRectF avatar(left, top, kAvatar, kAvatar);
        vm.elements.push_back(picture(ElementKind::Avatar, QStringLiteral("avatar"), avatar, senderId, 6));
        HitArea h;
        h.name = QStringLiteral("avatar");
        h.rect = avatar.toAlignedRect();
        h.action = Action::OpenProfile;
        h.argument = senderId;
        h.number = chatType == 2 ? 1 : 4;
        h.gId = record.gId;
        h.highlight = false;
        vm.hits.push_back(h);
        colLeft = avatar.right() + kSide;
        colRight = width - kFarSide;
    }
    qreal cy = top;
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
    const bool retryMark = own && record.sendStatus.value_or(-1) == 2 && type != T::image && type != T::video;
    // Written but not yet confirmed by the service.
    const bool sendingMark =
        own && record.sendStatus.value_or(-1) == kAwaitingAckStatus && type != T::image && type != T::video;
    qreal maxW = colRight - colLeft;
    if (readMark)
        maxW -= kMark + kReadMarkGap;
    if (retryMark || sendingMark)
        maxW -= kMark + kReadMarkGap;
    maxW = std::max<qreal>(maxW, 60);

    Piece quote;
    Piece piece = l.content(type, maxW, &quote);
    if (!piece.valid)
        piece = l.textBubble(l.rawText(), maxW); // a body that does not read: its raw text, plain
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
        vm.elements.push_back(icon(
            QStringLiteral("read"), r,
            record.readState.value_or(1) == 0 ? QStringLiteral("unread") : QStringLiteral("read"), kOwnBlue));
        sideX = r.left();
    }
    if (retryMark) {
        const QRectF r =
            own ? QRectF(sideX - kReadMarkGap - kMark, contentRect.center().y() - kMark / 2.0, kMark, kMark)
                : QRectF(sideX + kReadMarkGap, contentRect.center().y() - kMark / 2.0, kMark, kMark);
        vm.elements.push_back(icon(QStringLiteral("retry.mark"), r, QStringLiteral("retry"), kRed));
        HitArea h;
        h.name = QStringLiteral("retry.mark");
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
        const QPointF at(own ? colRight - quote.size.width() : colLeft, bottom + 4);
        append(vm, quote, at);
        bottom += 4 + quote.size.height();
    }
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
        startDetached(playVoice(state, hit.argument, QPointer<QWidget>(context), &actions),
                      "play a voice message");
        return;
    case Action::InvalidVoice:
        actions.toast(context, QStringLiteral("语音消息格式无效"));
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
        startDetached(actions.enterLiveRoom(context, hit.argument, hit.second), "enter a live room");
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
    case Action::Select:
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
    std::optional<VoiceMsgEntity> body;
    try {
        body = VoiceMsgEntity::fromJson(chat_json::parseObject(text, "voice"));
    } catch (const std::exception &) {
    }
    if (!body) {
        if (state && !state->disposed)
            actions->toast(context.data(), QStringLiteral("语音消息格式无效"));
        co_return;
    }
    const QString url = body->voiceUrl.value_or(QString());
    const std::int64_t duration = std::clamp<std::int64_t>(body->voiceDuration.value_or(0), 0, 86400);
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
        const std::int64_t whole = position.count() / 1000;
        s->voiceRemaining[url] = int(std::clamp<std::int64_t>(duration - whole, 0, duration));
        if (s->repaint)
            s->repaint();
    };
    auto play = WindowsVoicePlayback::instance().play(state.get(), url, onError, onProgress);
    co_await std::move(play);
}
