#pragma once

#include <optional>

#include <QString>

class QWidget;

// The app-wide loading overlay, shown over everything in the root's overlay host. Calls are
// counted: it shows while at least one show() has no matching hide(). Without a host the count
// is still kept, and the overlay appears once a host is attached.
class LoadingOverlay {
public:
    static void show();
    static void hide();
    static int count();
    static bool isVisible();
    // A percentage shown under the spinner (an upload's progress) until the overlay goes; none hides it.
    static void setProgress(std::optional<int> percent);
    static std::optional<int> progress();
    // What the work under way is doing ("上传中..."), shown under the spinner before the percentage until
    // the overlay goes; empty shows none. One overlay says it all: steps of one job change the text.
    static void setStatus(const QString &text);
    static QString status();
    // The line under the spinner as shown: the status and the percentage, either alone when the other is
    // unset.
    static QString statusLine();
    // The widget the overlay draws into; nullptr detaches it.
    static void setHost(QWidget *host);
    static QWidget *overlayWidget();
};
