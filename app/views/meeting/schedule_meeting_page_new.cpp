/*
 * Builds the form for a meeting at a later time and books it. m_scheduledStart holds the chosen
 * start and the start row's label shows it; setScheduledStart() changes the two together. book()
 * checks for a running request, a start that is no longer ahead and a blank password, then awaits
 * the request. On success it shows a notice and removes the page's route with a result.
 */
#include "app/views/meeting/schedule_meeting_page_new.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/text_toast.h"
#include "app/views/meeting/meeting_form.h"
#include "app/views/meeting/meeting_start_time_sheet.h"
#include "app/views/voice_live/api_voice_live.h"
#include "l10n/s.h"

namespace {

// Serves as both the margin above the first card and the gap between cards, so the bands are
// equally high.
constexpr int kScheduleBand = 10;

// The date pattern comes from the translations, so the order of its parts may differ by language.
QString scheduleRowText(const QDateTime &start)
{
    return start.toString(S::current()->meeting_start_format());
}

} // namespace

// The default start is fixed here and does not move while the page stays open: opened at 14:00 it
// remains 14:15, which is why book() compares it with the clock again.
ScheduleMeetingPageNew::ScheduleMeetingPageNew(QWidget *parent)
    : QWidget(parent), m_meetingNumber(meeting_form::makeMeetingNumber()),
      m_scheduledStart(app_clock::now().addSecs(kDefaultLeadSeconds))
{
    setObjectName(QStringLiteral("ScheduleMeetingPageNew"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new FNavBar(S::current()->meeting_schedule(), this);
    bar->setLeading(FNavBar::backButton());
    m_done = meeting_form::makeDoneButton(bar);
    bar->setActions({m_done});
    column->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, kScheduleBand, 12, 12);
    body->setSpacing(kScheduleBand);
    auto *numberCard = new meeting_form::FormCard(this);
    m_numberRow = new meeting_form::MeetingNumberRow(m_meetingNumber, this, numberCard);
    numberCard->addRow(m_numberRow);
    body->addWidget(numberCard);

    auto *timeCard = new meeting_form::FormCard(this);
    m_startRow = new meeting_form::FormRow(S::current()->meeting_start_time(), true, timeCard);
    m_startRow->setObjectName(QStringLiteral("meetingStartRow"));
    m_startLabel = m_startRow->addValueWithChevron(scheduleRowText(m_scheduledStart));
    timeCard->addRow(m_startRow);
    m_durationRow = new meeting_form::DurationRow(timeCard);
    timeCard->addRow(m_durationRow);
    body->addWidget(timeCard);

    auto *passwordCard = new meeting_form::FormCard(this);
    m_passwordRow = new meeting_form::PasswordRow(passwordCard);
    passwordCard->addRow(m_passwordRow);
    body->addWidget(passwordCard);
    body->addStretch(1);
    column->addLayout(body, 1);

    connect(m_done, &QPushButton::clicked, this,
            [this] { startDetached(book(), "ScheduleMeetingPageNew: book"); });
    // Only the start row is wired here; this page connects nothing for the duration row.
    connect(m_startRow, &meeting_form::FormRow::tapped, this,
            [this] { startDetached(_pickStartTime(), "ScheduleMeetingPageNew: start time"); });
}

int ScheduleMeetingPageNew::durationMinutes() const
{
    return m_durationRow->minutes();
}

void ScheduleMeetingPageNew::setScheduledStart(const QDateTime &start)
{
    m_scheduledStart = start;
    m_startLabel->setText(scheduleRowText(start));
}

QCoro::Task<void> ScheduleMeetingPageNew::_pickStartTime()
{
    // The page may be gone when the sheet closes, so the guard is tested before the result is
    // stored. A cancelled sheet yields no value and leaves the earlier start in place.
    const QPointer<ScheduleMeetingPageNew> guard(this);
    const std::optional<QDateTime> picked = co_await MeetingStartTimeSheet::pick(this, m_scheduledStart);
    if (guard && picked)
        setScheduledStart(*picked);
}

QCoro::Task<void> ScheduleMeetingPageNew::_pickDuration()
{
    return m_durationRow->pick();
}

// The flag and the button's text change together; the button itself stays enabled, so book() has
// to test the flag.
void ScheduleMeetingPageNew::setCreating(bool creating)
{
    m_creating = creating;
    m_done->setText(creating ? S::current()->meeting_scheduling() : S::current()->complete());
}

QCoro::Task<void> ScheduleMeetingPageNew::book()
{
    if (m_creating)
        co_return;
    // An equal time is refused too. A start picked at the sheet's minimum, the moment the sheet
    // opened, has normally passed by the time the button is pressed.
    if (m_scheduledStart <= app_clock::now()) {
        TextToast::show(this, S::current()->meeting_time_must_be_later());
        co_return;
    }
    const bool locked = m_passwordRow->passwordEnabled();
    const QString password = m_passwordRow->trimmedPassword();
    // Spaces alone count as blank because the password was trimmed; a switched-off password skips
    // this check.
    if (locked && password.isEmpty()) {
        TextToast::show(this, S::current()->meeting_password_hint());
        co_return;
    }
    const QPointer<ScheduleMeetingPageNew> guard(this);
    setCreating(true);
    // The choices are passed as they stand at the press. The third argument is 1 with a password
    // and 2 without, when an empty string goes in its place.
    const BaseResponse reply = co_await voice_live::ApiVoiceLive::instance().openLive(
        1, m_meetingNumber, locked ? 1 : 2, meeting_form::startTimeText(m_scheduledStart), durationMinutes(),
        locked ? password : QString());
    // Nothing of the page may be used after the await until this has passed.
    if (!guard)
        co_return;
    // Reset ahead of the success check, so after a refusal the user can press again with the form
    // unchanged.
    setCreating(false);
    if (!reply.isSuccess())
        co_return;
    // The page closes at once, so the notice goes over the whole window rather than over this page.
    IMToast::showDetached(S::current()->meeting_scheduled());
    // The lookup can come back null, hence the test; the route is removed by naming this page, so
    // it need not be the topmost one.
    if (Navigator *navigator = Navigator::of(this))
        navigator->removeRoute(this, QVariant(true));
}
