/*
 * Keeps the mention ranges in step with a text that is edited from outside. An edit arrives
 * through setValue as a whole new text and selection, so what was deleted or inserted is worked
 * out from the length remembered from the change before. The order matters: spans of deleted
 * mentions are dropped, the rest are shifted, and only then is the selection checked against
 * ranges that fit the new text.
 */
#include "app/views/chat/widget/ait_text_editing_controller.h"

#include <algorithm>

AitTextEditingController::AitTextEditingController(QObject *parent) : QObject(parent) {}

void AitTextEditingController::setValue(const QString &text, Selection selection)
{
    m_text = text;
    m_selection = selection;
    notify();
}

void AitTextEditingController::setSelection(int a, int b)
{
    setValue(m_text, Selection{a, b});
}

void AitTextEditingController::setText(const QString &text)
{
    setValue(text, Selection{});
}

void AitTextEditingController::clear()
{
    // Emptied before setValue, because the listener it runs would otherwise compare the vanished
    // text with the old spans.
    m_spans.clear();
    m_insertedSpan.reset();
    setValue(QString(), Selection{0, 0});
}

void AitTextEditingController::notify()
{
    handleChange();
    emit changed();
}

void AitTextEditingController::handleChange()
{
    if (m_skipNextChange) {
        m_skipNextChange = false;
        return;
    }
    isDelText();
    beforeTextChanged();
    onSelectionChanged();
}

void AitTextEditingController::insertSpan(SpanEntity span)
{
    const int at = std::clamp(m_selection.base, 0, int(m_text.size()));
    span.start = at;
    span.end = at + int(span.text.size());
    // Both are set before setValue, whose listener must find the new span and know to leave it
    // unshifted.
    m_insertedSpan = span;
    m_spans.append(span);
    const QString text = m_text.left(at) + span.text + m_text.mid(at);
    setValue(text, Selection{span.end, span.end});
}

std::optional<SpanEntity> AitTextEditingController::getRangeOfNearbySpan(int start, int end) const
{
    for (const SpanEntity &span : m_spans) {
        // Each end is tested by itself, so a selection 0..10 around a span 3..6 matches nothing,
        // while 4..10 does.
        if ((span.start < start && start < span.end) || (span.start < end && end < span.end))
            return span;
    }
    return std::nullopt;
}

void AitTextEditingController::deleteText(int count)
{
    // Leaves before the flag goes up: a flag that no change consumes would swallow the next real
    // edit.
    if (m_text.isEmpty())
        return;
    const int caret = m_selection.start();
    const int from = std::max(0, caret - count);
    m_skipNextChange = true;
    setValue(m_text.left(from) + m_text.mid(caret), Selection{from, from});
}

void AitTextEditingController::isDelText()
{
    const int caret = m_selection.start();
    const int deleted = int(m_previousText.size()) - int(m_text.size());
    if (deleted <= 0) {
        m_previousText = m_text;
        return;
    }
    if (deleted == 1) {
        const auto hit = std::find_if(m_spans.cbegin(), m_spans.cend(),
                                      [&](const SpanEntity &span) { return span.end == caret + 1; });
        if (hit == m_spans.cend()) {
            m_previousText = m_text;
            return;
        }
        // With a mention at 0..5, deleting its last unit leaves the caret at 4, so the other 4
        // units go too. The local `caret` stays 4, so the span is still found by its end, 5.
        deleteText(caret - hit->start);
        m_spans.removeIf([&](const SpanEntity &span) { return span.end == caret + 1; });
    } else {
        // Five units cut with the caret left at 3 drop the spans lying within 2..8.
        const int from = caret - 1;
        m_spans.removeIf(
            [&](const SpanEntity &span) { return span.start >= from && span.end <= caret + deleted; });
    }
    m_previousText = m_text;
}

void AitTextEditingController::beforeTextChanged()
{
    const int length = int(m_text.size());
    const int delta = length - m_lastLength;
    if (m_selection.end() < 0) {
        m_lastLength = length;
        return;
    }
    // Where the edit ended in the old text: typing 2 units up to caret 7 gives 5, deleting 3 back
    // to caret 5 gives 8.
    const int pivot = m_selection.end() - delta;
    const std::optional<SpanEntity> inserted = std::exchange(m_insertedSpan, std::nullopt);
    if (delta != 0) {
        for (SpanEntity &span : m_spans) {
            // The new span has its final offsets already and starts at the pivot, so it would be
            // shifted twice.
            if (inserted && span.createdAt == inserted->createdAt)
                continue;
            if (span.start >= pivot)
                span.setOffset(delta);
        }
    }
    std::stable_sort(m_spans.begin(), m_spans.end(),
                     [](const SpanEntity &a, const SpanEntity &b) { return a.start < b.start; });
    m_lastLength = int(m_text.size());
}

void AitTextEditingController::onSelectionChanged()
{
    const std::optional<SpanEntity> span = getRangeOfNearbySpan(m_selection.start(), m_selection.end());
    if (!span)
        return;
    if (m_selection.isCollapsed()) {
        const int caret = m_selection.base;
        // In a span 2..8 a caret at 4 goes to 2, while one at 5, equally far from both edges, goes
        // to 8.
        const int target = (caret - span->start) >= (span->end - caret) ? span->end : span->start;
        // Overlapping spans (left by a partial cut) could hand the caret back and forth between their
        // edges for ever: the caret moves once per change.
        if (target <= m_text.size() && !m_movingCaret) {
            m_movingCaret = true;
            setSelection(target, target);
            m_movingCaret = false;
        }
        return;
    }
    if (m_selection.end() < span->end)
        setSelection(m_selection.start(), span->end);
    if (span->start < m_selection.start())
        setSelection(span->start, m_selection.end());
}

QList<AitTextEditingController::Piece> AitTextEditingController::formatInputText() const
{
    QList<Piece> pieces;
    const int length = int(m_text.size());
    int drawn = 0;
    for (const SpanEntity &span : m_spans) {
        // Needs the spans sorted by start. Spans 2..5 and 4..7 in 10 units give plain 0..2,
        // coloured 2..5 and 5..7, then plain 7..10.
        const int from = std::max(span.start, drawn);
        const int to = std::min(span.end, length);
        if (from >= to)
            continue;
        if (from > drawn)
            pieces.append(Piece{m_text.mid(drawn, from - drawn), std::nullopt});
        pieces.append(Piece{m_text.mid(from, to - from), span.color});
        drawn = to;
    }
    if (drawn < length)
        pieces.append(Piece{m_text.mid(drawn), std::nullopt});
    return pieces;
}
