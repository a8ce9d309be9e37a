/*
 * Builds the widgets of a one-to-one call and redraws them from the VideoChatVM singleton, which
 * holds the call's state. The constructor hands the call to the view-model, builds the tree once
 * and connects to changed(); from then on refresh() pulls the whole state again at each signal,
 * and clicks travel back as detached coroutines. The screen keeps its own copy of the call, so it
 * can tell whether the running call is still the one it was opened for. Its two ways out, leave()
 * when the page goes first and leaveAfterCallEnded() when the call goes first, share m_ended, so
 * the first to run disarms the other.
 */
#include "app/views/meeting/video_chat_view.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/components/http_header_net_work_image.h"
#include "app/components/video_view.h"
#include "app/desktop/desktop_call_host.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/screen_wake_lock.h"
#include "app/views/meeting/video_chat_vm.h"
#include "l10n/s.h"

namespace video_chat_view {

// Compared with the call's mode in refresh(); a call with another mode is laid out without the
// video layers and the camera row.
constexpr std::int64_t kScreenVideoMode = 2;
constexpr int kCallAvatarSize = 86;
constexpr int kCallControlIcon = 60;
constexpr int kCallTopBarHeight = 56;
constexpr int kCallSmallViewWidth = 100;
constexpr int kCallSmallViewHeight = 200;
constexpr int kCallSmallViewMargin = 12;

// Each name is stored in its button's "control" property, the key that control() searches by and
// visibleControls() reports.
const char kControlMic[] = "mic";
const char kControlHangup[] = "hangup";
const char kControlAnswer[] = "answer";
const char kControlFlip[] = "flip";
const char kControlCamera[] = "camera";
const char kControlMinimize[] = "minimize";

// Takes the bare resource name: "icon_video_chat_small" becomes
// ":/assets/images/chat/icon_video_chat_small.svg".
QIcon callPicture(const char *name)
{
    return QIcon(QStringLiteral(":/assets/images/chat/%1.svg").arg(QLatin1String(name)));
}

QLabel *callLabel(QWidget *parent, const QString &objectName, int pixelSize)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    // Peer names land in these labels. With the default text format a name containing tags could
    // be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(
        QStringLiteral("color: white; font-size: %1px; background: transparent;").arg(pixelSize));
    return label;
}

// Hidden bars keep their room, so the centre block stays where it is when the bars come and go.
void keepRoomWhenHidden(QWidget *widget)
{
    QSizePolicy policy = widget->sizePolicy();
    // sizePolicy() hands out a copy, so the change counts once it is set back on the widget.
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

} // namespace video_chat_view

using namespace video_chat_view;

QString VideoChatView::wakeLockReason()
{
    return S::current()->contact_info_operate_add_video_tip();
}

// The order matters. The call reaches the view-model before build(), which reads the peer's id for
// the avatar, and the signals are connected after build(), so a changed() emitted inside init()
// cannot reach refresh() while the widgets are still null. The closing refresh() catches up on
// what was emitted before.
VideoChatView::VideoChatView(std::optional<CallEntity> call, bool isCaller, QWidget *parent)
    : QWidget(parent), m_wakeLock(std::make_unique<ScreenWakeLock>())
{
    setObjectName(QStringLiteral("videoChatView"));
    VideoChatVM &vm = VideoChatVM::instance();
    if (call) {
        // The screen marks the line busy itself (an incoming call has done so already) and starts its call.
        vm.setCallInProgress(true);
        vm.init(this, std::move(call), isCaller);
    } else {
        // Without a record init() takes over nothing but the context widget, so the role passed
        // here does not alter the running call.
        vm.init(this, std::nullopt, isCaller);
    }
    // Read back from the view-model because the argument has been moved from, and because a
    // reopened screen has no record of its own. The copy outlives the view-model's record, which
    // teardown clears.
    m_call = vm.call();
    build();
    if (m_call)
        m_wakeLock->enable(wakeLockReason());
    connect(&vm, &VideoChatVM::changed, this, &VideoChatView::refresh);
    connect(&vm, &VideoChatVM::callDisposed, this, &VideoChatView::leaveAfterCallEnded);
    refresh();
}

VideoChatView::~VideoChatView()
{
    // Ends the call of a screen that was deleted without a navigator reporting its removal. If
    // leave() has run before, m_ended turns this into a no-op.
    leave();
}

// Creates each widget once; refresh() later shows, hides and fills them. Siblings stack in order
// of creation, so the video layer lies under the chrome and the small view on top of both.
void VideoChatView::build()
{
    S *s = S::current();
    m_videoLayer = new QWidget(this);
    m_videoLayer->setObjectName(QStringLiteral("videoChatVideoLayer"));
    m_fullView = new VideoView(m_videoLayer);
    m_fullView->setObjectName(QStringLiteral("videoChatFullView"));

    m_chrome = new QWidget(this);
    auto *column = new QVBoxLayout(m_chrome);
    column->setContentsMargins(0, 0, 0, 40);
    column->setSpacing(0);

    m_topBar = new QWidget(m_chrome);
    m_topBar->setObjectName(QStringLiteral("videoChatTopBar"));
    m_topBar->setFixedHeight(kCallTopBarHeight);
    keepRoomWhenHidden(m_topBar);
    auto *top = new QGridLayout(m_topBar);
    top->setContentsMargins(16, 0, 16, 0);
    auto *minimize = new QToolButton(m_topBar);
    minimize->setObjectName(QStringLiteral("videoChatMinimize"));
    // This button bypasses addControl(), so it sets its own key and joins the list itself. Being
    // added first puts it at the head of visibleControls().
    minimize->setProperty("control", QString::fromLatin1(kControlMinimize));
    minimize->setIcon(callPicture("icon_video_chat_small"));
    minimize->setIconSize(QSize(28, 28));
    minimize->setAutoRaise(true);
    minimize->setCursor(Qt::PointingHandCursor);
    minimize->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    connect(minimize, &QToolButton::clicked, this, &VideoChatView::minimizeScreen);
    m_controls << minimize;
    m_clock = callLabel(m_topBar, QStringLiteral("videoChatClock"), 17);
    // Clock and button share one grid cell, which keeps the clock centred on the whole bar instead
    // of on the space left beside the button.
    top->addWidget(m_clock, 0, 0, Qt::AlignCenter);
    top->addWidget(minimize, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    column->addWidget(m_topBar);

    m_reconnect = callLabel(m_chrome, QStringLiteral("videoChatReconnect"), 14);
    m_reconnect->setText(S::current()->call_reconnecting());
    keepRoomWhenHidden(m_reconnect);
    column->addWidget(m_reconnect);
    // The stretches of 2 here and 3 below the centre block split the spare height: of 500 free
    // pixels 200 go above and 300 below, so the block sits a little above the middle.
    column->addStretch(2);

    m_centre = new QWidget(m_chrome);
    m_centre->setObjectName(QStringLiteral("videoChatCentre"));
    keepRoomWhenHidden(m_centre);
    auto *centre = new QVBoxLayout(m_centre);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->setSpacing(14);
    // Read once while building, so the view-model must know the call by now. An empty id leaves
    // the avatar out and the name stands alone.
    const QString peer = VideoChatVM::instance().peerId();
    if (!peer.isEmpty()) {
        auto *avatar = new HttpHeaderNetWorkImage(peer, kCallAvatarSize, kCallAvatarSize, {}, m_centre);
        avatar->setObjectName(QStringLiteral("videoChatAvatar"));
        avatar->setFixedSize(kCallAvatarSize, kCallAvatarSize);
        centre->addWidget(avatar, 0, Qt::AlignHCenter);
    }
    m_name = callLabel(m_centre, QStringLiteral("videoChatPeerName"), 20);
    centre->addWidget(m_name);
    column->addWidget(m_centre);
    column->addStretch(3);

    m_bottomBar = new QWidget(m_chrome);
    m_bottomBar->setObjectName(QStringLiteral("videoChatBottomBar"));
    keepRoomWhenHidden(m_bottomBar);
    auto *bottom = new QVBoxLayout(m_bottomBar);
    bottom->setContentsMargins(24, 0, 24, 0);
    bottom->setSpacing(24);
    m_status = callLabel(m_bottomBar, QStringLiteral("videoChatStatus"), 15);
    keepRoomWhenHidden(m_status);
    bottom->addWidget(m_status);
    // Unlike the bars this row gives its room back when hidden, so a voice call shows no gap above
    // the microphone row.
    m_videoRow = new QWidget(m_bottomBar);
    auto *videoRow = new QHBoxLayout(m_videoRow);
    videoRow->setContentsMargins(0, 0, 0, 0);
    QToolButton *flip = addControl(QString::fromLatin1(kControlFlip), m_videoRow);
    flip->setIcon(callPicture("chat_video_camera_flip"));
    flip->setText(s->chat_video_camera_flip());
    addControl(QString::fromLatin1(kControlCamera), m_videoRow);
    bottom->addWidget(m_videoRow);
    auto *controlRow = new QWidget(m_bottomBar);
    // The layout installs itself on the row, where addControl() finds it through row->layout().
    new QHBoxLayout(controlRow);
    controlRow->layout()->setContentsMargins(0, 0, 0, 0);
    // One row for both forms: microphone and hang-up, or hang-up and answer.
    addControl(QString::fromLatin1(kControlMic), controlRow);
    addControl(QString::fromLatin1(kControlHangup), controlRow)
        ->setIcon(callPicture("icon_video_chat_hangup"));
    QToolButton *answer = addControl(QString::fromLatin1(kControlAnswer), controlRow);
    answer->setIcon(callPicture("icon_video_chat_answer"));
    answer->setText(s->chat_video_answer());
    bottom->addWidget(controlRow);
    column->addWidget(m_bottomBar);

    // A child of the screen and not of the video layer, so it can lie above the chrome and receive
    // clicks; refresh() therefore has to hide it separately.
    m_smallView = new VideoView(this);
    m_smallView->setObjectName(QStringLiteral("videoChatSmallView"));
    m_smallView->setCursor(Qt::PointingHandCursor);
    m_smallView->installEventFilter(this);

    // The lambdas may hold this reference: instance() allocates the view-model once for the whole
    // process, so it outlives the screen.
    VideoChatVM &vm = VideoChatVM::instance();
    connect(control(QString::fromLatin1(kControlMic)), &QToolButton::clicked, this,
            [&vm] { startDetached(vm.setOpenAudio(), "VideoChatVM.setOpenAudio"); });
    connect(control(QString::fromLatin1(kControlCamera)), &QToolButton::clicked, this,
            [&vm] { startDetached(vm.setOpenCamera(), "VideoChatVM.setOpenCamera"); });
    connect(control(QString::fromLatin1(kControlFlip)), &QToolButton::clicked, this,
            [&vm] { startDetached(vm.setSwitchCamera(), "VideoChatVM.setSwitchCamera"); });
    connect(control(QString::fromLatin1(kControlAnswer)), &QToolButton::clicked, this,
            [&vm] { startDetached(vm.answerCall(), "VideoChatVM.answerCall"); });
    // Hang-up goes through the screen's own finishCall(), whose m_finished flag absorbs a second
    // press, and not straight to the view-model.
    connect(control(QString::fromLatin1(kControlHangup)), &QToolButton::clicked, this,
            [this] { startDetached(finishCall(), "VideoChatView.finishCall"); });
    // Gives the layers a geometry at once instead of waiting for the first resize event.
    placeLayers();
}

// The row must already have a layout. The order of calls fixes both the place in the row and the
// place in visibleControls().
QToolButton *VideoChatView::addControl(const QString &name, QWidget *row)
{
    auto *button = new QToolButton(row);
    button->setObjectName(QStringLiteral("videoChatControl_") + name);
    button->setProperty("control", name);
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(kCallControlIcon, kCallControlIcon));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { color: white; font-size: 13px; border: none; "
                                         "background: transparent; } "
                                         "QToolButton:disabled { color: rgba(255, 255, 255, 110); }"));
    row->layout()->addWidget(button);
    m_controls << button;
    return button;
}

// Returns null for an unknown name. refresh() and build() use the result unchecked, so each name
// they ask for has to be created in build() first.
QToolButton *VideoChatView::control(const QString &name) const
{
    for (QToolButton *button : m_controls) {
        if (button->property("control").toString() == name)
            return button;
    }
    return nullptr;
}

// Takes over the screen. With neither a call host nor a root navigator it is deleted here and its
// destructor ends the call, so a caller must not rely on the pointer afterwards.
void VideoChatView::showInCallHost(VideoChatView *screen)
{
    if (DesktopCallHost::present(screen)) {
        screen->followNavigator(DesktopCallHost::registered()->navigator());
    } else if (Navigator *root = Navigator::root()) {
        root->pushPage(screen);
        screen->followNavigator(root);
    } else {
        delete screen;
    }
}

void VideoChatView::followNavigator(Navigator *navigator)
{
    // With no navigator to follow, the destructor remains as the way the call ends with the page.
    if (!navigator)
        return;
    // As the call's route this page is taken off the stack by the view-model's teardown, and
    // leave() goes through detachRoute().
    VideoChatVM::instance().attachRoute(this);
    Navigator::setUserPopAllowed(this, false);
    connect(navigator, &Navigator::pageRemoved, this, [this](const QString &, QWidget *page) {
        if (page == this)
            leave();
    });
    // A refused back action arrives here and becomes a hang-up; the page itself goes once the
    // teardown removes it.
    connect(navigator, &Navigator::userPopRefused, this, [this](QWidget *page) {
        if (page == this)
            startDetached(finishCall(), "VideoChatView.finishCall");
    });
}

void VideoChatView::leave()
{
    if (m_ended)
        return;
    // Set before calling out, so a page removal or deletion that follows from the steps below
    // stops at the check above.
    m_ended = true;
    m_wakeLock->disable();
    // An attached page leaves the decision to detachRoute(), which spares a minimised call. Any
    // other screen ends the call itself, provided it is still its own: if a call with another
    // chanId runs by now, that one is left alone.
    VideoChatVM &vm = VideoChatVM::instance();
    if (vm.callRoute() == this)
        vm.detachRoute(this);
    else if (showsRunningCall() && !vm.minimized())
        startDetached(vm.disposeVideo(), "VideoChatVM.disposeVideo");
}

// Not a coroutine itself: the checks run before a task is handed out, and the work belongs to the
// view-model, so it goes on if the screen is deleted meanwhile. A refused request yields a task
// that completes at once.
QCoro::Task<void> VideoChatView::finishCall()
{
    if (m_finished || !showsRunningCall())
        return []() -> QCoro::Task<void> { co_return; }();
    m_finished = true;
    return VideoChatVM::instance().finishCall();
}

void VideoChatView::minimizeScreen()
{
    VideoChatVM &vm = VideoChatVM::instance();
    // minimize() may decline, for instance with no window to float over, so the result is read
    // back. The flag has to be set before the page is removed, because the removal runs leave(),
    // which would otherwise end the call.
    vm.minimize();
    if (!vm.minimized())
        return;
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

QString VideoChatView::peerName() const
{
    const VideoChatVM &vm = VideoChatVM::instance();
    const std::optional<CallEntity> &call = vm.call();
    if (!call)
        return QString();
    return (vm.isCaller() ? call->toUserName : call->fromUserName).value_or(QString());
}

// Being busy outranks the role: a caller still joining reads "connecting" and then "waiting". For
// a callee mode 1 gives the voice invitation and any other mode the video one.
QString VideoChatView::statusText() const
{
    const VideoChatVM &vm = VideoChatVM::instance();
    S *s = S::current();
    if (vm.busy())
        return s->call_connecting();
    if (vm.isCaller())
        return s->chat_video_wait();
    const bool voice = vm.call() && vm.call()->mode == 1;
    return voice ? s->chat_video_invite_voice() : s->chat_video_invite_video();
}

// Runs at each changed(), which includes every tick of the call clock, so it may read the
// view-model but must not change it.
void VideoChatView::refresh()
{
    const VideoChatVM &vm = VideoChatVM::instance();
    // The chanId comparison inside showsRunningCall() blanks a screen left over from an earlier
    // call instead of letting it display the next one.
    const bool hasCall = vm.call().has_value() && showsRunningCall();
    m_chrome->setVisible(hasCall);
    const bool video = hasCall && vm.call()->mode == kScreenVideoMode;
    const bool connected = vm.connected();
    m_videoLayer->setVisible(video);
    m_smallView->setVisible(video && connected);
    if (!hasCall)
        return;
    // Lets the display sleep while the call floats; the screen that restore() opens takes a lock
    // of its own.
    if (vm.minimized())
        m_wakeLock->disable();

    S *s = S::current();
    const bool controls = vm.controlsVisible();
    m_topBar->setVisible(controls);
    m_clock->setVisible(connected);
    m_clock->setText(connected ? VideoChatVM::formatDuration(vm.duration()) : QString());
    m_reconnect->setVisible(vm.reconnecting());
    // Once a video call is connected the picture takes the place of avatar and name; a voice call
    // keeps them.
    m_centre->setVisible(!(video && connected));
    m_name->setText(peerName());

    m_bottomBar->setVisible(controls);
    m_status->setVisible(!connected);
    m_status->setText(statusText());
    m_videoRow->setVisible(video);
    QToolButton *camera = control(QString::fromLatin1(kControlCamera));
    camera->setIcon(callPicture(vm.cameraOn() ? "chat_video_camera_open" : "chat_video_camera_close"));
    camera->setText(vm.cameraOn() ? s->chat_video_camera_open() : s->chat_video_camera_close());
    // A callee who has not answered sees hang-up and answer; in the other cases the row holds
    // microphone and hang-up. The hang-up button reads "cancel" for a caller who is still waiting.
    const bool ringingCallee = !vm.isCaller() && !connected;
    QToolButton *mic = control(QString::fromLatin1(kControlMic));
    mic->setVisible(!ringingCallee);
    mic->setIcon(callPicture(vm.micOn() ? "icon_video_chat_mic_open" : "icon_video_chat_mic_close"));
    mic->setText(vm.micOn() ? s->chat_video_mic_open() : s->chat_video_mic_close());
    control(QString::fromLatin1(kControlAnswer))->setVisible(ringingCallee);
    control(QString::fromLatin1(kControlHangup))
        ->setText(connected || !vm.isCaller() ? s->chat_video_hangup() : s->cancel());
    // Hang-up and minimise stay usable while a join is pending, so the user can get out of it; the
    // rest are disabled for that time.
    for (QToolButton *button : m_controls) {
        const QString name = button->property("control").toString();
        if (name != QLatin1String(kControlHangup) && name != QLatin1String(kControlMinimize))
            button->setEnabled(!vm.busy());
    }

    // A camera that is off gives a null source. While ringing, the main view holds the own picture
    // and the small one nothing; after connecting, the peer fills the screen and the own picture
    // moves to the small view until the user swaps them.
    const auto own = vm.cameraOn() ? vm.localVideoTrack() : nullptr;
    const auto peer = vm.peerCameraOn() ? vm.remoteVideoTrack() : nullptr;
    m_fullView->setSource(vm.localInMainView() ? own : peer);
    m_smallView->setSource(connected ? (vm.localInMainView() ? peer : own) : nullptr);
}

QList<VideoChatView::Control> VideoChatView::visibleControls() const
{
    QList<Control> out;
    for (QToolButton *button : m_controls) {
        // isVisibleTo() asks about hiding below this screen, so the answer also holds while the
        // screen itself is not shown. Buttons in a hidden row drop out as well.
        if (button->isVisibleTo(this))
            out.append({button->property("control").toString(), button->text(), button->isEnabled()});
    }
    return out;
}

QStringList VideoChatView::visibleTexts() const
{
    QStringList out;
    for (QLabel *label : {m_clock, m_reconnect, m_name, m_status}) {
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            out << label->text();
    }
    return out;
}

bool VideoChatView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_smallView) {
        // Swallowing the press keeps it from travelling on to the screen, where it would count as
        // the start of a click on the background.
        if (event->type() == QEvent::MouseButtonPress)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            VideoChatVM::instance().swapVideoViews();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void VideoChatView::mousePressEvent(QMouseEvent *event)
{
    // Remembers that a left press began here; a press with another button clears it again.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void VideoChatView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs both halves, a left press that began on the screen and a left release still
    // inside it, so dragging off the edge cancels it.
    const bool click =
        m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    // Only a video call hides its bars: the video is what the user wants to see.
    if (click && m_videoLayer->isVisible())
        VideoChatVM::instance().toggleControls();
}

void VideoChatView::paintEvent(QPaintEvent *)
{
    // This gradient is what a voice call shows behind its controls, since its video layer is
    // hidden.
    QPainter p(this);
    QLinearGradient background(0, 0, 0, height());
    background.setColorAt(0, QColor(0x3A, 0x3F, 0x4A));
    background.setColorAt(1, QColor(0x1C, 0x1E, 0x24));
    p.fillRect(rect(), background);
}

void VideoChatView::resizeEvent(QResizeEvent *)
{
    placeLayers();
}

// The layers overlap, so they are placed by hand. On a screen 400 wide the small view starts at x
// = 400 - 100 - 12 = 288 and y = 56 + 12 = 68, just below the top bar.
void VideoChatView::placeLayers()
{
    m_videoLayer->setGeometry(rect());
    m_fullView->setGeometry(m_videoLayer->rect());
    m_chrome->setGeometry(rect());
    m_smallView->setGeometry(width() - kCallSmallViewWidth - kCallSmallViewMargin,
                             kCallTopBarHeight + kCallSmallViewMargin, kCallSmallViewWidth,
                             kCallSmallViewHeight);
    m_smallView->raise();
}

// Calls are told apart by chanId. The result turns false when teardown clears the record, even
// though this screen still has its copy.
bool VideoChatView::showsRunningCall() const
{
    const VideoChatVM &vm = VideoChatVM::instance();
    if (!vm.callInProgress() || !m_call)
        return false;
    const std::optional<CallEntity> &running = vm.call();
    return running && running->chanId == m_call->chanId;
}

// Teardown removes an attached page itself; this takes away a screen that was not attached.
// Setting m_ended first keeps the removal from running leave() to effect.
void VideoChatView::leaveAfterCallEnded()
{
    if (m_ended)
        return;
    m_ended = true;
    m_wakeLock->disable();
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}
