#pragma once

#include <QString>

#include <chrono>

class QWidget;

// The UI kit's text toast: a short text over the calling page for 3 s, clicks pass through. Each page
// has at most one; a new one replaces it.
class TextToast {
public:
    static constexpr std::chrono::milliseconds kDefaultDisplayDuration{3000};
    // How long a toast stays, on ui_clock (tests drive it by hand or shorten it).
    static inline std::chrono::milliseconds displayDuration = kDefaultDisplayDuration;

    // Lays the toast over `page` (the calling page). Nothing happens when `page` is nullptr.
    static void show(QWidget *page, const QString &text);
    // The toast currently over `page`, or nullptr.
    static QWidget *current(QWidget *page);
};
