#include "app/views/chat/composer/composer_text_edit.h"

#include "app/styles/emoji_text.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QMimeData>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

// Draws the mentions of the bound controller in their colour. The ranges are handed over by the field
// once the document and the controller agree; the formats go to the block layouts, so colouring changes
// neither the text nor the undo history.
class MentionHighlighter : public QSyntaxHighlighter {
public:
    struct Range {
        int start = 0;
        int end = 0;
        QColor color;
    };

    explicit MentionHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

    // The mention ranges, in document offsets; rehighlights when they differ from the drawn ones.
    void setRanges(QList<Range> ranges)
    {
        const auto same = [](const Range &a, const Range &b) {
            return a.start == b.start && a.end == b.end && a.color == b.color;
        };
        if (std::equal(ranges.cbegin(), ranges.cend(), m_ranges.cbegin(), m_ranges.cend(), same))
            return;
        m_ranges = std::move(ranges);
        rehighlight();
    }

protected:
    void highlightBlock(const QString &text) override
    {
        // Emoji in their colour faces (the field's font may have black-and-white ones), whole clusters at a
        // time so skin tones and joined sequences stay one picture.
        if (!EmojiText::colourFamily().isEmpty()) {
            QTextCharFormat emojiFormat;
            emojiFormat.setFontFamilies(EmojiText::emojiFamilies(document()->defaultFont()));
            emojiFormat.setFontWeight(QFont::Normal);
            for (const EmojiText::Range &range : EmojiText::emojiRanges(text))
                setFormat(range.start, range.length, emojiFormat);
        }
        const int blockStart = currentBlock().position();
        const int blockEnd = blockStart + int(text.size());
        for (const Range &range : std::as_const(m_ranges)) {
            const int from = std::max(range.start, blockStart);
            const int to = std::min(range.end, blockEnd);
            if (from >= to)
                continue;
            QTextCharFormat format;
            format.setForeground(range.color);
            setFormat(from - blockStart, to - from, format);
        }
    }

private:
    QList<Range> m_ranges;
};

ComposerTextEdit::ComposerTextEdit(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setFrameShape(QFrame::NoFrame);
    // The screen draws the box; the field shows whatever lies behind it.
    QPalette transparent = palette();
    transparent.setColor(QPalette::Base, Qt::transparent);
    setPalette(transparent);
    viewport()->setAutoFillBackground(false);
    QFont textFont = font();
    textFont.setPixelSize(kFontPixelSize);
    setFont(textFont);
    document()->setDefaultFont(textFont);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // No caret is drawn until the field has one.
    setCursorWidth(0);

    m_highlighter = new MentionHighlighter(document());
    connect(document(), &QTextDocument::contentsChange, this, &ComposerTextEdit::onContentsChange);
    connect(this, &QTextEdit::cursorPositionChanged, this, &ComposerTextEdit::onCursorMoved);
    connect(this, &QTextEdit::selectionChanged, this, &ComposerTextEdit::onCursorMoved);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &ComposerTextEdit::updateHeight);
    updateHeight();
}

ComposerTextEdit::~ComposerTextEdit()
{
    // The highlighter lives on the document; it goes first (clearing its formats is a change notice) and
    // nothing of the document or the controller reaches a field being destroyed.
    disconnect(document(), nullptr, this, nullptr);
    disconnect(document()->documentLayout(), nullptr, this, nullptr);
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_syncing = true;
    delete m_highlighter;
    m_highlighter = nullptr;
}

void ComposerTextEdit::setMentionController(AitTextEditingController *controller)
{
    if (m_controller == controller)
        return;
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    m_controller = controller;
    if (m_controller) {
        connect(m_controller, &AitTextEditingController::changed, this,
                &ComposerTextEdit::onControllerChanged);
        // The controller is the model: the field shows what it holds.
        const bool changedText = syncFromController();
        if (changedText)
            emit composerTextChanged();
    } else {
        m_highlighter->setRanges({});
    }
}

QString ComposerTextEdit::text() const
{
    return toPlainText();
}

ComposerTextEdit::Selection ComposerTextEdit::selection() const
{
    if (!m_hasCaret)
        return Selection{};
    return cursorSelection();
}

ComposerTextEdit::Selection ComposerTextEdit::cursorSelection() const
{
    const QTextCursor cursor = textCursor();
    return Selection{cursor.anchor(), cursor.position()};
}

void ComposerTextEdit::setSelection(int base, int extent)
{
    setHasCaret(true);
    placeCursor(Selection{base, extent});
    // As a click: the controller hears of it, and may move or widen it.
    pushSelection();
}

void ComposerTextEdit::setComposerText(const QString &text)
{
    if (m_controller) {
        // A re-edit brings plain text: the mentions of what was composed before go with it.
        const bool changedText = handOver([&] {
            m_controller->clear();
            m_controller->setText(text);
        });
        if (changedText)
            emit composerTextChanged();
    } else {
        const bool changedText = replaceText(text);
        if (changedText)
            emit composerTextChanged();
    }
    setHasCaret(false);
    placeCursor(Selection{int(toPlainText().size()), int(toPlainText().size())});
}

void ComposerTextEdit::insertTextAtCursor(const QString &text)
{
    const QString current = toPlainText();
    const Selection at = selection();
    int start = int(current.size());
    int end = start;
    if (at.isValid()) {
        start = std::min(at.start(), int(current.size()));
        end = std::min(at.end(), int(current.size()));
    }
    const int caret = start + int(text.size());
    setHasCaret(true);
    if (m_controller) {
        const QString next = current.left(start) + text + current.mid(end);
        if (handOver([&] { m_controller->setValue(next, Selection{caret, caret}); }))
            emit composerTextChanged();
        return;
    }
    const bool wasSyncing = std::exchange(m_syncing, true);
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    m_knownText = toPlainText();
    placeCursor(Selection{caret, caret});
    m_syncing = wasSyncing;
    if (!text.isEmpty() || start != end)
        emit composerTextChanged();
}

void ComposerTextEdit::clearComposer()
{
    setHasCaret(true);
    if (m_controller) {
        if (handOver([&] { m_controller->clear(); }))
            emit composerTextChanged();
        return;
    }
    const bool changedText = replaceText(QString());
    placeCursor(Selection{0, 0});
    if (changedText)
        emit composerTextChanged();
}

QSize ComposerTextEdit::sizeHint() const
{
    return QSize(QTextEdit::sizeHint().width(), m_hintHeight);
}

QSize ComposerTextEdit::minimumSizeHint() const
{
    return QSize(QTextEdit::minimumSizeHint().width(), m_hintHeight);
}

void ComposerTextEdit::focusInEvent(QFocusEvent *event)
{
    QTextEdit::focusInEvent(event);
    if (!m_hasCaret) {
        setHasCaret(true);
        pushSelection();
    }
}

void ComposerTextEdit::mousePressEvent(QMouseEvent *event)
{
    setHasCaret(true);
    QTextEdit::mousePressEvent(event);
    // A press where the cursor already was moves nothing, yet the controller learns of the caret.
    pushSelection();
}

void ComposerTextEdit::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    updateHeight();
}

void ComposerTextEdit::insertFromMimeData(const QMimeData *source)
{
    // Plain text only, whatever else the clipboard offers (markup, markdown, pictures).
    if (source == nullptr || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertText(source->text());
    ensureCursorVisible();
}

void ComposerTextEdit::onContentsChange()
{
    if (m_syncing)
        return;
    const QString now = toPlainText();
    // Formats of the highlighter and an input method's pre-edit leave the text as it was.
    if (now == m_knownText)
        return;
    m_knownText = now;
    setHasCaret(true);
    if (m_controller) {
        const Selection at = cursorSelection();
        handOver([&] { m_controller->setValue(now, at); });
        emit composerTextChanged();
        emit edited(toPlainText());
        return;
    }
    emit composerTextChanged();
    emit edited(now);
}

void ComposerTextEdit::onCursorMoved()
{
    if (m_syncing)
        return;
    // During an edit the cursor may move before the change is announced; the change carries it.
    if (toPlainText() != m_knownText)
        return;
    setHasCaret(true);
    pushSelection();
}

void ComposerTextEdit::onControllerChanged()
{
    if (m_handingOver || m_syncing)
        return;
    if (syncFromController())
        emit composerTextChanged();
}

void ComposerTextEdit::pushSelection()
{
    if (!m_controller || m_syncing || !m_hasCaret)
        return;
    const Selection at = cursorSelection();
    bool changedText = false;
    if (m_controller->text() != toPlainText())
        changedText = handOver([&] { m_controller->setValue(toPlainText(), at); });
    else if (m_controller->selection() != at)
        changedText = handOver([&] { m_controller->setSelection(at.base, at.extent); });
    if (changedText)
        emit composerTextChanged();
}

bool ComposerTextEdit::handOver(const std::function<void()> &change)
{
    // The controller may announce several changes while it handles one (a mention deleted whole, a
    // selection widened twice); the field follows its final state once.
    const bool wasHandingOver = std::exchange(m_handingOver, true);
    change();
    m_handingOver = wasHandingOver;
    if (m_handingOver)
        return false;
    return syncFromController();
}

bool ComposerTextEdit::syncFromController()
{
    if (!m_controller)
        return false;
    const bool wasSyncing = std::exchange(m_syncing, true);
    const QString target = m_controller->text();
    const bool changedText = replaceText(target);
    const Selection at = m_controller->selection();
    if (at.isValid()) {
        setHasCaret(true);
        placeCursor(at);
    } else {
        setHasCaret(false);
        if (changedText)
            placeCursor(Selection{int(target.size()), int(target.size())});
    }
    QList<MentionHighlighter::Range> ranges;
    int offset = 0;
    for (const AitTextEditingController::Piece &piece : m_controller->formatInputText()) {
        const int length = int(piece.text.size());
        if (piece.color)
            ranges.append(MentionHighlighter::Range{offset, offset + length, *piece.color});
        offset += length;
    }
    m_highlighter->setRanges(std::move(ranges));
    m_syncing = wasSyncing;
    return changedText;
}

bool ComposerTextEdit::replaceText(const QString &target)
{
    const QString current = toPlainText();
    if (current == target) {
        m_knownText = target;
        return false;
    }
    // Only the part that differs is edited, as an undo step of its own, so the layout, the cursors and the
    // undo history of the untouched text stay (a mention deleted whole comes back in two undo steps: the
    // rest of the mention, then the user's own deletion).
    const int shorter = int(std::min(current.size(), target.size()));
    int prefix = 0;
    while (prefix < shorter && current.at(prefix) == target.at(prefix))
        ++prefix;
    int suffix = 0;
    while (suffix < shorter - prefix &&
           current.at(current.size() - 1 - suffix) == target.at(target.size() - 1 - suffix))
        ++suffix;
    const bool wasSyncing = std::exchange(m_syncing, true);
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setPosition(prefix);
    cursor.setPosition(int(current.size()) - suffix, QTextCursor::KeepAnchor);
    cursor.insertText(target.mid(prefix, target.size() - prefix - suffix));
    cursor.endEditBlock();
    m_syncing = wasSyncing;
    m_knownText = toPlainText();
    return true;
}

void ComposerTextEdit::placeCursor(Selection at)
{
    const int length = int(toPlainText().size());
    const int base = std::clamp(at.base, 0, length);
    const int extent = std::clamp(at.extent, 0, length);
    QTextCursor cursor = textCursor();
    if (cursor.anchor() == base && cursor.position() == extent)
        return;
    cursor.setPosition(base);
    cursor.setPosition(extent, QTextCursor::KeepAnchor);
    const bool wasSyncing = std::exchange(m_syncing, true);
    setTextCursor(cursor);
    m_syncing = wasSyncing;
}

void ComposerTextEdit::setHasCaret(bool hasCaret)
{
    if (m_hasCaret == hasCaret)
        return;
    m_hasCaret = hasCaret;
    setCursorWidth(hasCaret ? 1 : 0);
}

int ComposerTextEdit::lineCount() const
{
    // Laid out to the end first, so every block knows its lines.
    document()->documentLayout()->blockBoundingRect(document()->lastBlock());
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout *layout = block.layout();
        lines += layout ? std::max(1, layout->lineCount()) : 1;
    }
    return std::max(1, lines);
}

void ComposerTextEdit::updateHeight()
{
    // A change of the scroll bar lays the document out again, which lands here once more.
    if (m_updatingHeight)
        return;
    const bool wasUpdating = std::exchange(m_updatingHeight, true);
    const int total = lineCount();
    setVerticalScrollBarPolicy(total > kMaxLines ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);

    QTextDocument *doc = document();
    QAbstractTextDocumentLayout *layout = doc->documentLayout();
    const qreal margin = doc->documentMargin();
    // The bottom of the last line shown without scrolling: the tenth at most.
    qreal bottom = -1;
    int lines = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && lines < kMaxLines; block = block.next()) {
        const QRectF box = layout->blockBoundingRect(block);
        const QTextLayout *text = block.layout();
        const int count = text ? text->lineCount() : 0;
        if (count == 0) {
            bottom = box.bottom();
            ++lines;
            continue;
        }
        for (int i = 0; i < count && lines < kMaxLines; ++i, ++lines)
            bottom = text->position().y() + text->lineAt(i).rect().bottom();
    }
    if (bottom < 0)
        bottom = margin + QFontMetricsF(font()).lineSpacing();
    const QMargins frame = contentsMargins();
    const QMargins inner = viewportMargins();
    const int height =
        int(std::ceil(bottom + margin)) + frame.top() + frame.bottom() + inner.top() + inner.bottom();
    if (height != m_hintHeight || total != m_lines) {
        m_hintHeight = height;
        m_lines = total;
        updateGeometry();
    }
    m_updatingHeight = wasUpdating;
}
