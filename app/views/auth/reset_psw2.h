#pragma once

#include "app/views/auth/widgets/sms_code_step_page.h"

// Password reset, step 2: the SMS code (scene "password_change") sent to the phone of step 1, checked by the
// service before step 3 opens.
class ResetPsw2 : public SmsCodeStepPage {
    Q_OBJECT
public:
    // `argument` is the phone number (the route argument; absent when the route carried none).
    explicit ResetPsw2(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

protected:
    void submit() override;

private:
    QCoro::Task<void> check();
};
