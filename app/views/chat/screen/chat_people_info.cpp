/*
 * Builds the settings page for one peer and routes its taps. The constructor lays out all widgets,
 * then initState creates the ChatConversationSettings object that holds the mute and pin state and
 * binds the two switches to it. Changes from FriendVm and from that object both end in rebuild,
 * which reads the name and switch state again instead of keeping copies. Search, report and the
 * avatar open other pages as detached tasks. The two-way revoke runs here as a coroutine that may
 * outlive the page, so it checks a QPointer after waiting.
 */
#include "app/views/chat/screen/chat_people_info.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "app/api/api_chat.h"
#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/sp_util.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/message_help.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/search/search_chat_history.h"
#include "app/views/chat/widget/chat_conversation_settings.h"
#include "app/views/chat/widget/chat_info_rows.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {

constexpr int kPeopleInfoProfileHeight = 115;
constexpr int kPeopleInfoAvatarSize = 55;
// The profile page knows where it was opened from; 4 is a one-to-one chat.
constexpr int kPeopleInfoProfileSource = 4;
// fromRgba reads the top byte as alpha, so the leading FF makes both colours opaque.
const QColor kPeopleInfoNameColor = QColor::fromRgba(0xFF999999);
const QColor kPeopleInfoActive = QColor::fromRgba(0xFF0063FF);

void peopleInfoToast(const QString &text)
{
    // A notice only: without an overlay host (no app root yet) it has nowhere to show.
    IMToast::showDetached(text);
}

using PeopleInfoCard = chat_info_rows::Card;

} // namespace

// The parameter is moved into m_peerId first, so the body must use the member; peerId is no longer
// usable. Layout comes first, then the connections, then initState, which needs the finished
// widgets.
ChatPeopleInfo::ChatPeopleInfo(QString peerId, QWidget *parent) : QWidget(parent), m_peerId(std::move(peerId))
{
    setObjectName(QStringLiteral("ChatPeopleInfo"));
    // A plain child widget paints its palette's Window colour only with auto-fill on, so the
    // colour set below depends on this.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    setPalette(palette);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(S::current()->contact_info(), this);
    page->addWidget(m_navBar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("peopleInfoScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the viewport's size. On a tall window the body grows past its content,
    // and the stretch at the end of the column takes the surplus so the cards stay at the top.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 20);
    column->setSpacing(12);

    // The peer: avatar and name.
    auto *profile = new PeopleInfoCard(body);
    profile->setObjectName(QStringLiteral("peopleInfoProfile"));
    profile->setFixedHeight(kPeopleInfoProfileHeight);
    profile->column()->setContentsMargins(0, 0, 0, 0);
    // This stretch and the one after the name share the spare height equally, which centres the
    // group. Of the 115 px, the avatar takes 55 and the gap 6, leaving at most 54 for the name and
    // both stretches.
    profile->column()->addStretch(1);
    m_avatar =
        new HttpHeaderNetWorkImage(m_peerId, kPeopleInfoAvatarSize, kPeopleInfoAvatarSize, {}, profile);
    m_avatar->setObjectName(QStringLiteral("peopleInfoAvatar"));
    m_avatar->setFixedSize(kPeopleInfoAvatarSize, kPeopleInfoAvatarSize);
    m_avatar->setCursor(Qt::PointingHandCursor);
    // Routes the avatar's events through eventFilter, where a left-button release opens the
    // profile.
    m_avatar->installEventFilter(this);
    // The page opens the profile itself, so the avatar takes the clicks it lets through when it has no tap.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    profile->column()->addWidget(m_avatar, 0, Qt::AlignHCenter);
    profile->column()->addSpacing(6);
    m_name = new QLabel(profile);
    m_name->setObjectName(QStringLiteral("peopleInfoName"));
    // The name is text that people choose, so markup characters in it must show as typed.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    QFont nameFont = m_name->font();
    nameFont.setPixelSize(14);
    m_name->setFont(nameFont);
    QPalette namePalette = m_name->palette();
    namePalette.setColor(QPalette::WindowText, kPeopleInfoNameColor);
    m_name->setPalette(namePalette);
    profile->column()->addWidget(m_name);
    profile->column()->addStretch(1);
    column->addWidget(profile);

    m_searchRow = chat_info_rows::row(S::current()->contact_search_chat_history(),
                                      QStringLiteral("peopleInfoSearch"), body);
    column->addWidget(chat_info_rows::cardOf(m_searchRow, body));

    auto *switches = new PeopleInfoCard(body);
    m_muteSwitch = new ChatSettingSwitch(kPeopleInfoActive);
    m_muteSwitch->setObjectName(QStringLiteral("peopleInfoMute"));
    switches->column()->addWidget(chat_info_rows::switchRow(
        S::current()->contact_message_without_interruption(), m_muteSwitch, switches));
    switches->column()->addWidget(new chat_info_rows::Divider(switches));
    m_topSwitch = new ChatSettingSwitch(kPeopleInfoActive);
    m_topSwitch->setObjectName(QStringLiteral("peopleInfoTop"));
    switches->column()->addWidget(
        chat_info_rows::switchRow(S::current()->contact_top_chat(), m_topSwitch, switches));
    column->addWidget(switches);

    m_revokeRow = chat_info_rows::row(S::current()->chat_bidirectional_revoke_title(),
                                      QStringLiteral("peopleInfoRevoke"), body);
    column->addWidget(chat_info_rows::cardOf(m_revokeRow, body));
    m_clearRow = chat_info_rows::row(S::current()->contact_clear_chat_history(),
                                     QStringLiteral("peopleInfoClear"), body);
    column->addWidget(chat_info_rows::cardOf(m_clearRow, body));
    m_reportRow =
        chat_info_rows::row(S::current()->contact_report(), QStringLiteral("peopleInfoReport"), body);
    column->addWidget(chat_info_rows::cardOf(m_reportRow, body));
    column->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);

    connect(m_searchRow, &QPushButton::clicked, this, &ChatPeopleInfo::openSearch);
    connect(m_revokeRow, &QPushButton::clicked, this, &ChatPeopleInfo::onBidirectionalRevokeTap);
    connect(m_clearRow, &QPushButton::clicked, this, &ChatPeopleInfo::cleanMsg);
    connect(m_reportRow, &QPushButton::clicked, this, &ChatPeopleInfo::openReport);
    // rebuild dereferences m_settings, which is still null at this point; initState sets it before
    // its own friend lookup can cause a change.
    connect(&FriendVm::instance(), &FriendVm::changed, this, &ChatPeopleInfo::rebuild);

    initState();
}

ChatPeopleInfo::~ChatPeopleInfo() = default;

// Runs once, at the end of the constructor. The order matters: m_settings must exist before
// rebuild uses it, and its changed signal is connected before start so that no update from the
// start is missed.
void ChatPeopleInfo::initState()
{
    SessionEntity standIn;
    standIn.id = m_peerId;
    standIn.chatType = 0;
    m_settings = new ChatConversationSettings(m_peerId, std::move(standIn), this);
    m_settings->bind(m_muteSwitch, m_topSwitch);
    connect(m_settings, &ChatConversationSettings::changed, this, &ChatPeopleInfo::rebuild);
    // The result is dropped here; the revoke tap repeats the lookup and uses the answer to tell
    // whether the peer is a friend.
    FriendVm::instance().getFriendInfoByFakeUid(m_settings->conversation().idText());
    // Fills in the name and switches from what is known now, before start; later changes come back
    // through the signal.
    rebuild();
    m_settings->start();
}

// Returns a reference into m_settings, so it must not be kept beyond the page's life.
const SessionEntity &ChatPeopleInfo::conversation() const
{
    return m_settings->conversation();
}

bool ChatPeopleInfo::muted() const
{
    return m_settings->muted();
}

bool ChatPeopleInfo::muteRead() const
{
    return m_settings->muteRead();
}

// Gives an empty string when FriendVm has no name for the peer; the label is then blank and a
// report carries an empty name.
QString ChatPeopleInfo::displayName() const
{
    // The peer's own record: the friend cache's current friend is someone else when the peer is no friend.
    return FriendVm::instance().getFriendRemarkName(m_peerId).value_or(QString());
}

// Runs on every FriendVm change, whichever friend it concerns, because the connection does not
// filter by id. It only reads and shows state, so repeated calls do no harm.
void ChatPeopleInfo::rebuild()
{
    m_name->setText(displayName());
    m_settings->show();
}

void ChatPeopleInfo::openSearch()
{
    startDetached(RouterManager::navigateTo(this, new SearchChatHistory(m_peerId, 0, QString())),
                  "ChatPeopleInfo: search history");
}

void ChatPeopleInfo::openReport()
{
    // The name is read at the tap, so the report gets the current one.
    startDetached(RouterManager::navigateTo(this, new ReportSelectView(ReportSelectView::kUser, m_peerId,
                                                                       std::nullopt, displayName())),
                  "ChatPeopleInfo: report");
}

void ChatPeopleInfo::cleanMsg()
{
    m_settings->cleanMsg();
}

void ChatPeopleInfo::onBidirectionalRevokeTap()
{
    // The conversation's own id wins over the page's: with "u7" listed and "u9" in m_peerId, "u7"
    // is used; with an empty listed id, "u9" is. If both are empty, the tap does nothing.
    const QString listedId = m_settings->conversation().idText();
    const QString peer = listedId.isEmpty() ? m_peerId : listedId;
    if (peer.isEmpty())
        return;
    // Checked before the dialog, so a non-friend gets a notice and is never asked to confirm.
    if (!FriendVm::instance().getFriendInfoByFakeUid(peer)) {
        peopleInfoToast(S::current()->chat_bidirectional_revoke_not_friend());
        return;
    }
    // The answer may come after the page is gone, so the callback holds a guarded pointer. It
    // copies peer, so the id confirmed is the id checked above.
    QPointer<ChatPeopleInfo> self(this);
    chat_info_rows::showConfirm(this, S::current()->chat_bidirectional_revoke_title(),
                                S::current()->chat_bidirectional_revoke_content(), [self, peer] {
                                    if (self)
                                        startDetached(self->_delReCall(peer),
                                                      "ChatPeopleInfo: two-way revoke");
                                });
}

// The id is taken by value because the coroutine frame must own it across the wait; a reference
// could dangle once the caller returns.
QCoro::Task<void> ChatPeopleInfo::_delReCall(QString peerId)
{
    QPointer<ChatPeopleInfo> self(this);
    auto request = ApiChat::instance().clearMessage(peerId);
    const BaseResponse response = co_await std::move(request);
    // If the page was destroyed during the request, the flow ends here, before any toast or local
    // clearing.
    if (!self)
        co_return;
    // On failure the local history stays as it was and no revoke message is sent.
    if (!response.isSuccess()) {
        peopleInfoToast(S::current()->chat_bidirectional_revoke_fail());
        co_return;
    }
    // Starts only after the service has succeeded. It is detached, so the success toast below does
    // not wait for the local clearing to finish.
    startDetached(ChatVM::instance().clearHistoryMessage(peerId, 0), "ChatPeopleInfo: clear after revoke");
    MessageHelp::sendFriendRevoke(peerId);
    peopleInfoToast(S::current()->contact_group_operate_success());
}

bool ChatPeopleInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Qt sends the release to the widget that was pressed, even if the pointer has left it.
        // Positions are relative to the avatar, so a release at x = 60 on the 55 px wide image
        // falls outside and cancels the click.
        if (mouse->button() == Qt::LeftButton && m_avatar->rect().contains(mouse->position().toPoint())) {
            startDetached(FriendInfoRouter::goToFriendInfo(this, m_peerId, kPeopleInfoProfileSource),
                          "ChatPeopleInfo: profile");
            // Consumes the release, so the avatar does not handle it as well; other events go on
            // to the base class.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
