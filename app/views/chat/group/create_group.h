#pragma once

#include <QVariant>

#include <optional>

#include "app/views/contact/widget/people_picker_page.h"

// Starting a group chat: the friends by index letter, any number ticked; "完成" creates the group with the
// user first and the ticked friends in list order. The route argument (a user id) comes ticked.
class CreateGroup : public PeoplePickerPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit CreateGroup(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }

    QCoro::Task<void> submit() override;

private:
    std::optional<QVariant> m_argument;
};
