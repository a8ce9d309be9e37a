#pragma once

#include <QList>

#include <QCoro/QCoroTask>

#include <optional>

class QWidget;
struct SelectUserReturnEntity;

namespace people_picker {

// Opens the user picker over `context` (with the followed users after the friends when `withFollows`) and
// answers the people chosen, in list order; none when the user left with back.
QCoro::Task<std::optional<QList<SelectUserReturnEntity>>> pickUsers(QWidget *context, bool withFollows);

} // namespace people_picker
