#pragma once

#include "app/dynamics/utils/text_editing_value.h"

// A text field as its selection toolbar sees it: what it holds, and the way to hand it a new value as an
// edit of the user (the field then runs its change callbacks, as for typing).
class TextSelectionDelegate {
public:
    virtual ~TextSelectionDelegate() = default;

    virtual TextEditingValue textEditingValue() const = 0;
    virtual void userUpdateTextEditingValue(const TextEditingValue &value) = 0;
};
