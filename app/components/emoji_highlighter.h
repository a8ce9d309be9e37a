#pragma once

#include <QSyntaxHighlighter>

class QTextDocument;

// Sets the emoji of a plain-text field in the colour emoji face. The field's body font can carry
// black-and-white faces for many emoji, and the font engine takes the first face with a glyph, so typed
// emoji would come out as grey outlines. Whole clusters are set, so skin tones and joined sequences stay
// one picture. Only the look changes: the text, its length and the cursor are the document's as typed.
// Without an installed colour face it does nothing.
class EmojiHighlighter : public QSyntaxHighlighter {
public:
    explicit EmojiHighlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;
};
