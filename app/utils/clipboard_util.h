#pragma once

#include <QString>

#include <optional>

// Copies a text to the system clipboard and confirms it with a toast.
class ClipboardUtil {
public:
    // No text or "": nothing happens. Otherwise the clipboard gets the text and the toast "复制成功"
    // is shown at once.
    static void setData(const std::optional<QString> &text);
};
