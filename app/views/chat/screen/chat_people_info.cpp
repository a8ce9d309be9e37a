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
#include "app/views/chat/widget/chat_confirm_dialog.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {

constexpr int kPeopleInfoCardRadius = 10;
constexpr int kPeopleInfoProfileHeight = 115;
constexpr int kPeopleInfoAvatarSize = 55;
constexpr int kPeopleInfoRowHeight = 52;
// The profile page knows where it was opened from; 4 is a one-to-one chat.
constexpr int kPeopleInfoProfileSource = 4;
const QColor kPeopleInfoNameColor = QColor::fromRgba(0xFF999999);
const QColor kPeopleInfoActive = QColor::fromRgba(0xFF0063FF);

void peopleInfoToast(const QString &text)
{
    // A notice only: without an overlay host (no app root yet) it has nowhere to show.
    IMToast::showDetached(text);
}

// A rounded card in the theme's card colour holding a column of rows.
class PeopleInfoCard : public QWidget {
public:
    explicit PeopleInfoCard(QWidget *parent) : QWidget(parent)
    {
        m_column = new QVBoxLayout(this);
        m_column->setContentsMargins(0, 0, 0, 0);
        m_column->setSpacing(0);
    }
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kPeopleInfoCardRadius, kPeopleInfoCardRadius);
        painter.fillPath(path, ThemeManager::currentCardColor());
    }

private:
    QVBoxLayout *m_column = nullptr;
};

// The thin line between two switches of one card.
class PeopleInfoDivider : public QWidget {
public:
    explicit PeopleInfoDivider(QWidget *parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QColor line = ThemeManager::currentOrFallbackTheme().divider;
        line.setAlphaF(0.5);
        painter.fillRect(rect().adjusted(16, 0, -16, 0), line);
    }
};

QLabel *peopleInfoText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = label->font();
    font.setPixelSize(16);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ThemeManager::currentTextColor());
    label->setPalette(palette);
    return label;
}

// A whole-width row of a card: its text and a forward arrow; the row is one button.
QPushButton *peopleInfoRow(const QString &text, const QString &name, QWidget *parent)
{
    auto *row = new QPushButton(parent);
    row->setObjectName(name);
    row->setAccessibleName(text);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setFixedHeight(kPeopleInfoRowHeight);
    row->setAutoDefault(false);
    row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"
                                      "QPushButton:pressed{background:rgba(0,0,0,0.05);}"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 14, 0);
    layout->addWidget(peopleInfoText(text, row));
    layout->addStretch(1);
    auto *arrow = new QLabel(QStringLiteral("›"), row);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = arrow->font();
    font.setPixelSize(22);
    arrow->setFont(font);
    arrow->setStyleSheet(QStringLiteral("color:#B2B2B2;"));
    layout->addWidget(arrow);
    return row;
}

QWidget *peopleInfoSwitchRow(const QString &text, ChatSettingSwitch *toggle, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setFixedHeight(kPeopleInfoRowHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 0, 14, 0);
    layout->addWidget(peopleInfoText(text, row));
    layout->addStretch(1);
    toggle->setParent(row);
    toggle->setAccessibleName(text);
    layout->addWidget(toggle);
    return row;
}

PeopleInfoCard *peopleInfoCardOf(QWidget *row, QWidget *parent)
{
    auto *card = new PeopleInfoCard(parent);
    row->setParent(card);
    card->column()->addWidget(row);
    return card;
}

} // namespace

ChatPeopleInfo::ChatPeopleInfo(QString peerId, QWidget *parent) : QWidget(parent), m_peerId(std::move(peerId))
{
    setObjectName(QStringLiteral("ChatPeopleInfo"));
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
    profile->column()->addStretch(1);
    m_avatar =
        new HttpHeaderNetWorkImage(m_peerId, kPeopleInfoAvatarSize, kPeopleInfoAvatarSize, {}, profile);
    m_avatar->setObjectName(QStringLiteral("peopleInfoAvatar"));
    m_avatar->setFixedSize(kPeopleInfoAvatarSize, kPeopleInfoAvatarSize);
    m_avatar->setCursor(Qt::PointingHandCursor);
    m_avatar->installEventFilter(this);
    // The page opens the profile itself, so the avatar takes the clicks it lets through when it has no tap.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    profile->column()->addWidget(m_avatar, 0, Qt::AlignHCenter);
    profile->column()->addSpacing(6);
    m_name = new QLabel(profile);
    m_name->setObjectName(QStringLiteral("peopleInfoName"));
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

    m_searchRow =
        peopleInfoRow(S::current()->contact_search_chat_history(), QStringLiteral("peopleInfoSearch"), body);
    column->addWidget(peopleInfoCardOf(m_searchRow, body));

    auto *switches = new PeopleInfoCard(body);
    m_muteSwitch = new ChatSettingSwitch(kPeopleInfoActive);
    m_muteSwitch->setObjectName(QStringLiteral("peopleInfoMute"));
    switches->column()->addWidget(
        peopleInfoSwitchRow(S::current()->contact_message_without_interruption(), m_muteSwitch, switches));
    switches->column()->addWidget(new PeopleInfoDivider(switches));
    m_topSwitch = new ChatSettingSwitch(kPeopleInfoActive);
    m_topSwitch->setObjectName(QStringLiteral("peopleInfoTop"));
    switches->column()->addWidget(
        peopleInfoSwitchRow(S::current()->contact_top_chat(), m_topSwitch, switches));
    column->addWidget(switches);

    m_revokeRow = peopleInfoRow(S::current()->chat_bidirectional_revoke_title(),
                                QStringLiteral("peopleInfoRevoke"), body);
    column->addWidget(peopleInfoCardOf(m_revokeRow, body));
    m_clearRow =
        peopleInfoRow(S::current()->contact_clear_chat_history(), QStringLiteral("peopleInfoClear"), body);
    column->addWidget(peopleInfoCardOf(m_clearRow, body));
    m_reportRow = peopleInfoRow(S::current()->contact_report(), QStringLiteral("peopleInfoReport"), body);
    column->addWidget(peopleInfoCardOf(m_reportRow, body));
    column->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);

    connect(m_searchRow, &QPushButton::clicked, this, &ChatPeopleInfo::openSearch);
    connect(m_revokeRow, &QPushButton::clicked, this, &ChatPeopleInfo::onBidirectionalRevokeTap);
    connect(m_clearRow, &QPushButton::clicked, this, &ChatPeopleInfo::cleanMsg);
    connect(m_reportRow, &QPushButton::clicked, this, &ChatPeopleInfo::openReport);
    connect(m_muteSwitch, &QAbstractButton::clicked, this, &ChatPeopleInfo::onMuteClicked);
    connect(m_topSwitch, &QAbstractButton::clicked, this, &ChatPeopleInfo::onTopClicked);
    connect(&FriendVm::instance(), &FriendVm::changed, this, &ChatPeopleInfo::rebuild);
    connect(&SessionVm::instance(), &SessionVm::changed, this, &ChatPeopleInfo::followSessionVm);

    initState();
}

ChatPeopleInfo::~ChatPeopleInfo() = default;

void ChatPeopleInfo::initState()
{
    if (std::optional<SessionEntity> listed = SessionVm::instance().getSessionByToUid(m_peerId)) {
        m_conversation = std::move(*listed);
    } else {
        m_conversation = SessionEntity();
        m_conversation.id = m_peerId;
    }
    FriendVm::instance().getFriendInfoByFakeUid(m_conversation.idText());
    rebuild();
    startDetached(initInfo(), "ChatPeopleInfo.initInfo");
}

QCoro::Task<void> ChatPeopleInfo::initInfo()
{
    // The mute switch stays off and disabled until this first read is in.
    return rereadMuted();
}

void ChatPeopleInfo::followSessionVm()
{
    std::optional<SessionEntity> listed = SessionVm::instance().getSessionByToUid(m_peerId);
    if (!listed)
        return; // nothing listed to follow; the page keeps what it set
    m_conversation = std::move(*listed);
    if (m_muteRead) {
        m_muted = m_conversation.isMuted();
        ++m_muteReads; // a preference read still under way is older than this
    }
    rebuild();
}

QCoro::Task<void> ChatPeopleInfo::rereadMuted()
{
    QPointer<ChatPeopleInfo> self(this);
    const quint64 read = ++m_muteReads;
    const QString peer = m_peerId;
    auto reading = SpUtil::getMessageNotify(peer);
    const bool muted = co_await std::move(reading);
    if (!self || read != self->m_muteReads)
        co_return;
    m_muted = muted;
    m_muteRead = true;
    rebuild();
}

QString ChatPeopleInfo::displayName() const
{
    // The peer's own record: the friend cache's current friend is someone else when the peer is no friend.
    return FriendVm::instance().getFriendRemarkName(m_peerId).value_or(QString());
}

void ChatPeopleInfo::rebuild()
{
    m_name->setText(displayName());
    m_muteSwitch->setEnabled(m_muteRead);
    m_muteSwitch->setChecked(m_muted);
    m_topSwitch->setChecked(m_conversation.isPinned());
}

void ChatPeopleInfo::onMuteClicked(bool on)
{
    if (!m_muteRead) {
        rebuild();
        return;
    }
    m_muted = on;
    ++m_muteReads;
    rebuild();
    // The preference is what SessionVm leaves behind: the new value, or the old one put back after a
    // refusal. Read once the change is through, it tells the switch where to stand.
    startDetached(
        [](QPointer<ChatPeopleInfo> page, QString peer, bool muted) -> QCoro::Task<void> {
            auto changing = SessionVm::instance().setMessageNotify(peer, muted);
            co_await std::move(changing);
            if (!page)
                co_return;
            auto rereading = page->rereadMuted();
            co_await std::move(rereading);
        }(QPointer<ChatPeopleInfo>(this), m_peerId, on),
        "ChatPeopleInfo: message notify");
}

void ChatPeopleInfo::onTopClicked(bool on)
{
    m_conversation.topping = on ? QStringLiteral("1") : QStringLiteral("0");
    rebuild();
    startDetached(SessionVm::instance().topSession(m_conversation), "ChatPeopleInfo: top session");
}

void ChatPeopleInfo::openSearch()
{
    startDetached(RouterManager::navigateTo(this, new SearchChatHistory(m_peerId, 0, QString())),
                  "ChatPeopleInfo: search history");
}

void ChatPeopleInfo::openReport()
{
    startDetached(RouterManager::navigateTo(this, new ReportSelectView(ReportSelectView::kUser, m_peerId,
                                                                       std::nullopt, displayName())),
                  "ChatPeopleInfo: report");
}

void ChatPeopleInfo::showConfirm(const QString &title, const QString &content,
                                 std::function<void()> onConfirm)
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    auto *dialog = new ChatConfirmDialog(title, content, std::move(onConfirm));
    startDetached(Navigator::showDialog(this, dialog, options), "ChatPeopleInfo: confirm");
}

void ChatPeopleInfo::cleanMsg()
{
    QPointer<ChatPeopleInfo> self(this);
    showConfirm(QString(), S::current()->contact_clear_chat_history_tip(), [self] {
        if (!self)
            return;
        startDetached(ChatVM::instance().clearHistoryMessage(self->m_peerId),
                      "ChatPeopleInfo: clear history");
    });
}

void ChatPeopleInfo::onBidirectionalRevokeTap()
{
    const QString listedId = m_conversation.idText();
    const QString peer = listedId.isEmpty() ? m_peerId : listedId;
    if (peer.isEmpty())
        return;
    if (!FriendVm::instance().getFriendInfoByFakeUid(peer)) {
        peopleInfoToast(S::current()->chat_bidirectional_revoke_not_friend());
        return;
    }
    QPointer<ChatPeopleInfo> self(this);
    showConfirm(S::current()->chat_bidirectional_revoke_title(),
                S::current()->chat_bidirectional_revoke_content(), [self, peer] {
                    if (self)
                        startDetached(self->_delReCall(peer), "ChatPeopleInfo: two-way revoke");
                });
}

QCoro::Task<void> ChatPeopleInfo::_delReCall(QString peerId)
{
    QPointer<ChatPeopleInfo> self(this);
    auto request = ApiChat::instance().clearMessage(peerId);
    const BaseResponse response = co_await std::move(request);
    if (!self)
        co_return;
    if (!response.isSuccess()) {
        peopleInfoToast(S::current()->chat_bidirectional_revoke_fail());
        co_return;
    }
    startDetached(ChatVM::instance().clearHistoryMessage(peerId), "ChatPeopleInfo: clear after revoke");
    MessageHelp::sendFriendRevoke(peerId);
    peopleInfoToast(S::current()->contact_group_operate_success());
}

bool ChatPeopleInfo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_avatar && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && m_avatar->rect().contains(mouse->position().toPoint())) {
            startDetached(FriendInfoRouter::goToFriendInfo(this, m_peerId, kPeopleInfoProfileSource),
                          "ChatPeopleInfo: profile");
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
