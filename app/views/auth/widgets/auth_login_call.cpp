/*
 * Awaits ApiLogin's login and turns whatever it throws into an empty optional, so a caller checks
 * the result instead of catching.
 */
#include "app/views/auth/widgets/auth_login_call.h"

#include "app/api/api_login.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "l10n/s.h"

namespace auth_login_call {

QCoro::Task<std::optional<BaseResponse>> login(QPointer<QWidget> context, LoginInfo info)
{
    std::optional<BaseResponse> response;
    try {
        auto request = ApiLogin::instance().login(context, std::move(info)); // docs/coroutines.md
        response = co_await std::move(request);
    } catch (...) {
        response.reset();
        // Without an overlay host no toast is started, and the empty answer alone tells the
        // caller.
        if (IMToast::overlayHost())
            startDetached(IMToast::showToast(S::current()->general_unknown_error()),
                          "auth login: unknown error");
    }
    co_return response;
}

} // namespace auth_login_call
