#pragma once

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

#include "app/views/chat/widget/rich_text_util.h"

class GroupEventLine;

// One message row laid out for one width: what to paint, the texts as the user reads them and the
// places a tap or long press acts on. Built by ChatItemType, painted by ChatRowPainter, hit-tested by
// ChatItemDelegate; tests read texts and actions here instead of pixels. Coordinates are logical
// pixels relative to the row's top left corner.
namespace chat_rows {

enum class ElementKind {
    Box,         // a filled rounded rectangle, optionally outlined
    Text,        // text in a rectangle, wrapped or elided
    NetImage,    // a network picture (source: the address), cropped to fill
    LocalImage,  // a picture file on disk (source: the path), cropped to fill
    Avatar,      // a user's avatar (source: the user id)
    BubbleImage, // a chosen-bubble background picture (source: resource path)
    NinePatch,   // a stretched ".9.png" bubble (source: resource path)
    Icon,        // a small drawn symbol (source: the icon name)
    Progress,    // a circular progress ring (value 0..1; below 0: indeterminate)
    Line,        // a one-pixel divider across the rectangle's vertical middle
    RichText,    // a message text with its links, laid out (rich); text: the text as shown
    EventLine,   // a group-event or revoke line, laid out (event); text: the line as shown
    Glyph,       // an icon-font glyph (value: its code point)
};

struct Element {
    ElementKind kind = ElementKind::Box;
    QRectF rect;
    // What the element is for ("time", "name", "content", "bubble", "voice.label", ...): the painter
    // ignores it, tests and accessibility use it.
    QString role;
    QString text;
    QString source;
    QColor color;
    QColor border;
    qreal radius = 0;
    qreal value = 0;
    QFont font;
    int flags = 0;                               // Qt::Alignment | Qt::TextFlag for texts
    bool elide = false;                          // texts: one line cut with an ellipsis
    bool alignRight = false;                     // bubble pictures: anchored to the right edge
    bool deep = false;                           // bubble pictures: in their deep shade (own messages)
    std::shared_ptr<const RichTextLayout> rich;  // RichText: drawn at the rectangle's top left
    std::shared_ptr<const GroupEventLine> event; // EventLine: drawn at the rectangle's top left
};

enum class Action {
    None,
    LongPressMenu,   // the list's long-press menu for the record (with the content's rectangle)
    OpenImageViewer, // argument: the original picture address
    RetryImage,
    RetryVideo,
    RetrySend,   // an own unsent message
    PlayVoice,   // argument: the record's text
    OpenFile,    // argument: fileUrl
    OpenVideo,   // argument: videoUrl
    OpenProfile, // argument: user id; srcFrom / gId below
    OpenMyInfo,
    OpenMap,          // argument: the location body's text
    OpenForward,      // argument: the forward body's text
    CallBack,         // argument: peer id; second: peer name; number: mode
    ShopPreview,      // argument: the order body's text
    CopyText,         // argument: the text copied
    OpenLiveRoom,     // argument: the card's body (the room's record)
    OpenDrama,        // argument: the drama body's text
    OpenCircle,       // argument: the circle body's text
    OpenLink,         // argument: the address
    Select,           // the selection mark
    InvalidVoice,     // a voice row whose body cannot be read
    RedPacket,        // the red packet of the record
    OpenSystemNotice, // number: the notice id; argument: its title; second: its time (ms) as text
    ReEdit,           // argument: the revoked text, back into the input
    PayDetail,        // argument: the pay notice's text
    PlayQuotedVoice,  // argument: the quoted voice body (the quote plays as its own owner)
};

struct HitArea {
    QString name;
    QRect rect;
    Action action = Action::None;
    QString argument;
    QString second;
    qint64 number = 0;
    std::optional<QString> gId;
    // The press highlight covers this rectangle (the bubble, not the whole row).
    bool highlight = true;
};

struct RowViewModel {
    int width = 0;
    int height = 0;
    QVector<Element> elements;
    // Every text the row shows, in reading order, zero-width spaces left out.
    QStringList texts;
    // Later areas lie above earlier ones.
    QVector<HitArea> hits;
    // The message content (bubble, tile or card); empty for rows that show no content.
    QRect contentRect;
    bool hasLongPressMenu = false;
    bool inFrame = false;
    bool selectionMark = false;

    // The topmost area under the point, or null.
    const HitArea *hitAt(const QPoint &point) const;
    const HitArea *hit(const QString &name) const;
    // Elements with this role, in paint order.
    QVector<const Element *> elementsWithRole(const QString &role) const;
    const Element *element(const QString &role) const;
    // The texts as one accessible description.
    QString accessibleText() const { return texts.join(QLatin1Char('\n')); }
};

} // namespace chat_rows
