/*
 * Walks the text from one grapheme boundary to the next, so a cut never falls inside a cluster.
 */
#include "app/utils/text_characters.h"

#include <QTextBoundaryFinder>

namespace text_characters {

int count(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    while (finder.toNextBoundary() != -1)
        ++characters;
    return characters;
}

QString cut(const QString &text, int limit)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int characters = 0;
    qsizetype position = 0;
    while (position < text.size()) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        // The cluster just passed is one too many, so the text ends at `position`, the boundary
        // before it; a limit of 0 gives an empty string.
        if (++characters > limit)
            return text.left(position);
        position = next;
    }
    return text;
}

} // namespace text_characters
