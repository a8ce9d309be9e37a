#pragma once

#include <QPoint>
#include <QString>
#include <QWidget>

#include <optional>

#include "app/dynamics/utils/markup_span.h"
#include "app/dynamics/utils/markup_span_builder.h"
#include "app/dynamics/widgets/markup_text_layout.h"
#include "app/dynamics/widgets/text_selection_delegate.h"

// A read-only block of marked-up text (a post body, a comment): the tokens drawn by their shown text, taps
// on mentions, topics and reply markers handled from this view, and, with selection on, a selection of
// whole tokens that Ctrl+C and the context menu's "复制" copy in the plain form. It follows the user's font
// offset and, with the default style, the theme.
class SpecialTextView : public QWidget, public TextSelectionDelegate {
    Q_OBJECT
public:
    explicit SpecialTextView(QWidget *parent = nullptr);

    // Black (white in the dark theme) at 87 %, the app's size 16.
    static SpecialTextStyle defaultStyle();

    QString text() const { return m_raw; }
    void setText(const QString &raw);
    // None: the default style.
    void setTextStyle(std::optional<SpecialTextStyle> style);
    SpecialTextStyle textStyle() const;
    // 0: all lines.
    void setMaxLines(int lines);
    int maxLines() const { return m_maxLines; }
    void setSelectionEnabled(bool enabled);
    bool selectionEnabled() const { return m_selectionEnabled; }

    // Raw offsets; a range cutting into a token is widened to take it whole.
    void setSelection(int rawStart, int rawEnd);
    int selectionStart() const { return m_selectionStart; }
    int selectionEnd() const { return m_selectionEnd; }
    // Copies the selection (plain form).
    void copySelection();

    // The layout at the current width.
    const SpecialTextLayout &currentLayout() const;

    TextEditingValue textEditingValue() const override;
    // Read-only: the text does not change.
    void userUpdateTextEditingValue(const TextEditingValue &value) override;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // A tap on the text outside every token.
    void tapped();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    SpecialTextLayout layoutFor(int width) const;
    void relayout();

    QString m_raw;
    std::optional<SpecialTextStyle> m_style;
    int m_maxLines = 0;
    bool m_selectionEnabled = false;
    int m_selectionStart = 0;
    int m_selectionEnd = 0;
    MySpecialTextSpanBuilder m_builder;
    // Laid out for m_layoutWidth; rebuilt when the width, text, style or font offset changes.
    mutable SpecialTextLayout m_layout;
    mutable int m_layoutWidth = -1;
    std::optional<QPoint> m_pressAt;
    int m_anchor = 0;
    bool m_dragging = false;
};
