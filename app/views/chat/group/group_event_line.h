#pragma once

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/views/chat/group/rich_text_group_invite.h"

class QPainter;
class QTextLayout;

// A group-event line laid out for one width: one centred paragraph, wrapped where it must, grey words and
// blue names at the small text size. The chat list paints it and asks it what lies under the pointer.
// Every span is shown as plain text (a nickname "<b>x</b>" reads as those characters), and a tap resolves
// to a span of the line, never to anything made of the payload's text.
class GroupEventLine {
public:
    // Opens a person's profile; `context` is the widget that was tapped.
    using ProfileOpener = std::function<void(QWidget *context, const QString &uid, int srcFrom,
                                             const std::optional<QString> &gId)>;

    GroupEventLine(GroupEventRichLine line, qreal width, const QFont &font = defaultFont());
    GroupEventLine(GroupEventLine &&) noexcept;
    GroupEventLine &operator=(GroupEventLine &&) noexcept;
    ~GroupEventLine();

    // The application font at the small text size (it follows the user's font-size offset).
    static QFont defaultFont();

    const GroupEventRichLine &line() const { return m_line; }
    // The given width and the height of the laid-out rows (0 for an empty line).
    QSizeF size() const;
    void paint(QPainter *painter, const QPointF &topLeft) const;

    // The span whose characters lie under `point` (relative to the line's top left); none over the
    // blank around the words and for the one grey text of a service revoke.
    std::optional<int> spanAt(const QPointF &point) const;
    // The same, only for name spans.
    std::optional<int> nameAt(const QPointF &point) const;
    Qt::CursorShape cursorAt(const QPointF &point) const;
    // Where span `index` lies, one rectangle per row it occupies.
    std::vector<QRectF> spanRects(int index) const;

    // A tap at `point`: over a name, opens that person's profile from `context` and answers true.
    bool tap(QWidget *context, const QPointF &point) const;

    static void openProfile(QWidget *context, const GroupEventSpan &span);
    // Replaces how profiles open (null: the friend router again).
    static void setProfileOpener(ProfileOpener opener);

private:
    struct Range {
        int start;
        int length;
    };

    GroupEventRichLine m_line;
    qreal m_width = 0;
    std::vector<Range> m_ranges; // per span, in the laid-out text
    std::unique_ptr<QTextLayout> m_layout;
    qreal m_height = 0;
};

// A widget showing one group-event line: the pointing hand over names, a click on a name opens that
// person's profile with this widget as the context.
class GroupEventLineView : public QWidget {
    Q_OBJECT
public:
    explicit GroupEventLineView(QWidget *parent = nullptr);
    ~GroupEventLineView() override;

    void setLine(GroupEventRichLine line);
    const GroupEventRichLine &line() const { return m_line; }
    // The line as laid out for the current width.
    const GroupEventLine &laidOut() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    GroupEventRichLine m_line;
    mutable std::unique_ptr<GroupEventLine> m_laidOut;
    std::optional<int> m_pressed; // the name span a press began on
};
