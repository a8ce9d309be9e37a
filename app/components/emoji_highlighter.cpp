/*
 * Gives the emoji ranges of each block a character format with the emoji families and leaves other
 * characters alone.
 */
#include "app/components/emoji_highlighter.h"

#include <QTextCharFormat>
#include <QTextDocument>

#include "app/styles/emoji_text.h"

EmojiHighlighter::EmojiHighlighter(QTextDocument *document) : QSyntaxHighlighter(document) {}

void EmojiHighlighter::highlightBlock(const QString &text)
{
    // Returning without setFormat() leaves the block plain, which also clears the format of emoji
    // deleted since.
    if (EmojiText::colourFamily().isEmpty() || !EmojiText::mayContainEmoji(text))
        return;
    QTextCharFormat format;
    format.setFontFamilies(EmojiText::emojiFamilies(document()->defaultFont()));
    // The colour faces have one weight; a synthesised bold only smears them.
    format.setFontWeight(QFont::Normal);
    for (const EmojiText::Range &range : EmojiText::emojiRanges(text))
        setFormat(range.start, range.length, format);
}
