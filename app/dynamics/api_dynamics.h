#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The client of the notes service. Only the operations the contacts need so far; the dynamics
// subsystem adds the rest. None of them throws: every outcome is a BaseResponse.
class ApiDynamics {
public:
    static ApiDynamics &instance();

    // The unread interaction counters, quietly; data is a plain object (not enciphered).
    QCoro::Task<BaseResponse> getInteractionMsgCount();
    // One page of the users `userId` follows, with the loading overlay; data is a plain page object.
    QCoro::Task<BaseResponse> getFollowList(int pageNo, int pageSize, QString userId,
                                            std::optional<QString> userName = std::nullopt);

    // The posts of `userId` (showType as the service knows it; postType 2 the circle posts), with the error
    // toast and the loading overlay; `keyword` and `postType` are sent only when not empty. Data is a list of
    // post objects.
    QCoro::Task<BaseResponse> getMyDynamicsList(int showType, QString userId, QString keyword = QString(),
                                                QString postType = QString());

private:
    ApiDynamics() = default;
};
