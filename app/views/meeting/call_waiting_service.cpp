#include "app/views/meeting/call_waiting_service.h"

#include "app/api/api_chat.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/http/base_response.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/views/chat/entity/chat_json_error.h"
#include "app/views/meeting/video_chat_view.h"
#include "app/views/meeting/video_chat_vm.h"
#include "engine/process_state.h"

namespace {

bool hasId(const std::optional<QString> &id)
{
    return id && !id->trimmed().isEmpty();
}

bool lineBusy()
{
    const VideoChatVM &calls = VideoChatVM::instance();
    return calls.callInProgress() || calls.roomInProgress();
}

} // namespace

CallWaitingService &CallWaitingService::instance()
{
    static CallWaitingService *service = new CallWaitingService;
    static const bool reset = process_state::registerReset("CallWaitingService", [] {
        service->m_checking = false;
        service->m_incomingCall.reset();
    });
    (void)reset;
    // The invitation belongs to the call it opened; once that call ends it is no longer open.
    static const bool followsCall = [] {
        QObject::connect(&VideoChatVM::instance(), &VideoChatVM::callDisposed, service,
                         [] { service->m_incomingCall.reset(); });
        return true;
    }();
    (void)followsCall;
    return *service;
}

bool CallWaitingService::isValidCall(const CallEntity &call)
{
    return hasId(call.chanId) && hasId(call.fromUserId) && hasId(call.toUserId);
}

std::optional<CallEntity> CallWaitingService::parseCall(const Json &data)
{
    Json value = data;
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>());
        if (text.isEmpty())
            return std::nullopt;
        std::optional<Json> decoded = json_util::parse(text);
        if (!decoded)
            return std::nullopt;
        value = std::move(*decoded);
    }
    if (!value.is_object())
        return std::nullopt;
    const auto callData = value.find("callData");
    if (callData != value.end() && callData->is_string() &&
        !callData->get_ref<const std::string &>().empty()) {
        std::optional<Json> decoded = json_util::parse(QString::fromStdString(callData->get<std::string>()));
        if (!decoded)
            return std::nullopt;
        value = std::move(*decoded);
    }
    try {
        return CallEntity::fromJson(value);
    } catch (const ChatJsonError &) {
        return std::nullopt;
    }
}

QCoro::Task<void> CallWaitingService::create(CallEntity call)
{
    if (!isValidCall(call))
        co_return;
    auto creating = ApiChat::instance().createCallWaiting(call);
    co_await std::move(creating);
}

QCoro::Task<bool> CallWaitingService::answer(CallEntity call)
{
    if (!isValidCall(call))
        co_return true;
    const QString chanId = *call.chanId;
    auto answering = ApiChat::instance().answerCallWaiting(chanId);
    const BaseResponse reply = co_await std::move(answering);
    if (reply.error || !reply.isSuccess())
        co_return true;
    const std::optional<CallEntity> held = parseCall(reply.data);
    co_return held && held->chanId == chanId;
}

QCoro::Task<void> CallWaitingService::deleteCall(QString chanId)
{
    if (chanId.isEmpty())
        co_return;
    auto deleting = ApiChat::instance().deleteCallWaiting(chanId);
    co_await std::move(deleting);
}

bool CallWaitingService::openIncomingCall(const CallEntity &call)
{
    if (!isValidCall(call) || lineBusy() || !Navigator::root())
        return false;
    // A call this desktop can never connect is not put up: the caller's ring runs out on its own.
    if (!VideoChatVM::mediaUnavailableReason().isEmpty()) {
        DesktopDiagnostics::instance().record(QStringLiteral("call.incoming.unavailable"));
        return false;
    }
    // The line is busy before the screen exists, so an invitation and a waiting record of one call cannot
    // both put one up.
    VideoChatVM::instance().setCallInProgress(true);
    m_incomingCall = call;
    VideoChatView::showInCallHost(new VideoChatView(call, false));
    emit incomingCallOpened(call);
    return true;
}

QCoro::Task<void> CallWaitingService::tryOpenLatestWaitingCall()
{
    if (m_checking || lineBusy() || UserInfoVm::instance().currentUser().uid().isEmpty() ||
        !Navigator::root())
        co_return;
    m_checking = true;
    try {
        auto checking = checkLatest();
        co_await std::move(checking);
    } catch (...) {
        // Nothing to show the user for a failed check (the next resume or sign-in asks again), but the
        // fault is kept.
        DesktopDiagnostics::instance().recordException(QStringLiteral("call.waiting.latest"),
                                                       std::current_exception());
    }
    m_checking = false;
}

QCoro::Task<void> CallWaitingService::checkLatest()
{
    const QString me = UserInfoVm::instance().currentUser().uid();
    auto asking = ApiChat::instance().getLatestCallWaiting();
    const BaseResponse reply = co_await std::move(asking);
    const std::optional<CallEntity> call = parseCall(reply.data);
    if (!call || !isValidCall(*call) || lineBusy())
        co_return;
    // The service answers for the user the request names; a record for anyone else (another account
    // signed in meanwhile, or a service that mixed them up) would ring here as someone else's call.
    if (call->toUserId->trimmed() != me || UserInfoVm::instance().currentUser().uid() != me) {
        DesktopDiagnostics::instance().record(QStringLiteral("call.waiting.dropped"),
                                              QStringLiteral("notAddressedToMe"));
        co_return;
    }
    openIncomingCall(*call);
}
