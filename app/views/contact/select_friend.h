#pragma once

#include <QVariant>

#include <optional>

#include "app/views/contact/widget/people_picker_page.h"

struct SelectFriendEntity;

// The card picker: the friends by index letter; "完成" sends each ticked friend, in list order, as a
// personal card (type 7) to the conversation it was opened for (a SelectFriendEntity), then closes.
class SelectFriend : public PeoplePickerPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit SelectFriend(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);
    ~SelectFriend() override;

    const std::optional<QVariant> &argument() const { return m_argument; }

    QCoro::Task<void> submit() override;

    // The picker's rows: the friends as SearchUserVm lists them, nothing ticked.
    static Options friendOptions();

private:
    std::optional<QVariant> m_argument;
    std::unique_ptr<SelectFriendEntity> m_entity;
};
