#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextLayout>

#include <qcoro/qcorotask.h>

#include "app/components/text_run_layout.h"

#include <optional>

class QPainter;
class QWidget;

// One run of a message text.
struct RichTextSpan {
    enum class Kind { plain, link };

    Kind kind = Kind::plain;
    // As laid out: a zero-width space after every character, so a line may break anywhere.
    QString text;
    // As written. For a link, what a tap opens.
    QString source;

    bool operator==(const RichTextSpan &) const = default;
};

struct RichTextStyle {
    QColor plainColor;
    QColor linkColor;
    qreal pixelSize = 14;

    bool operator==(const RichTextStyle &) const = default;
};

// A message text as shown: its runs in order and their style. Soft wrapping is always on.
struct RichText {
    QList<RichTextSpan> spans;
    RichTextStyle style;

    // The laid-out text, zero-width spaces included.
    QString text() const;
    // What a reader sees: the runs as written, without the inserted spaces (bracket tokens stay out).
    QString shownText() const;
    QStringList links() const;
};

// A RichText laid out for a width. Cheap to copy (the laid-out lines are shared and never change), so a
// row can keep it in its layout cache. Coordinates are relative to the text's top-left corner.
class RichTextLayout {
public:
    struct LinkArea {
        QString target;
        // One rectangle per line the link runs over.
        QList<QRectF> rects;
    };

    RichTextLayout() = default;
    // `baseFont` gives the family; the size is the style's.
    RichTextLayout(const RichText &text, qreal width, const QFont &baseFont = QFont());

    bool isNull() const { return m_layout.isNull(); }
    // Width of the longest line and the height of all lines.
    QSizeF size() const { return m_size; }
    int lineCount() const;
    // The colour runs, in the laid-out text's positions.
    QList<QTextLayout::FormatRange> formats() const;
    const QList<LinkArea> &linkAreas() const { return m_links; }
    const RichText &richText() const { return m_text; }

    void draw(QPainter *painter, const QPointF &topLeft) const;
    // The target of the link under `point`, or none.
    std::optional<QString> linkAt(const QPointF &point) const;

private:
    RichText m_text;
    TextRunLayout m_layout;
    QList<LinkArea> m_links;
    QSizeF m_size;
};

// Turns the plain text of a chat message into runs: web and ftp links become blue runs that open outside
// the app, bracket tokens of one to four characters ("[微笑]") are left out, and every character is
// followed by a zero-width space. Pure: nothing is kept between calls.
class RichTextUtil {
public:
    // The message style: white on the user's own bubble, the theme's body text colour on others', at the
    // app's size 14 (with the user's font offset). `context` supplies a text colour when no theme is set.
    static RichText getRichText(const QWidget *context, const QString &text, bool isSelf = false);
    // The quote style: grey at size 12.
    static RichText getRichText2(const QString &text);
    // U+200B after every character; a surrogate pair counts as one character.
    static QString getSpaceText(const QString &text);

    // The runs of `text` in any style.
    static QList<RichTextSpan> spans(const QString &text);

    // Opens a link target with the platform's URL launcher, outside the app. False when it is no URL,
    // there is no launcher, or the launcher declined or failed.
    static QCoro::Task<bool> openLink(QString target);
    // A tap at `point` on `layout`: opens the link there (not awaited) and answers whether there was one.
    static bool tap(const RichTextLayout &layout, const QPointF &point);

    static QColor linkColor();
    static QColor quoteColor();
};
