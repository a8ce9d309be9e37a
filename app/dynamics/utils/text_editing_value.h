#pragma once

#include <QString>

// What a text box holds, as the comment and post editors keep it: the raw text (markup included) is the
// model, the selection and the composing range are raw offsets in UTF-16 code units (-1 for none).
struct TextEditingValue {
    QString text;
    int selectionStart = -1;
    int selectionEnd = -1;
    int composingStart = -1;
    int composingEnd = -1;

    bool operator==(const TextEditingValue &) const = default;
};
