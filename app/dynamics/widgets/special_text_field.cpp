#include "app/dynamics/widgets/special_text_field.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

#include "app/dynamics/utils/comment_util.h"
#include "app/dynamics/widgets/markup_text_layout.h"

SpecialTextField::SpecialTextField(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("SpecialTextField"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    document()->setDocumentMargin(4);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_settingText)
            emit textEdited(toPlainText());
        updateGeometry();
    });
}

void SpecialTextField::setText(const QString &raw)
{
    if (raw == toPlainText())
        return;
    m_settingText = true;
    setPlainText(raw);
    m_settingText = false;
    moveCursor(QTextCursor::End);
}

TextEditingValue SpecialTextField::value() const
{
    const QTextCursor c = textCursor();
    TextEditingValue v;
    v.text = toPlainText();
    v.selectionStart = c.anchor();
    v.selectionEnd = c.position();
    return v;
}

void SpecialTextField::setValue(const TextEditingValue &value)
{
    m_settingText = true;
    if (value.text != toPlainText())
        setPlainText(value.text);
    m_settingText = false;
    const int length = int(value.text.size());
    QTextCursor c = textCursor();
    c.setPosition(std::clamp(value.selectionStart < 0 ? length : value.selectionStart, 0, length));
    c.setPosition(std::clamp(value.selectionEnd < 0 ? length : value.selectionEnd, 0, length),
                  QTextCursor::KeepAnchor);
    setTextCursor(c);
}

void SpecialTextField::insertText(const QString &text)
{
    setValue(comment_util::insertText(text, value()));
    emit textEdited(toPlainText());
}

void SpecialTextField::setFontSize(int size)
{
    QFont f = font();
    f.setPixelSize(int(SpecialTextLayout::pixelSizeOf(size)));
    setFont(f);
    updateGeometry();
}

void SpecialTextField::setLines(int minLines, int maxLines)
{
    m_minLines = std::max(1, minLines);
    m_maxLines = std::max(m_minLines, maxLines);
    updateGeometry();
}

int SpecialTextField::visibleLines() const
{
    int lines = 0;
    for (QTextBlock b = document()->begin(); b.isValid(); b = b.next())
        lines += std::max(1, b.layout() ? b.layout()->lineCount() : 1);
    return std::clamp(lines, m_minLines, m_maxLines);
}

int SpecialTextField::heightForLines(int lines) const
{
    const int margins = contentsMargins().top() + contentsMargins().bottom();
    return lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + margins;
}

QSize SpecialTextField::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), heightForLines(visibleLines())};
}

QSize SpecialTextField::minimumSizeHint() const
{
    return {0, heightForLines(m_minLines)};
}

void SpecialTextField::mousePressEvent(QMouseEvent *event)
{
    emit pressed();
    QPlainTextEdit::mousePressEvent(event);
}

void SpecialTextField::insertFromMimeData(const QMimeData *source)
{
    if (source && source->hasText())
        insertText(source->text());
}
