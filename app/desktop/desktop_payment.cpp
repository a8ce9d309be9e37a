#include "app/desktop/desktop_payment.h"

#include <QWidget>

#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/text_toast.h"
#include "l10n/s.h"

QString DesktopPayment::prompt()
{
    return S::current()->live_pay_in_app();
}

namespace {

// The page `context` lies on: the widget directly under its navigator (a dialog's barrier for a dialog),
// or the context's window when no navigator holds it.
QWidget *pageOf(QWidget *context)
{
    QWidget *w = context;
    while (w->parentWidget() && !qobject_cast<Navigator *>(w->parentWidget()))
        w = w->parentWidget();
    return w;
}

QCoro::Task<void> shortToast(QString text)
{
    try {
        auto showing = IMToast::showError(text); // docs/coroutines.md
        co_await std::move(showing);
    } catch (const ToastHostMissingError &) {
        // Before the app root exists there is nowhere to show it; the refusal itself still holds.
    }
}

} // namespace

bool DesktopPayment::allow(QWidget *context)
{
    // A context that is gone, or no longer on screen (its page was closed or covered), would hide the text
    // toast: the app-wide toast shows the refusal instead.
    if (context && context->isVisible())
        TextToast::show(pageOf(context), prompt());
    else
        startDetached(shortToast(prompt()), "DesktopPayment: refusal toast");
    return false;
}

BaseResponse DesktopPayment::blockedResponse()
{
    BaseResponse reply(403, prompt());
    reply.error = false;
    reply.data = nullptr;
    return reply;
}
