#include "app/views/meeting/call_utils.h"

#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "engine/process_state.h"

namespace {

PROCESS_STATE_RESET("CallUtils", [] {
    CallUtils::starter = nullptr;
    CallUtils::selector = nullptr;
});

void showCallsUnavailable()
{
    startDetached(IMToast::showToast(QStringLiteral("当前版本暂不支持通话")), "call not available");
}

} // namespace

void CallUtils::goChatView(QWidget *context, const QString &peerId, const QString &peerName, int mode)
{
    if (starter) {
        starter(context, peerId, peerName, mode);
        return;
    }
    showCallsUnavailable();
}

void CallUtils::showSelect(QWidget *context, const QString &peerId, const QString &peerName)
{
    if (selector) {
        selector(context, peerId, peerName);
        return;
    }
    showCallsUnavailable();
}
