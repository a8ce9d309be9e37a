#include "app/views/meeting/video_chat_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/views/meeting/video_chat_vm.h"
#include "l10n/s.h"

VideoChatView::VideoChatView(std::optional<CallEntity> call, bool isCaller, QWidget *parent)
    : QWidget(parent), m_isCaller(isCaller)
{
    setObjectName(QStringLiteral("videoChatView"));
    VideoChatVM &vm = VideoChatVM::instance();
    if (call) {
        // The screen marks the line busy itself (an incoming call has done so already) and starts its call.
        vm.setCallInProgress(true);
        m_call = call;
        vm.init(this, std::move(call), isCaller);
    } else {
        vm.init(this, std::nullopt, isCaller);
        m_call = vm.call();
        m_isCaller = vm.isCaller();
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_navBar = new FNavBar(peerName(), this);
    layout->addWidget(m_navBar);
    layout->addStretch(2);
    m_name = new QLabel(peerName(), this);
    m_name->setObjectName(QStringLiteral("videoChatPeerName"));
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setStyleSheet(QStringLiteral("font-size: 20px;"));
    layout->addWidget(m_name);
    layout->addSpacing(16);
    m_status = new QLabel(statusText(), this);
    m_status->setObjectName(QStringLiteral("videoChatStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_status->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_status);
    layout->addStretch(3);

    connect(&vm, &VideoChatVM::callDisposed, this, &VideoChatView::leaveAfterCallEnded);
}

VideoChatView::~VideoChatView()
{
    leave();
}

void VideoChatView::followNavigator(Navigator *navigator)
{
    if (!navigator)
        return;
    VideoChatVM::instance().attachRoute(this);
    connect(navigator, &Navigator::pageRemoved, this, [this](const QString &, QWidget *page) {
        if (page == this)
            leave();
    });
}

void VideoChatView::leave()
{
    if (m_ended)
        return;
    m_ended = true;
    VideoChatVM &vm = VideoChatVM::instance();
    if (vm.callRoute() == this)
        vm.detachRoute(this);
    else if (showsRunningCall())
        startDetached(vm.disposeVideo(), "VideoChatVM.disposeVideo");
}

QCoro::Task<void> VideoChatView::finishCall()
{
    if (m_finished || !showsRunningCall())
        return []() -> QCoro::Task<void> { co_return; }();
    m_finished = true;
    return VideoChatVM::instance().finishCall();
}

QString VideoChatView::peerName() const
{
    if (!m_call)
        return QString();
    return (m_isCaller ? m_call->toUserName : m_call->fromUserName).value_or(QString());
}

QString VideoChatView::statusText() const
{
    S *s = S::current();
    if (m_isCaller)
        return s->chat_video_wait();
    const bool voice = m_call && m_call->mode == 1;
    return voice ? s->chat_video_invite_voice() : s->chat_video_invite_video();
}

bool VideoChatView::showsRunningCall() const
{
    const VideoChatVM &vm = VideoChatVM::instance();
    if (!vm.callInProgress() || !m_call)
        return false;
    const std::optional<CallEntity> &running = vm.call();
    return running && running->chanId == m_call->chanId;
}

void VideoChatView::leaveAfterCallEnded()
{
    if (m_ended)
        return;
    m_ended = true;
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
