#include "app/views/auth/widgets/auth_login_call.h"

#include "app/api/api_login.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"

namespace auth_login_call {

QCoro::Task<std::optional<BaseResponse>> login(QPointer<QWidget> context, LoginInfo info)
{
    std::optional<BaseResponse> response;
    try {
        auto request = ApiLogin::instance().login(context, std::move(info)); // docs/coroutines.md
        response = co_await std::move(request);
    } catch (...) {
        response.reset();
        if (IMToast::overlayHost())
            startDetached(IMToast::showToast(QString::fromUtf8(kUnknownErrorToast)),
                          "auth login: unknown error");
    }
    co_return response;
}

} // namespace auth_login_call
