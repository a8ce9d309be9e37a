/*
 * Builds the viewer's live room in the constructor and then keeps it in step with the controller:
 * changed() runs refresh(), which reads the controller again and sets texts, visibility and the
 * video source. Taps travel the other way, as detached coroutines on the controller, as sheets
 * opened from here, or as signals that are left for outside code to answer. The controller is held
 * through a QPointer and tested before use, because the screen can outlive it. The main areas are
 * placed by hand in layOut() on each resize, and Qt layouts arrange only what is inside them.
 */
#include "app/views/live/view/live_room_screen.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QToolButton>

#include <exception>
#include <optional>

#include "app/components/http_header_net_work_image.h"
#include "app/components/video_view.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/utils.h"
#include "app/views/live/controller/live_controller.h"
#include "app/views/live/view/live_chat_view.h"
#include "app/views/live/view/live_gesture.h"
#include "app/views/live/view/live_sheets.h"
#include "app/views/shop/shop_address.h"
#include "app/views/voice_live/view/audience_dialogs.h"
#include "app/views/voice_live/view/live_chat_input_sheet.h"
#include "app/views/voice_live/view/live_chat_list.h"
#include "app/views/voice_live/view/live_picture.h"
#include "engine/services/media_room.h"
#include "l10n/s.h"

namespace live {

namespace live_room_screen {
namespace {

// The picture is requested at the button's own size and the icon size is set to match, since
// QToolButton would otherwise draw the icon at the style's default size.
QToolButton *control(const QString &objectName, const QString &picture, int side, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setFixedSize(side, side);
    button->setIconSize(QSize(side, side));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
    button->setIcon(QIcon(voice_live::livePicture(picture, QSize(side, side))));
    return button;
}

QLabel *whiteLabel(int px, QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setPixelSize(px);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    return label;
}

QString personId(const std::optional<QString> &id)
{
    return id.value_or(QString());
}

// The live room's moderation, awaited: a ban of `banType` (0 lifts it) or, without one, a kick. A failure is
// logged and told.
QCoro::Task<void> moderate(QPointer<LiveController> controller, QString userId,
                           std::optional<std::int64_t> banType)
{
    // The parameters are taken by value so that they live in the coroutine frame across the await.
    // Nothing is logged or told when the controller is already gone.
    if (!controller)
        co_return;
    try {
        // The test is for the presence of `banType`, not its value: 0 is present and reaches
        // banUser(userId, 0), which lifts the ban, while nullopt leads to kickUser().
        auto acting = banType ? controller->banUser(userId, *banType) : controller->kickUser(userId);
        co_await std::move(acting);
    } catch (const std::exception &e) {
        qDebug().noquote() << (banType ? QStringLiteral("禁言操作错误: ")
                                       : QStringLiteral("踢人操作错误: ")) +
                                  QString::fromUtf8(e.what());
        // Tested again because the controller may have been destroyed while the call was
        // suspended; the log line is written either way.
        if (controller)
            controller->showToast(S::current()->operate_failed());
    }
}

} // namespace
} // namespace live_room_screen

using namespace live_room_screen;

bool openLiveLineModeration(QWidget *context, LiveController *controller, const LiveChatEntity &line)
{
    if (!context || !controller || !controller->isAdmin())
        return false;
    const QString userId = personId(line.userId);
    // Without live info the host is an empty string. A line with no writer also gives an empty id,
    // so the two match below and the sheet stays closed.
    const QString host = controller->liveInfo() ? controller->liveInfo()->liveUserId : QString();
    const QString me = UserInfoVm::instance().currentUser().uid();
    if (userId == me || userId == host)
        return false;
    // The sheet's callbacks can run long after this function returns, so they hold the QPointer
    // and not the raw pointer; once the controller is gone, moderate() returns without acting. The
    // mute callback passes its type through, and the kick callback passes nullopt.
    const QPointer<LiveController> c(controller);
    voice_live::line_moderation::show(
        context, controller, userId,
        {QStringLiteral("liveLineModerationSheet"), QStringLiteral("liveModerationMute"),
         QStringLiteral("liveModerationKick"), QStringLiteral("liveKickConfirmDialog"),
         [c](QString id, std::int64_t type) { return moderate(c, std::move(id), type); },
         [c](QString id) { return moderate(c, std::move(id), std::nullopt); }});
    return true;
}

LiveRoomScreen::LiveRoomScreen(LiveController *controller, bool hasShop, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_hasShop(hasShop)
{
    setObjectName(QStringLiteral("liveRoomScreen"));
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("liveRoomContent"));
    const QPointer<LiveController> c(controller);
    // Only the third callback does anything: it passes on the number of likes that the gesture
    // reports. It can fire after the controller has gone, hence the test of `c`.
    m_gesture = new LiveGesture(
        m_content, [] {}, [] {},
        [c](std::int64_t n) {
            if (c)
                startDetached(c->liveRoomLike(n), "live.LiveController.liveRoomLike");
        },
        this);

    // Created before the top bar and the chat area, so it lies beneath both in the stacking order
    // of m_content. It ignores the mouse so that taps on the picture reach the widgets behind it,
    // and it stays hidden until refresh() finds a track to show.
    m_video = new VideoView(m_content);
    m_video->setObjectName(QStringLiteral("liveRoomVideo"));
    m_video->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_video->hide();

    // The top bar: back, the host's pill, and the audience count.
    m_top = new QWidget(m_content);
    auto *top = new QHBoxLayout(m_top);
    top->setContentsMargins(8, 8, 12, 8);
    top->setSpacing(8);
    m_back = control(QStringLiteral("liveRoomBack"), QStringLiteral("icon_live_back"), 28, m_top);
    top->addWidget(m_back);
    m_hostPill = new QWidget(m_top);
    m_hostPill->setObjectName(QStringLiteral("liveHostPill"));
    m_hostPill->setAttribute(Qt::WA_StyledBackground);
    // The id selector confines the background to the pill; a rule without a selector would also be
    // inherited by the labels and the button inside it.
    m_hostPill->setStyleSheet(QStringLiteral("#liveHostPill{background:rgba(0,0,0,80);border-radius:20px;}"));
    auto *pill = new QHBoxLayout(m_hostPill);
    pill->setContentsMargins(4, 4, 6, 4);
    pill->setSpacing(6);
    // An empty place of fixed size keeps the pill's layout steady while the avatar is replaced.
    // showHostAvatar() finds it by its object name, so the two strings must stay equal.
    auto *avatarSlot = new QWidget(m_hostPill);
    avatarSlot->setFixedSize(kAvatar, kAvatar);
    avatarSlot->setObjectName(QStringLiteral("liveHostAvatarSlot"));
    pill->addWidget(avatarSlot);
    auto *names = new QVBoxLayout;
    names->setSpacing(0);
    m_hostName = whiteLabel(13, m_hostPill);
    m_hostName->setObjectName(QStringLiteral("liveHostName"));
    m_likes = whiteLabel(10, m_hostPill);
    m_likes->setObjectName(QStringLiteral("liveLikeCount"));
    names->addWidget(m_hostName);
    names->addWidget(m_likes);
    pill->addLayout(names);
    m_follow = new QPushButton(S::current()->dynamics_follow(), m_hostPill);
    m_follow->setObjectName(QStringLiteral("liveFollow"));
    m_follow->setCursor(Qt::PointingHandCursor);
    m_follow->setFixedHeight(26);
    m_follow->setStyleSheet(QStringLiteral("QPushButton{background:#FF4D6A;color:white;border:none;border-"
                                           "radius:13px;padding:0 10px;font-size:12px;}"));
    pill->addWidget(m_follow);
    top->addWidget(m_hostPill);
    top->addStretch(1);
    m_audience = new QPushButton(m_top);
    m_audience->setObjectName(QStringLiteral("liveAudiencePill"));
    m_audience->setCursor(Qt::PointingHandCursor);
    m_audience->setFixedHeight(28);
    m_audience->setStyleSheet(QStringLiteral("QPushButton{background:rgba(0,0,0,80);color:white;border:none;"
                                             "border-radius:14px;padding:0 12px;font-size:12px;}"));
    top->addWidget(m_audience);

    // The chat area: the lines above the bar of the input pill and the controls.
    m_chatArea = new QWidget(m_content);
    auto *area = new QVBoxLayout(m_chatArea);
    area->setContentsMargins(10, 0, 10, 6);
    area->setSpacing(4);
    m_chat = new QListView(m_chatArea);
    m_chat->setObjectName(QStringLiteral("liveChatList"));
    m_chat->setFrameShape(QFrame::NoFrame);
    m_chat->setStyleSheet(QStringLiteral("QListView{background:transparent;}"));
    // The viewport paints a background of its own, which has to be off as well for the picture to
    // show through the chat.
    m_chat->viewport()->setAutoFillBackground(false);
    m_chat->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chat->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_chat->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_chat->setResizeMode(QListView::Adjust);
    m_chat->setSelectionMode(QAbstractItemView::NoSelection);
    m_chat->setFocusPolicy(Qt::NoFocus);
    m_model = new LiveChatModel(controller, m_chat);
    m_chat->setModel(m_model);
    m_chat->setItemDelegate(new LiveChatLineDelegate(m_chat));
    m_scroller = new voice_live::ChatScroller(m_chat);
    connect(m_chat, &QListView::clicked, this, [this](const QModelIndex &index) { tapLine(index.row()); });
    area->addWidget(m_chat, 1);

    auto *barWidget = new QWidget(m_chatArea);
    barWidget->setFixedHeight(kBarHeight);
    auto *bar = new QHBoxLayout(barWidget);
    bar->setContentsMargins(0, 2, 0, 2);
    bar->setSpacing(6);
    m_input = new QPushButton(barWidget);
    m_input->setObjectName(QStringLiteral("liveInputPill"));
    m_input->setFixedHeight(36);
    m_input->setStyleSheet(
        QStringLiteral("QPushButton{background:rgba(0,0,0,80);color:#DDDDDD;border:none;"
                       "border-radius:18px;text-align:left;padding:0 14px;font-size:13px;}"));
    bar->addWidget(m_input, 1);
    // Has the same stretch as the input pill. refresh() shows exactly one of the two, so the
    // controls keep to the right edge even when the viewer may not write.
    m_inputSpace = new QWidget(barWidget);
    bar->addWidget(m_inputSpace, 1);
    m_shop = control(QStringLiteral("liveShop"), QStringLiteral("icon_live_shop"), kControl, barWidget);
    m_gift = control(QStringLiteral("liveGift"), QStringLiteral("icon_live_gift"), kControl, barWidget);
    m_flip = control(QStringLiteral("liveFlipCamera"), QStringLiteral("icon_live_flip"), kControl, barWidget);
    m_settings =
        control(QStringLiteral("liveSettings"), QStringLiteral("icon_live_more"), kControl, barWidget);
    m_end = control(QStringLiteral("liveEnd"), QStringLiteral("icon_live_end"), kControl, barWidget);
    m_share = control(QStringLiteral("liveShare"), QStringLiteral("icon_live_share"), kControl, barWidget);
    // The order of this list is the order from left to right. Hidden controls take no room in the
    // layout, so the remaining ones close up.
    for (QToolButton *b : {m_shop, m_gift, m_flip, m_settings, m_end, m_share})
        bar->addWidget(b);
    // A viewer neither sends gifts from here nor runs the camera or the live.
    m_gift->hide();
    m_flip->hide();
    m_end->hide();
    // Decided once: refresh() does not touch this control, so a change of shop during the visit
    // would not show here.
    m_shop->setVisible(m_hasShop);
    area->addWidget(barWidget);

    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_controller)
            startDetached(m_controller->leaveRoom(), "live.LiveController.leaveRoom");
    });
    connect(m_follow, &QPushButton::clicked, this, [this] {
        if (m_controller)
            startDetached(m_controller->liveRoomAttention(), "live.LiveController.liveRoomAttention");
    });
    // The audience, gift and share controls only emit signals, which keeps their sheets out of
    // this class; attachRoomSheets() connects them.
    connect(m_audience, &QPushButton::clicked, this, &LiveRoomScreen::audienceRequested);
    connect(m_input, &QPushButton::clicked, this, &LiveRoomScreen::showBottomInput);
    connect(m_shop, &QToolButton::clicked, this, &LiveRoomScreen::openShop);
    connect(m_gift, &QToolButton::clicked, this, &LiveRoomScreen::giftRequested);
    connect(m_settings, &QToolButton::clicked, this, &LiveRoomScreen::openSettings);
    connect(m_share, &QToolButton::clicked, this, &LiveRoomScreen::shareRequested);
    if (controller) {
        connect(controller, &LiveController::changed, this, &LiveRoomScreen::refresh);
        connect(controller, &LiveController::scrollToBottom, this, [this] {
            // The model is synced first so that the scroll runs against the updated lines. A
            // hidden list is synced but not scrolled.
            m_model->sync();
            if (m_chat->isVisible())
                m_scroller->scrollToBottom();
        });
    }
    // Fills the widgets before the first changed() arrives, and gives them their empty values when
    // there is no controller.
    refresh();
}

// refresh() calls this on every change, so an unchanged identity returns early and does not build
// the image again. m_avatarShown covers the first call: an empty identity equals the initial
// m_avatarIdentity, and without the flag the slot would stay blank.
void LiveRoomScreen::showHostAvatar(const QString &identity)
{
    if (m_avatarShown && identity == m_avatarIdentity)
        return;
    m_avatarShown = true;
    m_avatarIdentity = identity;
    auto *slot = m_hostPill->findChild<QWidget *>(QStringLiteral("liveHostAvatarSlot"));
    delete m_avatar;
    auto *avatar = new HttpHeaderNetWorkImage(identity, kAvatar, kAvatar, {}, slot);
    avatar->setObjectName(QStringLiteral("liveHostAvatar"));
    avatar->setFixedSize(kAvatar, kAvatar);
    // Clips the square image widget to a circle 32 pixels across.
    avatar->setMask(QRegion(0, 0, kAvatar, kAvatar, QRegion::Ellipse));
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A child added to a parent that is already visible stays hidden until it is shown explicitly.
    avatar->show();
    m_avatar = avatar;
}

void LiveRoomScreen::refresh()
{
    LiveController *c = m_controller.data();
    // One branch is a temporary, so the whole expression yields a temporary; binding it to a const
    // reference keeps it alive until the end of the function.
    const std::optional<LiveHomeListDetailEntity> &info =
        c ? c->liveInfo() : std::optional<LiveHomeListDetailEntity>();
    showHostAvatar(c ? c->hostIdentity() : QString());
    m_hostName->setText(Utils::truncateText(c ? c->hostName() : QString(), 6));
    m_likes->setText(S::current()->live_like(info ? info->likeCount.value_or(0) : 0));
    // Only the value 2 shows the button; any other value, or no live info, hides it.
    m_follow->setVisible(info && info->isFollower == 2);
    m_audience->setText(S::current()->live_people(info ? info->liveUserCount.value_or(0) : 0));

    // An admin may write even while the bullet screen is closed. A ban does not hide the pill: it
    // changes the hint, and showBottomInput() then refuses the tap.
    const bool mayWrite = c && (c->bulletScreenOpen() || c->isAdmin());
    m_input->setVisible(mayWrite);
    m_inputSpace->setVisible(!mayWrite);
    m_input->setText(c && c->isBanned() ? S::current()->live_send_msg_hint_2() : S::current()->live_send_msg_hint_1());

    // The streamer's picture only while the room shows it and there is a track to show.
    const bool camera =
        c && c->liveSet() && c->liveSet()->securityCamera == 1 && c->videoTrack() && c->room();
    if (camera) {
        // The source is set only for a new track or when none is attached. If changed() fires
        // merely because the like count rose, the track id still matches and the running picture
        // is left alone.
        if (m_videoFor != *c->videoTrack() || !m_video->source()) {
            m_videoFor = *c->videoTrack();
            m_video->setSource(c->room()->remoteVideo(m_videoFor));
        }
        m_video->show();
    } else {
        // Forgetting the track along with the source lets the same track be attached afresh when
        // the camera comes back.
        m_videoFor.clear();
        m_video->setSource(nullptr);
        m_video->hide();
    }
    m_model->sync();
}

// m_sheet is a QPointer, so it turns null when the sheet is destroyed and the pill works again;
// until then further taps are ignored.
void LiveRoomScreen::showBottomInput()
{
    LiveController *c = m_controller.data();
    if (!c || c->isBanned() || m_sheet)
        return;
    m_sheet =
        new voice_live::LiveChatInputSheet(voice_live::bindChatInput(c, "live.LiveChatInputSheet.send"), this,
                                           false, voice_live::LiveChatInputSheet::Controls::barBelow);
}

voice_live::LiveChatInputSheet *LiveRoomScreen::inputSheet() const
{
    return m_sheet.data();
}

void LiveRoomScreen::openSettings()
{
    if (!m_controller)
        return;
    startDetached(Navigator::showBottomSheet(this, new DialogLiveSetView(m_controller.data())),
                  "live.settingsSheet");
}

void LiveRoomScreen::openShop()
{
    LiveController *c = m_controller.data();
    if (!c)
        return;
    // The link is built even without live info, with -1 as merId and an empty room number.
    const std::int64_t merId = c->liveInfo() ? c->liveInfo()->merId : -1;
    const QString link = shop_address::liveGoodsListAudience(
        merId, c->liveRoomCode(), c->liveInfo() ? c->liveInfo()->liveRoomNo.value_or(QString()) : QString());
    startDetached(
        Navigator::showBottomSheet(this, new DialogShopWebView(link, c->liveRoomCode(), c->liveRoomNo())),
        "live.shopSheet");
}

// Answers false both for a row without a line and for a line whose moderation is refused. The line
// is used only during this call and the pointer is not kept.
bool LiveRoomScreen::tapLine(int row)
{
    const LiveChatEntity *line = m_model->lineAt(row);
    if (!line)
        return false;
    return openLiveLineModeration(this, m_controller.data(), *line);
}

void LiveRoomScreen::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void LiveRoomScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}

// Each geometry is relative to the parent, so the order runs from the gesture inwards. The chat
// area hangs from the bottom edge: in a window 800 high it starts at 800 - 300 = 500, and in one
// 250 high at -50, which cuts off the oldest space at the top and keeps the bar visible.
void LiveRoomScreen::layOut()
{
    m_gesture->setGeometry(rect());
    m_content->setGeometry(m_gesture->rect());
    m_video->setGeometry(m_content->rect());
    m_top->setGeometry(0, 0, width(), m_top->sizeHint().height());
    m_chatArea->setGeometry(0, height() - kChatAreaHeight, width(), kChatAreaHeight);
}

} // namespace live
