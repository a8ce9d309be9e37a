#pragma once

class QClipboard;
class TextSelectionDelegate;

// The copy and cut of every field that shows or edits markup: what goes on the clipboard is the plain
// form of the selected raw text (text_field_config::parseSpecialText), never the raw markup. No toast.
class CustomTextSelectionControls {
public:
    // The plain form of the selection on the clipboard; the field does not change. Nothing for an empty
    // selection. Without a clipboard given, the application's.
    static void handleCopy(TextSelectionDelegate &delegate, QClipboard *clipboard = nullptr);
    // As copy, then the selection leaves the text, the caret stands at its old start and the field gets the
    // new value as a user edit.
    static void handleCut(TextSelectionDelegate &delegate, QClipboard *clipboard = nullptr);
};
