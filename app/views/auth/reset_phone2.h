#pragma once

#include "app/views/auth/widgets/sms_code_step_page.h"

// Phone change, step 2: the SMS code (scene "tel_change") sent to the new number. "完成" checks the code,
// changes the number, reloads the own user record without waiting for it and closes. The kept login is not
// rewritten: it still names the old number.
class ResetPhone2 : public SmsCodeStepPage {
    Q_OBJECT
public:
    // `argument` is the new phone number (the route argument; absent when the route carried none).
    explicit ResetPhone2(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

protected:
    void submit() override;

private:
    QCoro::Task<void> save();
};
