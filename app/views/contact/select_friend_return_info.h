#pragma once

#include "app/views/contact/widget/people_picker_page.h"

// The user picker: the friends by index letter; "完成" closes with the ticked people, in list order, as a
// QList<SelectUserReturnEntity>. Leaving by back gives no result.
class SelectFriendReturnInfo : public PeoplePickerPage {
    Q_OBJECT
public:
    explicit SelectFriendReturnInfo(QWidget *parent = nullptr);

    QCoro::Task<void> submit() override;

protected:
    SelectFriendReturnInfo(Options options, QWidget *parent);
};
