#pragma once

#include <QColor>
#include <QString>

#include <memory>

class NinePatch;

// The chat bubbles a user can choose (ids 1..14): a background picture for the decorated bubbles and a
// nine-patch for text bubbles. Any other id, or an id whose picture is missing, is the plain box, so
// white own-message text always stands on the blue box rather than on the chat background.
class BubbleStyleHelper {
public:
    BubbleStyleHelper() = delete;

    static constexpr int kFirstId = 1;
    static constexpr int kLastId = 14;
    static constexpr QRgb kOwnColor = 0xFF487BDF;

    struct Decoration {
        // Empty for the plain box.
        QString picture;
        QColor color;     // the plain box's colour
        QColor textColor; // what stands on it
        qreal radius = 8;
        bool alignRight = false;
        bool hasPicture() const { return !picture.isEmpty(); }
    };

    // "assets/images/bubble/<id>.png"
    static QString getBubbleBackgroundPath(int id);
    // "assets/images/bubble/qipao_<side>_<id>.9.png", side "left" or "right".
    static QString getBubbleImagePath(const QString &side, int id);
    // The resource that holds an asset path.
    static QString resourceFor(const QString &assetPath);

    // The decoration of a bubble with this id; `card` and `onSurface` are the theme's colours for the
    // others' plain box.
    static Decoration getBubbleDecoration(int id, bool own, const QColor &card, const QColor &onSurface);
    // The nine-patch of a text bubble, or null for an id without one.
    static std::shared_ptr<const NinePatch> textBubble(int id, bool own);
    // The text colour on the chosen pictures (they are all light).
    static QColor pictureTextColor() { return QColor(0x22, 0x22, 0x22); }
};
