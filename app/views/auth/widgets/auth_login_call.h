#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"
#include "app/views/auth/entity/login_info.h"

// How the login-area forms sign in: ApiLogin's login with the page as its context. What escapes the login (a
// successful reply that nobody could read) is told as "系统出现未知错误" and answers none; the reply itself
// is never shown or logged, since it holds the new credentials.
namespace auth_login_call {

QCoro::Task<std::optional<BaseResponse>> login(QPointer<QWidget> context, LoginInfo info);

} // namespace auth_login_call
