/*
 * Runs a code request on a click and then counts down before another is possible. tap() raises
 * m_requesting, request() lowers it and on success arms the first tick, and each onTick() arms the
 * next until the count is used up. Every visible change goes through showCount(), which derives
 * label and colour from m_countdown alone.
 */
#include "app/views/auth/widgets/sms_code_button.h"

#include <QPointer>

#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "l10n/s.h"

SmsCodeButton::SmsCodeButton(QWidget *parent) : PillButton(QString(), parent)
{
    setObjectName(QStringLiteral("smsCodeButton"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Replaces the fixed height of 48 set by the PillButton constructor.
    setFixedHeight(kButtonHeight);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Normal);
    setFont(f);
    showCount();
    connect(this, &QAbstractButton::clicked, this, &SmsCodeButton::tap);
}

void SmsCodeButton::setRequest(Precheck precheck, Request request)
{
    m_precheck = std::move(precheck);
    m_request = std::move(request);
}

QSize SmsCodeButton::sizeHint() const
{
    // Wide enough for the longest label, so the row does not shift while counting.
    const QString longest = QStringLiteral("60") + S::current()->login_get_code_time();
    const int text = std::max(fontMetrics().horizontalAdvance(longest),
                              fontMetrics().horizontalAdvance(S::current()->login_get_code()));
    // The padding comes to 32 + 8 = 40 pixels, so a 90 pixel label asks for 130 x 32.
    return QSize(text + 2 * kButtonHeight / 2 + 8, kButtonHeight);
}

void SmsCodeButton::tap()
{
    // The count alone cannot tell idle from running, because it still equals kStart during the
    // first second; m_ticking covers that second. Without a request function a tap does nothing.
    if (m_countdown != kStart || m_ticking || m_requesting || !m_request)
        return;
    if (m_precheck && !m_precheck())
        return;
    // Raised before the coroutine starts, so a second tap during the wait is turned away above.
    m_requesting = true;
    startDetached(request(), "SmsCodeButton.request");
}

QCoro::Task<void> SmsCodeButton::request()
{
    // The button may be destroyed during the await, so members are touched afterwards only once
    // this pointer is checked.
    QPointer<SmsCodeButton> self(this);
    bool sent = false;
    try {
        auto asking = m_request(); // docs/coroutines.md
        sent = co_await std::move(asking);
    } catch (...) {
        sent = false;
        // Frees the button for another try before the exception goes on to startDetached.
        if (self)
            self->m_requesting = false;
        throw;
    }
    if (!self)
        co_return;
    m_requesting = false;
    // A refusal starts nothing: the button stays ready for another try.
    if (sent)
        armTick();
}

void SmsCodeButton::armTick()
{
    m_ticking = true;
    ui_clock::singleShot(kTickPeriod, this, [this] { onTick(); });
}

void SmsCodeButton::onTick()
{
    // Reaching 0 still arms a tick, so the zero is shown for a full period; the following tick
    // takes the other branch and restores kStart.
    if (m_countdown > 0) {
        --m_countdown;
        armTick();
    } else {
        m_ticking = false;
        m_countdown = kStart;
    }
    showCount();
    emit countdownChanged(m_countdown);
}

void SmsCodeButton::showCount()
{
    const S &s = *S::current();
    const bool idle = m_countdown == kStart;
    setText(idle ? s.login_get_code() : QString::number(m_countdown) + s.login_get_code_time());
    setColor(PillButton::primary(idle));
    update();
}
