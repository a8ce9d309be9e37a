#pragma once

// The one loading overlay of the app, as the request listeners use it. The overlay is shared: with
// several loading requests in flight the first one to finish hides it.
class HttpLoadingTool {
public:
    static void showLoading();
    // Hides the overlay when it is showing; nothing otherwise.
    static void dismissLoading();
};
