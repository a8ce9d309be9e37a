#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

#include "app/views/chat/entity/span_entity.h"

// The group composer's text with its mentions. A mention goes in as one piece (insertSpan), is drawn in its
// own colour, keeps the caret and the selection out of its inside and goes away whole when its trailing
// blank is deleted. This is the model: text and selection in UTF-16 units; the field binds to it.
//
// Every change of text or selection runs the controller's own listener first (isDelText, then
// beforeTextChanged, then onSelectionChanged) and then announces `changed()`. The listener re-enters on
// purpose: the rest of a mention it deletes arrives as a change it skips, and a selection it widens runs the
// listener again, which is how a selection over two mentions grows into both (widening only grows, so it
// ends; a caret moved out of a mention is moved once).
class AitTextEditingController : public QObject {
    Q_OBJECT
public:
    // A selection with its base (where it began) and extent; -1 for both is no selection at all.
    struct Selection {
        int base = -1;
        int extent = -1;
        int start() const { return std::min(base, extent); }
        int end() const { return std::max(base, extent); }
        bool isValid() const { return base >= 0 && extent >= 0; }
        bool isCollapsed() const { return base == extent; }
        bool operator==(const Selection &) const = default;
    };
    // One piece of the drawn text: plain, or a mention in its colour.
    struct Piece {
        QString text;
        std::optional<QColor> color;
        bool operator==(const Piece &) const = default;
    };

    explicit AitTextEditingController(QObject *parent = nullptr);

    const QString &text() const { return m_text; }
    Selection selection() const { return m_selection; }
    const QList<SpanEntity> &spans() const { return m_spans; }

    // The field's new text and selection (typing, deleting, clicking, selecting).
    void setValue(const QString &text, Selection selection);
    // Keeps the text; base `a`, extent `b`.
    void setSelection(int a, int b);
    // Replaces the whole text and leaves no selection.
    void setText(const QString &text);
    // An empty composer with the caret at 0 and no mentions.
    void clear();

    // Inserts the span's text at the selection's base (nothing selected is replaced), caret after it.
    void insertSpan(SpanEntity span);
    // The first span that strictly contains `start` or `end` (an edge is not inside).
    std::optional<SpanEntity> getRangeOfNearbySpan(int start, int end) const;
    // Removes `count` units in front of a collapsed caret, caret where the removal began; the change it
    // makes is not handled again.
    void deleteText(int count);

    // The text cut at the mentions. Pieces come from the text itself, each mention's range clipped to the
    // text and to what is already drawn, so spans left overlapping by a partial deletion draw without
    // error and nothing shows that is not in the text.
    QList<Piece> formatInputText() const;

signals:
    void changed();

private:
    void notify();
    void handleChange();
    void isDelText();
    void beforeTextChanged();
    void onSelectionChanged();

    QString m_text;
    Selection m_selection;
    QList<SpanEntity> m_spans;
    int m_lastLength = 0;
    std::optional<SpanEntity> m_insertedSpan;
    QString m_previousText;
    bool m_skipNextChange = false;
    bool m_movingCaret = false;
};
