#pragma once

#include <QString>

#include "app/http/base_response.h"

class QWidget;

// No payment can be made in the desktop client. Every paying action asks allow() and stops unless it
// answers true (it never does); API operations that would move money answer blockedResponse() at once
// instead of sending anything.
class DesktopPayment {
public:
    static QString prompt();

    // Shows the prompt and answers false. With a context on screen, as the UI kit's text toast over the
    // context's page for its 3 s; without one (or with one no longer shown), as the app's short toast.
    static bool allow(QWidget *context);
    // Status 403, error flag false, no data, the prompt as msg. A new reply each time.
    static BaseResponse blockedResponse();
};
