/*
 * Opens one of two picker pages and waits for its answer, which arrives as a QVariant and is
 * unpacked into a list.
 */
#include "app/views/contact/widget/people_picker.h"

#include <QVariant>

#include "app/router/router_manager.h"
#include "app/views/contact/entity/select_user_return_entity.h"
#include "app/views/contact/select_friend_return_info.h"
#include "app/views/contact/select_friend_return_info_and_follow.h"

namespace people_picker {

QCoro::Task<std::optional<QList<SelectUserReturnEntity>>> pickUsers(QWidget *context, bool withFollows)
{
    // The casts give both branches one type; the conditional would not compile with two unrelated
    // page pointers.
    QWidget *page = withFollows ? static_cast<QWidget *>(new SelectFriendReturnInfoAndFollow)
                                : static_cast<QWidget *>(new SelectFriendReturnInfo);
    auto opening = RouterManager::navigateTo(context, page);
    const std::optional<QVariant> result = co_await std::move(opening);
    // The type is checked because value() on another type could give an empty list, which would
    // look like a picker that answered with nobody.
    if (!result || result->metaType() != QMetaType::fromType<QList<SelectUserReturnEntity>>())
        co_return std::nullopt;
    co_return result->value<QList<SelectUserReturnEntity>>();
}

} // namespace people_picker
