/*
 * Holds one conversation's mute and pin state between a settings page, the session list and the
 * stored preference. Clicks change the local state first and hand the work to detached tasks;
 * answers come back through the list's changed signal or a fresh read of the preference. Since
 * those tasks can outlive this object, they hold it by QPointer and check it after waiting. bind
 * connects the switches, and start has to run before the mute switch can be used.
 */
#include "app/views/chat/widget/chat_conversation_settings.h"

#include <QWidget>

#include <utility>

#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/widget/chat_info_rows.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

ChatConversationSettings::ChatConversationSettings(QString id, SessionEntity standIn, QWidget *page)
    : QObject(page), m_id(std::move(id)), m_chatType(int(standIn.chatType.value_or(0))), m_page(page)
{
    if (std::optional<SessionEntity> listed = SessionVm::instance().getSessionByToUid(m_id, m_chatType))
        m_conversation = std::move(*listed);
    else
        m_conversation = std::move(standIn);
    connect(&SessionVm::instance(), &SessionVm::changed, this, &ChatConversationSettings::followSessionVm);
}

ChatConversationSettings::~ChatConversationSettings() = default;

void ChatConversationSettings::bind(ChatSettingSwitch *mute, ChatSettingSwitch *top)
{
    m_muteSwitch = mute;
    m_topSwitch = top;
    // Connected to clicked, which setChecked does not emit, so show() can move the switches
    // without running the handlers.
    connect(mute, &QAbstractButton::clicked, this, &ChatConversationSettings::onMuteClicked);
    connect(top, &QAbstractButton::clicked, this, &ChatConversationSettings::onTopClicked);
    show();
}

void ChatConversationSettings::start()
{
    startDetached(rereadMuted(), "ChatConversationSettings: read mute");
}

void ChatConversationSettings::show() const
{
    if (m_muteSwitch) {
        m_muteSwitch->setEnabled(m_muteRead);
        m_muteSwitch->setChecked(m_muted);
    }
    if (m_topSwitch)
        m_topSwitch->setChecked(m_conversation.isPinned());
}

void ChatConversationSettings::followSessionVm()
{
    std::optional<SessionEntity> listed = SessionVm::instance().getSessionByToUid(m_id, m_chatType);
    if (!listed)
        return; // nothing listed to follow; the page keeps what it set
    m_conversation = std::move(*listed);
    // Before the first read has answered, the list's mute value is left alone: raising the counter
    // then would discard that read, and the switch would stay disabled.
    if (m_muteRead) {
        m_muted = m_conversation.isMuted();
        ++m_muteReads; // a preference read still under way is older than this
    }
    show();
    emit changed();
}

QCoro::Task<void> ChatConversationSettings::rereadMuted()
{
    QPointer<ChatConversationSettings> self(this);
    // The number marks this read. If a click or a list change raises the counter from 1 to 2
    // meanwhile, the answer to read 1 is dropped.
    const quint64 read = ++m_muteReads;
    const QString id = m_id;
    auto reading = SpUtil::getMessageNotify(id, m_chatType);
    const bool muted = co_await std::move(reading);
    if (!self || read != self->m_muteReads)
        co_return;
    m_muted = muted;
    m_muteRead = true;
    show();
    emit changed();
}

void ChatConversationSettings::onMuteClicked(bool on)
{
    // A checkable button has already flipped itself when clicked arrives, so show() puts it back.
    if (!m_muteRead) {
        show();
        return;
    }
    m_muted = on;
    // Discards a read still under way, which could bring back the value from before the click.
    ++m_muteReads;
    show();
    // The preference is what SessionVm leaves behind: the new value, or the old one put back after a
    // refusal. Read once the change is through, it tells the switch where to stand.
    startDetached(
        [](QPointer<ChatConversationSettings> settings, QString id, int chatType,
           bool muted) -> QCoro::Task<void> {
            // The values come in as parameters, not captures: parameters are copied into the
            // coroutine's frame, while captures would die with the temporary lambda at the first
            // suspension.
            auto changing = SessionVm::instance().setMessageNotify(id, chatType, muted);
            co_await std::move(changing);
            if (!settings)
                co_return;
            auto rereading = settings->rereadMuted();
            co_await std::move(rereading);
        }(QPointer<ChatConversationSettings>(this), m_id, m_chatType, on),
        "ChatConversationSettings: message notify");
}

void ChatConversationSettings::onTopClicked(bool on)
{
    // Set before the call, so the record handed to topSession carries the new pin state.
    m_conversation.topping = on ? QStringLiteral("1") : QStringLiteral("0");
    show();
    startDetached(SessionVm::instance().topSession(m_conversation), "ChatConversationSettings: top session");
}

void ChatConversationSettings::cleanMsg()
{
    if (!m_page)
        return;
    QPointer<ChatConversationSettings> self(this);
    chat_info_rows::showConfirm(m_page, QString(), S::current()->contact_clear_chat_history_tip(), [self] {
        // The dialog may be confirmed after the settings object has gone; then nothing is cleared.
        if (!self)
            return;
        startDetached(ChatVM::instance().clearHistoryMessage(self->m_id, self->m_chatType),
                      "ChatConversationSettings: clear");
    });
}
