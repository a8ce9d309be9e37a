#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include "app/dynamics/utils/markup_span.h"

namespace markup_token {
class SpecialText;
}

// Reads the markup of post bodies and comments (mentions, topics, reply markers, emoji tokens;
// docs/markup.md) into spans, and runs the taps on them from the view that shows the text. Building is pure:
// the same text and style always give the same spans.
class MySpecialTextSpanBuilder {
public:
    explicit MySpecialTextSpanBuilder(QWidget *context = nullptr) : m_context(context) {}

    // A new token when `flag` (the text read since the last token) ends with a start character, tested in
    // the order "@", "#", "⟬", "『"; `index` is where that character stands in the text.
    static std::unique_ptr<markup_token::SpecialText>
    createSpecialText(const QString &flag, const SpecialTextStyle &style, int index);

    // The spans of `raw` in order; together they cover it exactly once.
    static QList<SpecialTextSpan> build(const QString &raw, const SpecialTextStyle &style);

    // A tap on a span, from the context: a mention or topic without a signed-in user opens the login-required
    // dialog and stops; otherwise the profile or the topic page opens. Nothing for spans without a tap.
    // Answers whether the span took the tap.
    bool onTap(const SpecialTextSpan &span) const;
    static bool runTap(QWidget *context, const SpecialTextTap &tap);

    QWidget *context() const { return m_context; }

private:
    QPointer<QWidget> m_context;
};
