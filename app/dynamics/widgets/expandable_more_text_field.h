#pragma once

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/dynamics/utils/markup_span.h"

class QLabel;
class SpecialTextView;

// A read-only block of marked-up text that folds to three lines with "查看更多" under it when the text
// needs four lines or more, and opens to all lines with "收起". Whether it folds is measured on the plain
// form in the default style at the screen's width less 70, whatever style the caller gives: the callers lay
// it out in about that width.
class ExpandableMoreTextField : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCollapsedLines = 3;
    static constexpr int kMeasureMargin = 70;

    // `onTap` runs on a tap on the text (outside its tokens). No style: black at 87 %, the app's size 16.
    ExpandableMoreTextField(std::function<void()> onTap, QString text,
                            std::optional<SpecialTextStyle> style = std::nullopt, QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return m_text; }

    bool expanded() const { return m_expanded; }
    bool needsMore() const { return m_needsMore; }
    // Flips between folded and open (what the link does).
    void toggle();

    SpecialTextView *textView() const { return m_view; }
    // The link under the text; hidden unless the text needs more room.
    QLabel *moreLink() const { return m_link; }

    // The lines the plain form of `text` needs in the default style at `width`.
    static int measureLines(const QString &text, qreal width);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    std::function<void()> m_onTap;
    QString m_text;
    std::optional<SpecialTextStyle> m_style;
    bool m_expanded = false;
    bool m_needsMore = false;
    int m_measuredWidth = -1;
    SpecialTextView *m_view = nullptr;
    QLabel *m_link = nullptr;
};
