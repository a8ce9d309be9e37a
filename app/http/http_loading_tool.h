#pragma once

#include <QtGlobal>

// The one loading overlay of the app, as the request listeners use it. The overlay is shared: with
// several loading requests in flight the first one to finish hides it.
class HttpLoadingTool {
public:
    static void showLoading();
    // Hides the overlay when it is showing; nothing otherwise.
    static void dismissLoading();
    // An upload under the overlay sent `sent` of `total` bytes: the overlay shows the whole percent
    // (nothing while the total is unknown).
    static void showProgress(qint64 sent, qint64 total);
};
