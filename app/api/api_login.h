#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"
#include "app/views/auth/entity/login_info.h"

class AuthedInfo;

// The client of the service's login area: the one login request behind password login, SMS-code login,
// registration and the launch page's silent re-login, and the code, phone and password requests.
// One instance per process.
class ApiLogin {
public:
    static ApiLogin &instance();

    // POST "io-user/api/system/loginAndUpdate". `context` is the page that asked: its navigator takes the
    // next page and a destroyed page counts as no longer mounted. `background` turns the overlay and the
    // error toast off (the launch page's re-login).
    QCoro::Task<BaseResponse> login(QPointer<QWidget> context, LoginInfo info, bool background = false);

private:
    ApiLogin() = default;
};
