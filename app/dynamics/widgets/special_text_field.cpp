/*
 * Keeps an editable document in step with a raw markup string, parts of which display as different
 * text. Typing reaches the document first: onContentsChange finds the changed shown characters,
 * maps them to raw offsets and hands a new value to applyValue, which rebuilds the segments and
 * has syncDocument correct the document, colours and cursor. m_value is the truth; m_segments and
 * m_shown derive from its text and must be current before offsets are converted. m_syncing marks
 * the field's own writes, so the two document and cursor slots ignore them.
 */
#include "app/dynamics/widgets/special_text_field.h"

#include <QAbstractTextDocumentLayout>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

#include <algorithm>

#include "app/dynamics/utils/comment_util.h"
#include "app/dynamics/utils/markup_span_builder.h"
#include "app/dynamics/utils/text_field_config.h"
#include "app/dynamics/widgets/custom_text_selection_controls.h"
#include "app/dynamics/widgets/markup_text_layout.h"

SpecialTextField::SpecialTextField(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("SpecialTextField"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    document()->setDocumentMargin(2);
    setFontSize(m_fontSize);
    connect(document(), &QTextDocument::contentsChange, this, &SpecialTextField::onContentsChange);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &SpecialTextField::onCursorMoved);
    rebuildSegments();
    updateHeight();
}

SpecialTextField::~SpecialTextField() = default;

QString SpecialTextField::shownText() const
{
    return m_shown;
}

void SpecialTextField::setText(const QString &raw)
{
    const int end = static_cast<int>(raw.size());
    applyValue(TextEditingValue{raw, end, end}, false);
}

void SpecialTextField::insertText(const QString &text)
{
    applyValue(comment_util::insertText(text, m_value), true);
}

void SpecialTextField::userUpdateTextEditingValue(const TextEditingValue &value)
{
    applyValue(value, true);
}

void SpecialTextField::setFontSize(int size)
{
    m_fontSize = size;
    QFont f = font();
    f.setPixelSize(std::max(1, qRound(SpecialTextLayout::pixelSizeOf(size))));
    setFont(f);
    document()->setDefaultFont(f);
    updateHeight();
}

// The bound set last wins and drags the other along: a minimum of 8 with a maximum of 5 gives 8
// and 8. This keeps the minimum at or below the maximum, which std::clamp requires.
void SpecialTextField::setMinLines(int lines)
{
    m_minLines = std::max(1, lines);
    m_maxLines = std::max(m_maxLines, m_minLines);
    updateHeight();
}

void SpecialTextField::setMaxLines(int lines)
{
    m_maxLines = std::max(1, lines);
    m_minLines = std::min(m_minLines, m_maxLines);
    updateHeight();
}

void SpecialTextField::setLines(int minLines, int maxLines)
{
    m_minLines = std::max(1, minLines);
    m_maxLines = std::max(m_minLines, maxLines);
    updateHeight();
}

void SpecialTextField::setValue(const TextEditingValue &value)
{
    // The text goes in first because setSelection clamps and snaps against the new text's
    // segments. A negative end stands for the end of the text.
    applyValue(TextEditingValue{value.text, 0, 0}, false);
    setSelection(value.selectionStart < 0 ? static_cast<int>(value.text.size()) : value.selectionStart,
                 value.selectionEnd < 0 ? static_cast<int>(value.text.size()) : value.selectionEnd);
}

void SpecialTextField::setMaxLength(int length)
{
    // Only stores the limit, with negatives becoming 0. Text already in the field is not
    // shortened; onContentsChange applies the limit to what is being inserted.
    m_maxLength = std::max(0, length);
}

void SpecialTextField::setSelection(int rawBase, int rawExtent)
{
    const int length = static_cast<int>(m_value.text.size());
    rawBase = std::clamp(rawBase, 0, length);
    rawExtent = std::clamp(rawExtent, 0, length);
    TextEditingValue next = m_value;
    if (rawBase == rawExtent) {
        next.selectionStart = next.selectionEnd = snapRaw(rawBase, Snap::nearest);
    } else {
        // Both ends move outwards, whichever way the selection runs. For a token at raw 5 to 25,
        // base 8 and extent 12 become 5 and 25, while base 12 and extent 8 become 25 and 5.
        const bool forward = rawExtent > rawBase;
        next.selectionStart = snapRaw(rawBase, forward ? Snap::start : Snap::end);
        next.selectionEnd = snapRaw(rawExtent, forward ? Snap::end : Snap::start);
    }
    m_value = next;
    syncDocument();
}

// --- segments -------------------------------------------------------------------------------------------

void SpecialTextField::rebuildSegments()
{
    SpecialTextStyle style;
    style.size = m_fontSize;
    const QList<SpecialTextSpan> spans = MySpecialTextSpanBuilder::build(m_value.text, style);
    m_segments.clear();
    m_segments.reserve(spans.size());
    m_shown.clear();
    // Shown offsets ascend because each span is appended to m_shown in turn. The binary searches
    // also need ascending raw offsets, so the builder's spans must come in raw order.
    for (const SpecialTextSpan &span : spans) {
        Segment segment;
        segment.rawStart = span.rawStart;
        segment.rawLength = span.rawLength;
        segment.shownStart = static_cast<int>(m_shown.size());
        // A segment that shows exactly its raw characters is edited character by character; only a token
        // that shows something else (a decoded mention or topic, a reply marker) is one segment.
        const QStringView raw = QStringView(m_value.text).mid(span.rawStart, span.rawLength);
        segment.atomic = span.isToken() && span.shownText != raw;
        const QString shown = segment.atomic ? span.shownText : raw.toString();
        segment.shownLength = static_cast<int>(shown.size());
        // Other segments keep an invalid colour, which syncDocument takes as a sign to leave them
        // in the default text colour.
        if (span.isToken() && span.decoded)
            segment.color = span.color;
        m_shown += shown;
        m_segments << segment;
    }
}

// An offset on a boundary belongs to the segment that starts there: with segments at 0 to 5 and 5
// to 9, offset 5 finds the second. It also returns 0 when there are no segments, so callers check
// for that first.
int SpecialTextField::segmentOfShown(int shown) const
{
    // The last segment starting at or before the offset.
    const auto it = std::upper_bound(m_segments.begin(), m_segments.end(), shown,
                                     [](int offset, const Segment &p) { return offset < p.shownStart; });
    return std::max(0, static_cast<int>(it - m_segments.begin()) - 1);
}

// Offsets inside an atomic segment have no raw counterpart, so snap picks an edge. Take a token at
// raw 5 to 25, shown at 5 to 9: with nearest, shown 6 gives raw 5 and shown 7, the midpoint, gives
// raw 25.
int SpecialTextField::shownToRaw(int shown, Snap snap) const
{
    if (m_segments.isEmpty())
        return 0;
    shown = std::clamp(shown, 0, static_cast<int>(m_shown.size()));
    const Segment &segment = m_segments[segmentOfShown(shown)];
    const int offset = shown - segment.shownStart;
    if (!segment.atomic)
        return segment.rawStart + std::min(offset, segment.rawLength);
    if (offset <= 0)
        return segment.rawStart;
    if (offset >= segment.shownLength)
        return segment.rawStart + segment.rawLength;
    switch (snap) {
    case Snap::start:
        return segment.rawStart;
    case Snap::end:
        return segment.rawStart + segment.rawLength;
    case Snap::nearest:
        return offset * 2 < segment.shownLength ? segment.rawStart : segment.rawStart + segment.rawLength;
    }
    return segment.rawStart;
}

int SpecialTextField::rawToShown(int raw) const
{
    if (m_segments.isEmpty())
        return 0;
    const auto it = std::upper_bound(m_segments.begin(), m_segments.end(), raw,
                                     [](int offset, const Segment &p) { return offset < p.rawStart; });
    const Segment &segment = m_segments[std::max(0, static_cast<int>(it - m_segments.begin()) - 1)];
    const int offset = std::clamp(raw - segment.rawStart, 0, segment.rawLength);
    if (!segment.atomic)
        return segment.shownStart + offset;
    // An atomic segment has only two shown positions, its edges. Any raw offset past its start
    // maps to the end of its shown text.
    return offset == 0 ? segment.shownStart : segment.shownStart + segment.shownLength;
}

// Offsets outside atomic segments or on their edges come back unchanged. The nearest edge is
// judged in raw characters here, not shown ones: for a token at raw 5 to 25, raw 14 goes to 5 and
// raw 15 to 25.
int SpecialTextField::snapRaw(int raw, Snap snap) const
{
    if (m_segments.isEmpty())
        return 0;
    const auto it = std::upper_bound(m_segments.begin(), m_segments.end(), raw,
                                     [](int offset, const Segment &p) { return offset < p.rawStart; });
    const Segment &segment = m_segments[std::max(0, static_cast<int>(it - m_segments.begin()) - 1)];
    const int offset = raw - segment.rawStart;
    if (!segment.atomic || offset <= 0 || offset >= segment.rawLength)
        return raw;
    const bool toStart = snap == Snap::start || (snap == Snap::nearest && offset * 2 < segment.rawLength);
    return toStart ? segment.rawStart : segment.rawStart + segment.rawLength;
}

// --- editing ------------------------------------------------------------------------------------------

void SpecialTextField::onContentsChange(int position, int removed, int added)
{
    // The field's own document edits arrive here too; without this guard syncDocument would lead
    // back into applyValue.
    if (m_syncing)
        return;
    const QString now = toPlainText();
    if (now == m_shown)
        return; // a pre-edit or a format: no change of the text
    // Qt's change notice first; where its numbers do not fit the text (it may count a whole block), the
    // characters between the common prefix and the common suffix of the old and new text.
    int from = position;
    int oldEnd = position + removed;
    int newEnd = position + added;
    const bool consistent = from >= 0 && oldEnd <= m_shown.size() && newEnd <= now.size() &&
                            QStringView(m_shown).left(from) == QStringView(now).left(from) &&
                            QStringView(m_shown).mid(oldEnd) == QStringView(now).mid(newEnd);
    if (!consistent) {
        const int limit = static_cast<int>(std::min(m_shown.size(), now.size()));
        from = 0;
        while (from < limit && m_shown[from] == now[from])
            ++from;
        int tail = 0;
        // The bound limit - from keeps the suffix from overlapping the prefix. Going from "aa" to
        // "aaa", the prefix takes 2 characters and the tail stays 0, so one "a" is inserted at 2;
        // an unbounded tail would put newEnd before from.
        while (tail < limit - from && m_shown[m_shown.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
        oldEnd = static_cast<int>(m_shown.size()) - tail;
        newEnd = static_cast<int>(now.size()) - tail;
    }
    QString inserted = now.mid(from, newEnd - from);
    // The removed range widens to whole tokens. Backspace after a token shown at 5 to 9 removes
    // only shown 8 to 9, but the start snaps back to the token's raw start, so all of its markup
    // goes.
    const int rawFrom = shownToRaw(from, Snap::start);
    const int rawTo = shownToRaw(oldEnd, Snap::end);
    if (m_maxLength > 0) {
        // The removed length is measured from the widened raw range, since a whole token may go.
        // With a limit of 10 and 8 characters shown, replacing a token shown as 4 leaves 4, so at
        // most 6 new ones are taken.
        const int kept = static_cast<int>(m_shown.size()) - (rawToShown(rawTo) - rawToShown(rawFrom));
        inserted.truncate(std::max(0, m_maxLength - kept));
    }
    TextEditingValue next;
    next.text = m_value.text.left(rawFrom) + inserted + m_value.text.mid(rawTo);
    next.selectionStart = next.selectionEnd = rawFrom + static_cast<int>(inserted.size());
    applyValue(next, true);
}

void SpecialTextField::onCursorMoved()
{
    // During an edit the cursor may move before the change is announced; the change places it.
    if (m_syncing || toPlainText() != m_shown)
        return;
    const QTextCursor cursor = textCursor();
    const int position = cursor.position();
    const int anchor = cursor.anchor();
    int rawPosition;
    int rawAnchor;
    if (anchor == position) {
        // A step of one goes on in its direction; a click or a jump goes to the nearer edge.
        const int step = position - m_lastShownPosition;
        // With a token shown at 5 to 9, Right from 5 arrives at 6 and lands on 9, and Left from 9
        // arrives at 8 and lands on 5. Nearest would send 6 back to 5, and the key could never
        // pass the token.
        const Snap snap = step == 1 ? Snap::end : step == -1 ? Snap::start : Snap::nearest;
        rawPosition = rawAnchor = shownToRaw(position, snap);
    } else {
        const bool forward = position > anchor;
        rawPosition = shownToRaw(position, forward ? Snap::end : Snap::start);
        rawAnchor = shownToRaw(anchor, forward ? Snap::start : Snap::end);
    }
    // The selection is stored directly, without applyValue: the text is unchanged, so no segment
    // needs rebuilding and no text signal is due.
    m_value.selectionStart = rawAnchor;
    m_value.selectionEnd = rawPosition;
    const int shownPosition = rawToShown(rawPosition);
    const int shownAnchor = rawToShown(rawAnchor);
    m_lastShownPosition = shownPosition;
    if (shownPosition != position || shownAnchor != anchor) {
        // setTextCursor emits cursorPositionChanged, which would re-enter this slot; the flag
        // stops that. The anchor is placed first, then the position with KeepAnchor, to preserve
        // the selection's direction.
        m_syncing = true;
        QTextCursor snapped = textCursor();
        snapped.setPosition(shownAnchor);
        snapped.setPosition(shownPosition, QTextCursor::KeepAnchor);
        setTextCursor(snapped);
        m_syncing = false;
    }
}

void SpecialTextField::applyValue(const TextEditingValue &value, bool byUser)
{
    // Compared before m_value is overwritten; the result decides both the rebuild and the signals.
    const bool textChanged = value.text != m_value.text;
    m_value = value;
    const int length = static_cast<int>(m_value.text.size());
    m_value.selectionStart = std::clamp(m_value.selectionStart, 0, length);
    m_value.selectionEnd = std::clamp(m_value.selectionEnd, 0, length);
    m_value.composingStart = m_value.composingEnd = -1;
    if (textChanged)
        rebuildSegments();
    // Needed even when the raw text is unchanged: if the length limit dropped everything typed,
    // the document still holds those characters and has to be put back to m_shown.
    syncDocument();
    if (!textChanged)
        return;
    // Signals go out last, when text, segments and document agree, so a slot can read the field. A
    // user edit emits textEdited and then changed; a program's change emits only changed.
    if (byUser)
        emit textEdited(m_value.text);
    emit changed(m_value.text);
}

void SpecialTextField::syncDocument()
{
    // The order below is text, colours, cursor: the last two use shown offsets, which fit the
    // document only once it holds m_shown.
    m_syncing = true;
    const QString now = toPlainText();
    if (now != m_shown) {
        // Only the differing characters are replaced, so the view keeps its place in a long text.
        const int limit = static_cast<int>(std::min(m_shown.size(), now.size()));
        int from = 0;
        while (from < limit && m_shown[from] == now[from])
            ++from;
        int tail = 0;
        while (tail < limit - from && m_shown[m_shown.size() - 1 - tail] == now[now.size() - 1 - tail])
            ++tail;
        QTextCursor edit(document());
        edit.setPosition(from);
        edit.setPosition(static_cast<int>(now.size()) - tail, QTextCursor::KeepAnchor);
        // Replaces the selected middle part. For a document "abc" and m_shown "abXc", from is 2
        // and tail is 1, so the selection is empty at 2 and only "X" is inserted.
        edit.insertText(m_shown.mid(from, m_shown.size() - tail - from));
    }
    // Extra selections are painted over the text without becoming part of the document, so
    // colouring causes no contents change and does not spread to text typed beside a token.
    QList<QTextEdit::ExtraSelection> colours;
    for (const Segment &segment : std::as_const(m_segments)) {
        if (!segment.color.isValid())
            continue;
        QTextEdit::ExtraSelection colour;
        colour.cursor = QTextCursor(document());
        colour.cursor.setPosition(segment.shownStart);
        colour.cursor.setPosition(segment.shownStart + segment.shownLength, QTextCursor::KeepAnchor);
        colour.format.setForeground(segment.color);
        colours << colour;
    }
    setExtraSelections(colours);
    QTextCursor cursor = textCursor();
    const int anchor = rawToShown(m_value.selectionStart);
    const int position = rawToShown(m_value.selectionEnd);
    if (cursor.anchor() != anchor || cursor.position() != position) {
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    // onCursorMoved ignores moves made during a sync, so the position is recorded here; otherwise
    // the next arrow key would be measured from an outdated place and snap the wrong way.
    m_lastShownPosition = position;
    m_syncing = false;
    updateHeight();
}

// --- events -------------------------------------------------------------------------------------------

void SpecialTextField::keyPressEvent(QKeyEvent *event)
{
    if (event == QKeySequence::Copy) {
        CustomTextSelectionControls::handleCopy(*this);
        event->accept();
        return;
    }
    if (event == QKeySequence::Cut) {
        // A read-only field still accepts the key, so the base class does not get it and nothing
        // is cut.
        if (!isReadOnly())
            CustomTextSelectionControls::handleCut(*this);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SpecialTextField::mousePressEvent(QMouseEvent *event)
{
    QPlainTextEdit::mousePressEvent(event);
    // Emitted after the base class has handled the press, so slots see the caret where the click
    // put it.
    emit pressed();
}

void SpecialTextField::contextMenuEvent(QContextMenuEvent *event)
{
    // The standard menu, with copy and cut going through the same plain-form path as the keys.
    QMenu *menu = createStandardContextMenu(event->pos());
    for (QAction *action : menu->actions()) {
        if (action->objectName() == QLatin1String("edit-copy")) {
            // The built-in connection has to go first, or one click would run both the standard
            // action and the handler connected below.
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this,
                    [this] { CustomTextSelectionControls::handleCopy(*this); });
        } else if (action->objectName() == QLatin1String("edit-cut")) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this,
                    [this] { CustomTextSelectionControls::handleCut(*this); });
        }
    }
    // popup() returns at once, so the menu cannot be deleted here and instead deletes itself when
    // closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

QMimeData *SpecialTextField::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    // The selection may run backwards, with its base after its extent, so the two ends are ordered
    // before the raw text is cut out and converted.
    const int start = std::min(m_value.selectionStart, m_value.selectionEnd);
    const int end = std::max(m_value.selectionStart, m_value.selectionEnd);
    data->setText(text_field_config::parseSpecialText(m_value.text.mid(start, end - start)));
    return data;
}

bool SpecialTextField::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

// Inserts through the document's cursor rather than applyValue, so onContentsChange maps the
// pasted text to raw offsets and applies the length limit as it does for typing.
void SpecialTextField::insertFromMimeData(const QMimeData *source)
{
    if (!source || !source->hasText())
        return;
    // Plain text only: never HTML, never a picture.
    textCursor().insertText(source->text());
    ensureCursorVisible();
}

void SpecialTextField::focusInEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusInEvent(event);
    emit focusChanged(true);
}

void SpecialTextField::focusOutEvent(QFocusEvent *event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit focusChanged(false);
}

void SpecialTextField::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    // A new width can wrap the text differently and so change its line count.
    updateHeight();
}

// --- size ---------------------------------------------------------------------------------------------

int SpecialTextField::textLines() const
{
    int lines = 0;
    // Counts wrapped lines, not paragraphs. A block without laid-out lines counts as one, so an
    // empty field still has a line.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += block.layout() && block.layout()->lineCount() > 0 ? block.layout()->lineCount() : 1;
    return lines;
}

int SpecialTextField::visibleLines() const
{
    return std::clamp(textLines(), m_minLines, m_maxLines);
}

void SpecialTextField::updateHeight()
{
    const int lines = textLines();
    const int shownLines = std::clamp(lines, m_minLines, m_maxLines);
    const int lineHeight = fontMetrics().lineSpacing();
    const int margins = static_cast<int>(2 * document()->documentMargin()) + contentsMargins().top() +
                        contentsMargins().bottom() + 2;
    // With bounds 1 and 5, seven lines of text, a line height of 20 and no contents margins, this
    // gives 5 * 20 + 6 = 106, and the scroll bar is allowed because 7 exceeds 5.
    const int height = shownLines * lineHeight + margins;
    setVerticalScrollBarPolicy(lines > m_maxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Setting the height can trigger resizeEvent, which calls this method again; skipping an
    // unchanged height ends that loop.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

// The height is the one updateHeight fixed, so layouts follow the line count instead of the base
// class's default height.
QSize SpecialTextField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}

QSize SpecialTextField::minimumSizeHint() const
{
    return {40, height()};
}
