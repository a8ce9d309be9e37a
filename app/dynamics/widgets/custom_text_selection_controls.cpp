/*
 * Puts the plain form of a selection on the clipboard and, for a cut, hands the delegate a value
 * without it. Both paths normalise the selection through selectedRange, and copySelection's result
 * tells the cut whether there is anything to remove.
 */
#include "app/dynamics/widgets/custom_text_selection_controls.h"

#include <QClipboard>
#include <QGuiApplication>

#include <algorithm>
#include <optional>
#include <utility>

#include "app/dynamics/utils/text_field_config.h"
#include "app/dynamics/widgets/text_selection_delegate.h"

namespace {

// The selection in order and inside the text; none when it is empty.
std::optional<std::pair<int, int>> selectedRange(const TextEditingValue &value)
{
    const int length = static_cast<int>(value.text.size());
    // Ends may be reversed or out of bounds: in a text of length 5, a selection from 8 to 2
    // becomes 2 to 5. Two ends of -1 both clamp to 0 and count as empty.
    int start = std::clamp(value.selectionStart, 0, length);
    int end = std::clamp(value.selectionEnd, 0, length);
    if (end < start)
        std::swap(start, end);
    if (start == end)
        return std::nullopt;
    return std::make_pair(start, end);
}

bool copySelection(const TextEditingValue &value, QClipboard *clipboard)
{
    const auto range = selectedRange(value);
    if (!range)
        return false;
    if (!clipboard)
        clipboard = QGuiApplication::clipboard();
    if (clipboard) {
        clipboard->setText(
            text_field_config::parseSpecialText(value.text.mid(range->first, range->second - range->first)));
    }
    return true;
}

} // namespace

void CustomTextSelectionControls::handleCopy(TextSelectionDelegate &delegate, QClipboard *clipboard)
{
    copySelection(delegate.textEditingValue(), clipboard);
}

void CustomTextSelectionControls::handleCut(TextSelectionDelegate &delegate, QClipboard *clipboard)
{
    const TextEditingValue value = delegate.textEditingValue();
    if (!copySelection(value, clipboard))
        return;
    // The dereference relies on copySelection having found a range in this same value.
    const auto [start, end] = *selectedRange(value);
    TextEditingValue next;
    next.text = value.text.left(start) + value.text.mid(end);
    // Cutting 2 to 4 from "abcdef" leaves "abef" with the caret at 2.
    next.selectionStart = next.selectionEnd = start;
    delegate.userUpdateTextEditingValue(next);
}
