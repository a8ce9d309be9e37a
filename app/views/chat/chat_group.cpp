#include "app/views/chat/chat_group.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/router/router_manager.h"
#include "app/styles/f_style.h"
#include "app/utils/detached_task.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/group/apply_group_member.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/screen/chat_group_info.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

// The library's resources are registered by the code that uses them.
static void initScreenIcons()
{
    static const bool done = [] {
        Q_INIT_RESOURCE(screen_icons);
        return true;
    }();
    (void)done;
}

namespace {
constexpr int kChatType = 2;
constexpr int kChevronGlyph = 0xE65B;
constexpr int kTitleSize = 18;
const QString kStatusNormal = QStringLiteral("1");
const QString kStatusBanned = QStringLiteral("0");

// The banner reacts to a click anywhere on it.
class ClickableRow : public QWidget {
public:
    std::function<void()> onClick;
    using QWidget::QWidget;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
            onClick();
    }
};

// One line, cut with an ellipsis when it does not fit; text() stays whole.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
        painter.drawText(contentsRect(), Qt::AlignVCenter | Qt::AlignLeft, shown);
    }
};
} // namespace

ChatGroup::ChatGroup(QVariant argument, std::function<void()> onClose, QWidget *parent)
    : ChatScreenBase(std::move(argument), std::move(onClose), kChatType, parent)
{
    setObjectName(QStringLiteral("ChatGroup"));
    QFont titleFont = navBar()->titleLabel()->font();
    titleFont.setPixelSize(kTitleSize);
    navBar()->titleLabel()->setFont(titleFont);

    auto *banner = new ClickableRow(this);
    banner->setObjectName(QStringLiteral("chat-join-banner"));
    banner->setCursor(Qt::PointingHandCursor);
    banner->onClick = [this] { openJoinApprovals(); };
    auto *bannerLayout = new QHBoxLayout(banner);
    bannerLayout->setContentsMargins(16, 8, 12, 8);
    initScreenIcons();
    auto *icon = new QLabel(banner);
    icon->setObjectName(QStringLiteral("chat-join-banner-icon"));
    icon->setPixmap(QIcon(QStringLiteral(":/assets/images/chat/icon_chat_rq.svg")).pixmap(20, 20));
    bannerLayout->addWidget(icon);
    m_joinBannerText = new ElidedLabel(banner);
    m_joinBannerText->setObjectName(QStringLiteral("chat-join-banner-text"));
    m_joinBannerText->setTextFormat(Qt::PlainText);
    m_joinBannerText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bannerLayout->addWidget(m_joinBannerText, 1);
    auto *chevron = new QLabel(banner);
    if (FStyle::hasIconGlyph(kChevronGlyph))
        chevron->setPixmap(FStyle::iconfontPixmap(kChevronGlyph, 14, QColor(0x99, 0x99, 0x99)));
    else
        chevron->setText(QStringLiteral("›"));
    bannerLayout->addWidget(chevron);
    banner->hide();
    this->bannerLayout()->addWidget(banner);
    m_joinBanner = banner;

    m_notInGroup = makeNotice(QStringLiteral("chat-not-in-group"));
    m_notInGroup->setText(S::current()->not_in_group());
    m_muted = makeNotice(QStringLiteral("chat-group-muted"));
    m_muted->setText(S::current()->chat_group_mute());
    m_banned = makeNotice(QStringLiteral("chat-group-banned"));
    m_banned->setText(S::current()->group_disband_tip_1());
    connect(&GroupVm::instance(), &GroupVm::changed, this, &ChatGroup::rebuild);

    recordOwner();
    // Nothing opens without a conversation id: no target, no request, no load, no receipt.
    if (hasConversationId()) {
        makeOpenConversation();
        startDetached(GroupVm::instance().prepareCurrentGroupState(conversationId()),
                      "ChatGroup.prepareCurrentGroupState");
        clearMessageList();
        scheduleUnreadReset();
        startCheckSessionId();
        listenToHeader();
        listenToSocket();
        startInitialLoadAndResume();
        sendReceiptIfConnected();
    }
    listenToComposerFocus();
    rebuild();
}

ChatGroup::~ChatGroup()
{
    disconnect(&GroupVm::instance(), nullptr, this, nullptr);
}

QString ChatGroup::titleText() const
{
    const std::optional<GroupInfoEntity> &info = GroupVm::instance().groupInfo();
    return info ? info->g_name.value_or(QString()) : QString();
}

void ChatGroup::rebuildTwin()
{
    const GroupVm &groups = GroupVm::instance();
    navBar()->setTitle(titleText());
    const bool member = groups.hasGroup();
    const bool normal = groups.groupStatus() == kStatusNormal;
    setSettingsShown(member && normal);

    const std::optional<SessionEntity> session = SessionVm::instance().getSessionByToUid(conversationId());
    const std::int64_t pending = session ? session->joinVerifyCount.value_or(0) : 0;
    if (pending >= 1) {
        m_joinBannerText->setText(S::current()->general_apply_group_new(QString::number(pending)));
    }
    m_joinBanner->setVisible(pending >= 1);

    m_notInGroup->setVisible(!member);
    m_muted->setVisible(groups.amMuted());
    m_banned->setVisible(groups.groupStatus() == kStatusBanned);
    inputArea()->setVisible(member && !groups.amMuted() && !multiSelect() && normal);
}

void ChatGroup::reactivateTwin()
{
    startDetached(GroupVm::instance().prepareCurrentGroupState(conversationId()),
                  "ChatGroup.prepareCurrentGroupState");
}

void ChatGroup::onSystemBackTwin()
{
    GroupVm::instance().clearCurrentGroupRecord();
}

void ChatGroup::openSettings()
{
    const QString id = hasConversationId() ? conversationId() : QStringLiteral("0");
    startDetached(RouterManager::navigateTo(this, new ChatGroupInfo(id)), "ChatGroup.openGroupInfo");
}

void ChatGroup::openJoinApprovals()
{
    SessionVm::SessionUpdate update;
    update.chatType = kChatType;
    update.joinVerifyCount = 0;
    SessionVm::instance().updateSessions(conversationId(), update);
    rebuild();
    startDetached(RouterManager::navigateTo(this, new ApplyGroupMember(QVariant(conversationId()))),
                  "ChatGroup.openJoinApprovals");
}

void ChatGroup::onComposerFocusGained()
{
    setPanelOpen(false);
    rebuild();
    startDetached(scrollToBottom(), "ChatGroup.scrollToBottom");
}
