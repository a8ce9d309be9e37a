/*
 * Turns the ticked rows of a people picker into forward targets and sends them the messages
 * carried by the route argument. The constructor unpacks that argument once into m_entity;
 * submit() then checks the contents, collects the targets, starts the sends and only afterwards
 * waits for them. The two early refusals return before finish(), so the picker stays open with its
 * ticks.
 */
#include "app/views/chat/select_people.h"

#include <QPointer>

#include <algorithm>
#include <vector>

#include "app/utils/im_toast.h"
#include "app/utils/json_util.h"
#include "app/views/chat/entity/forward_msg_entity.h"
#include "app/views/chat/entity/forward_select_entity.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/message_help.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "l10n/s.h"

namespace {

// Marks a target as a group; forwardSendTo() sends to a group for a value other than 0, and a
// missing type counts as 0.
constexpr int kForwardGroupChat = 2;

// Awaits nothing: it is a coroutine only to have the task type that Options::build takes.
QCoro::Task<void> forwardBuildSessions()
{
    SearchUserVm::instance().getSessionList();
    co_return;
}

PeoplePickerPage::Options forwardOptions()
{
    PeoplePickerPage::Options options;
    options.title = S::current()->contact_select_chat();
    options.build = forwardBuildSessions;
    options.letters = false;
    options.multiSelect = true;
    return options;
}

// Not a coroutine itself: it hands back the task of the chosen send, so no frame of its own keeps
// references to `target` or `content`.
QCoro::Task<bool> forwardSendTo(const ForwardSelectEntity &target, const QString &content, std::int64_t type)
{
    if (target.chatType.value_or(0) != 0)
        return MessageHelp::sendGroupMessage(target.toId.value_or(QString()), target.name.value_or(QString()),
                                             content, type);
    return MessageHelp::sendMessage(target.toId.value_or(QString()), target.name.value_or(QString()), content,
                                    type);
}

} // namespace

SelectPeople::SelectPeople(std::optional<QVariant> argument, QWidget *parent)
    : PeoplePickerPage(forwardOptions(), parent), m_argument(std::move(argument))
{
    setObjectName(QStringLiteral("SelectPeople"));
    // The exact type is tested first because QVariant::value() would give a default-constructed
    // entity for an unrelated type; here m_entity stays null instead.
    if (m_argument && m_argument->metaType() == QMetaType::fromType<ForwardMsgEntity>())
        m_entity = std::make_unique<ForwardMsgEntity>(m_argument->value<ForwardMsgEntity>());
}

// Defined here, where ForwardMsgEntity is complete: the header only declares it, and unique_ptr
// cannot delete an incomplete type.
SelectPeople::~SelectPeople() = default;

QCoro::Task<void> SelectPeople::submit()
{
    QPointer<SelectPeople> self(this);
    // A location cannot be sent from this client, neither alone nor inside a reply or merged forward.
    if (m_entity && m_entity->message) {
        // Checked before anything is sent, so one unsendable record stops the whole forward rather
        // than leaving half of it delivered.
        for (const ChatRecord &record : *m_entity->message) {
            if (!MessageHelp::canSendContent(record.msgType.value_or(MessageType::text),
                                             record.text.value_or(QString()))) {
                IMToast::showDetached(S::current()->location_view_only());
                co_return;
            }
        }
    }

    std::vector<ForwardSelectEntity> targets;
    for (const SearchUserRecord &entry : ticked()) {
        // A non-empty groupId decides: with groupId "g7" the target is "g7" with type 2, with none
        // or an empty one it is fakeUid with type 0.
        const bool group = entry->groupId && !entry->groupId->isEmpty();
        ForwardSelectEntity target;
        target.toId = group ? *entry->groupId : entry->fakeUid;
        target.name = entry->nickname;
        target.chatType = group ? kForwardGroupChat : 0;
        targets.push_back(std::move(target));
    }
    if (targets.empty()) {
        IMToast::showDetached(S::current()->contact_select_chat_tip());
        co_return;
    }

    // Every send starts now, in this order; their answers are collected afterwards.
    std::vector<QCoro::Task<bool>> sends;
    const double kind = m_entity ? m_entity->type.value_or(0) : 0;
    const std::vector<ChatRecord> records =
        m_entity && m_entity->message ? *m_entity->message : std::vector<ChatRecord>();
    if (kind == ForwardMsgEntity::kOneByOne) {
        // Target by target: records handed over as m3, m2, m1 and targets A, B give the sends
        // A:m1, A:m2, A:m3, B:m1, B:m2, B:m3.
        for (const ForwardSelectEntity &target : targets) {
            if (target.toId.value_or(QString()).trimmed().isEmpty())
                continue;
            // Handed over newest first; they go out oldest first.
            for (auto it = records.crbegin(); it != records.crend(); ++it)
                sends.push_back(forwardSendTo(target, it->text.value_or(QString()),
                                              it->msgType.value_or(MessageType::text)));
        }
    } else if (kind == ForwardMsgEntity::kMerged) {
        // Reversed on a copy, so m_entity keeps the order it came in and a second submit() would
        // not turn it round again.
        ForwardMsgEntity merged = *m_entity;
        if (merged.message)
            std::reverse(merged.message->begin(), merged.message->end());
        const QString body = json_util::dump(merged.toJson());
        for (const ForwardSelectEntity &target : targets) {
            if (target.toId.value_or(QString()).trimmed().isEmpty())
                continue;
            sends.push_back(forwardSendTo(target, body, MessageType::mergedForward));
        }
    }

    bool allWritten = true;
    for (QCoro::Task<bool> &send : sends) {
        // Awaited into a variable first: written as `allWritten && co_await ...`, the first false
        // would skip waiting for the remaining sends. The loop uses only locals of the coroutine,
        // so it runs on even if the page is destroyed meanwhile.
        const bool written = co_await std::move(send);
        allWritten = allWritten && written;
    }
    if (!self)
        co_return;
    // An unwritten frame has its failed row and the message core's toast already; no success over them.
    if (allWritten)
        IMToast::showDetached(S::current()->contact_group_operate_success());
    finish();
}
