#pragma once

#include <QString>

#include <chrono>

class QWidget;

// The app's snack bar: one line of text in a dark bar along the bottom of the root overlay host (the one
// the toasts use), for a given time. One at a time; a new text replaces the showing one and gets its full
// time. Clicks pass through. The time runs on ui_clock.
class SnackBar {
public:
    // Nothing is shown when the app root has no overlay host yet.
    static void show(const QString &text, std::chrono::milliseconds duration);

    // The bar on screen, or nullptr; its text, empty when none shows.
    static QWidget *current();
    static QString currentText();
};
