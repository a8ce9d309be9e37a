#pragma once

#include <QVariant>

#include <optional>

#include "app/views/contact/widget/people_picker_page.h"

class ForwardMsgEntity;

// The forward picker: the named conversations, any number ticked; "完成" sends the messages it was opened
// with (a ForwardMsgEntity) to every ticked conversation, one by one or merged into one message. It waits
// for each frame's answer and says "操作成功" only when every one was written; it closes either way.
class SelectPeople : public PeoplePickerPage {
    Q_OBJECT
public:
    // `argument` is the route argument, absent when the route carried none.
    explicit SelectPeople(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);
    ~SelectPeople() override;

    const std::optional<QVariant> &argument() const { return m_argument; }

    QCoro::Task<void> submit() override;

private:
    std::optional<QVariant> m_argument;
    std::unique_ptr<ForwardMsgEntity> m_entity;
};
