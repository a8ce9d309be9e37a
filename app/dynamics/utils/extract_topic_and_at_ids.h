#pragma once

#include <QString>

// The topic ids a post names, for publishing.
class ExtractTopicAndAtIds {
public:
    // The "id" of every topic object ("#{...}") from left to right, joined with ","; "null" for an object
    // without one. A topic object that does not decode empties the result, and a later one that does sets
    // it again to every id read so far. No topics: the empty text.
    static QString extractTopicIds(const QString &text);
};
