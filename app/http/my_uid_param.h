#pragma once

#include "app/provider/user_info_vm.h"
#include "app/utils/json_util.h"

namespace api_params {

// The signed-in user's uid as a request parameter, read when the request is built: JSON null when nobody is
// signed in (the service tells "no user" from an empty id).
inline Json myUid()
{
    const auto &uid = UserInfoVm::instance().currentUser().user_uid;
    return uid ? Json(*uid) : Json(nullptr);
}

} // namespace api_params
