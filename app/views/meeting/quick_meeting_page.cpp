/*
 * Builds the form for a meeting that starts now and sends it from create(). The rows hold the
 * user's choices and are read only when create() runs. It checks for a running request, an active
 * room and a blank password in that order, then awaits the open request and, given a readable room
 * in the reply, puts that room in the page's place. m_creating spans the request and also sets the
 * button's text.
 */
#include "app/views/meeting/quick_meeting_page.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/router/router_manager.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/text_toast.h"
#include "app/views/meeting/meeting_form.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/entity/open_live_entity.h"
#include "app/views/voice_live/view/live_audio_room.h"
#include "l10n/s.h"

namespace {

// The room the open reply names; none when its data is no object or a key has the wrong type.
std::optional<voice_live::OpenLiveEntity> quickOpenedRoom(const BaseResponse &reply)
{
    if (!reply.data.is_object())
        return std::nullopt;
    return voice_live::OpenLiveEntity::fromJson(reply.data, nullptr);
}

} // namespace

QuickMeetingPage::QuickMeetingPage(QWidget *parent)
    : QWidget(parent), m_meetingNumber(meeting_form::makeMeetingNumber())
{
    setObjectName(QStringLiteral("QuickMeetingPage"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *bar = new FNavBar(S::current()->meeting_quick(), this);
    bar->setLeading(FNavBar::backButton());
    m_done = meeting_form::makeDoneButton(bar);
    bar->setActions({m_done});
    column->addWidget(bar);

    auto *card = new meeting_form::FormCard(this);
    m_numberRow = new meeting_form::MeetingNumberRow(m_meetingNumber, this, card);
    card->addRow(m_numberRow);
    m_durationRow = new meeting_form::DurationRow(card);
    card->addRow(m_durationRow);
    m_passwordRow = new meeting_form::PasswordRow(card);
    card->addRow(m_passwordRow);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(12, 12, 12, 12);
    body->addWidget(card);
    body->addStretch(1);
    column->addLayout(body, 1);

    connect(m_done, &QPushButton::clicked, this,
            [this] { startDetached(create(), "QuickMeetingPage: create"); });
}

void QuickMeetingPage::_copyMeetingId()
{
    meeting_form::copyMeetingId(this, m_meetingNumber);
}

int QuickMeetingPage::durationMinutes() const
{
    return m_durationRow->minutes();
}

QCoro::Task<void> QuickMeetingPage::_pickDuration()
{
    // Hands on the row's own task without being a coroutine, so no code of this page runs after
    // the sheet closes.
    return m_durationRow->pick();
}

void QuickMeetingPage::setCreating(bool creating)
{
    m_creating = creating;
    m_done->setText(creating ? S::current()->meeting_creating() : S::current()->complete());
}

QCoro::Task<void> QuickMeetingPage::create()
{
    // setCreating() changes the button's text but does not disable it, so this flag is what drops
    // a second press.
    if (m_creating)
        co_return;
    if (VideoChatVM::instance().roomInProgress()) {
        TextToast::show(this, S::current()->meeting_already_in());
        co_return;
    }
    // The start, the switch and the password are read before the request suspends, so edits made
    // while it runs do not reach it.
    const QString start = meeting_form::startTimeText(app_clock::now());
    const bool locked = m_passwordRow->passwordEnabled();
    const QString password = m_passwordRow->trimmedPassword();
    // The password is trimmed, so one made of spaces counts as blank; with the switch off it is
    // not checked.
    if (locked && password.isEmpty()) {
        TextToast::show(this, S::current()->meeting_password_hint());
        co_return;
    }
    // The page can be destroyed while the request is awaited. The guard then turns null, and no
    // member may be touched after the await before it is checked.
    const QPointer<QuickMeetingPage> guard(this);
    setCreating(true);
    // The third argument is 1 with a password and 2 without. Text left in the password row while
    // the switch is off is not sent.
    const BaseResponse reply = co_await voice_live::ApiVoiceLive::instance().openLive(
        2, m_meetingNumber, locked ? 1 : 2, start, durationMinutes(), locked ? password : QString());
    if (!guard)
        co_return;
    // Cleared before the reply is judged, so a refused request leaves the form ready for another
    // press with the same number.
    setCreating(false);
    if (!reply.isSuccess())
        co_return;
    const std::optional<voice_live::OpenLiveEntity> room = quickOpenedRoom(reply);
    if (!room)
        co_return;
    // The room takes this page's place: leaving it goes back to the lobby.
    RouterManager::open(this,
                        new voice_live::LiveAudioRoom(true, room->roomNo.value_or(QStringLiteral("")),
                                                      room->roomCode.value_or(QStringLiteral(""))),
                        true);
}
