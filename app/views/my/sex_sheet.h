#pragma once

#include "app/components/choice_sheet.h"

class QPushButton;

// The panel that slides up from the bottom of the own profile to choose the sex: "男", "女" and "取消", each
// a full-width row. A choice starts the profile update (not awaited) and closes the panel at once.
class SexSheet : public ChoiceSheet {
    Q_OBJECT
public:
    explicit SexSheet(QWidget *parent = nullptr);

    QPushButton *manButton() const { return m_man; }
    QPushButton *womanButton() const { return m_woman; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    QPushButton *m_man = nullptr;
    QPushButton *m_woman = nullptr;
    QPushButton *m_cancel = nullptr;
};
