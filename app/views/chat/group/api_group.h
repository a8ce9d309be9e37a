#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The client of the group endpoints. Only the member list so far; the groups subsystem adds the rest.
// None of the operations throws: every outcome is a BaseResponse.
class ApiGroup {
public:
    static ApiGroup &instance();

    // The members of `gId` (ciphertext of a list of member records); `isRefresh` shows the loading overlay.
    QCoro::Task<BaseResponse> queryGroupMemberList(QString gId, bool isRefresh = false);

private:
    ApiGroup() = default;
};
