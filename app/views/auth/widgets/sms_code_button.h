#pragma once

#include <QString>

#include <chrono>
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/views/auth/widgets/pill_button.h"

// The code button at the right of an SMS code row. Idle it reads "获取验证码" on the full blue; a tap checks
// the page's inputs and asks for a code. A successful request starts a tick every kTickPeriod on ui_clock:
// the count stays at 60 for the first second, then reads 59 … 0 followed by "s后重发" on the 70 % blue, and
// the tick after "0s后重发" stops the count and offers a new request (61 s after the success). Taps do
// nothing while a request runs or a tick is armed. The tick belongs to the button, so it dies with the page.
class SmsCodeButton : public PillButton {
    Q_OBJECT
public:
    static constexpr int kStart = 60;
    static constexpr int kButtonHeight = 32;
    // The period of the count; tests drive ui_clock by hand.
    static constexpr std::chrono::milliseconds kTickPeriod{1000};

    // Answers whether the service sent a code (status 10000 or 200).
    using Request = std::function<QCoro::Task<bool>()>;
    // Checks the page's inputs before a request (showing its own toast); false sends nothing.
    using Precheck = std::function<bool()>;

    explicit SmsCodeButton(QWidget *parent = nullptr);

    void setRequest(Precheck precheck, Request request);

    int countdown() const { return m_countdown; }
    bool ticking() const { return m_ticking; }
    bool requesting() const { return m_requesting; }

    // What a click does.
    void tap();

    QSize sizeHint() const override;

signals:
    void countdownChanged(int countdown);

private:
    QCoro::Task<void> request();
    void armTick();
    void onTick();
    void showCount();

    Precheck m_precheck;
    Request m_request;
    int m_countdown = kStart;
    bool m_ticking = false;
    bool m_requesting = false;
};
