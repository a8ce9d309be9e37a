/*
 * Builds a one-group card from a snapshot and runs the action behind its button. The constructor
 * copies the group record out of the route argument, looks the group up once in GroupVm's
 * groupMap, and derives the labels and the button text from the two. A click starts onClick as a
 * detached coroutine, which branches on the same stored m_member flag, so the button's text and
 * its effect agree. The card does not listen to GroupVm, so later changes to the group do not
 * reach it. Both branches end in clickFinished, unless the page is destroyed while the join
 * request is out.
 */
#include "app/views/chat/group/search_group_info.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/f_nav_bar.h"
#include "app/desktop/desktop_chat_navigation.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "app/utils/http_group_header_net_work_image.h"
#include "app/utils/im_toast.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/contact/entity/create_group_entity.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/message/session_entity.h"
#include "l10n/s.h"

namespace {

// Shared factory for the card's text lines. The colour goes into the palette's WindowText role,
// which QLabel draws plain text with, so no style sheet is needed per label.
QLabel *searchGroupInfoLabel(const QString &text, int pixelSize, const QColor &colour, bool semiBold,
                             const QString &name, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    // Names and numbers come from the record. Without this QLabel would guess the format, and a
    // group name containing tags could be rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    if (semiBold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

} // namespace

// m_record is allocated here and never null, so record() can dereference it even when the route
// carried no argument.
SearchGroupInfo::SearchGroupInfo(std::optional<QVariant> argument, QWidget *parent)
    : QWidget(parent), m_argument(std::move(argument)), m_record(std::make_unique<GroupInfoEntity>())
{
    setObjectName(QStringLiteral("SearchGroupInfo"));
    // An absent argument, or one of another type, leaves the default-constructed record in place,
    // and the card then shows its fallback texts.
    if (m_argument && m_argument->canConvert<GroupInfoEntity>())
        *m_record = m_argument->value<GroupInfoEntity>();
    const GroupInfoEntity *cached = GroupVm::instance().groupMap().find(m_record->gid());
    // Membership needs an id on both sides: a record without one cannot match, and find may return
    // a null pointer. The value is fixed here for the life of the page.
    m_member = m_record->hasId() && cached && cached->hasId();

    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    const QColor grey(0x99, 0x99, 0x99);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.scaffoldBackground);
    setPalette(palette);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *bar = new FNavBar(QString(), this);
    bar->setLeading(FNavBar::backButton());
    layout->addWidget(bar);

    auto *body = new QVBoxLayout;
    body->setContentsMargins(15, 15, 15, 15);
    body->setSpacing(0);
    auto *card = new QWidget(this);
    card->setObjectName(QStringLiteral("searchGroupCard"));
    // Lets this plain QWidget paint the background and rounded corners that its style sheet sets.
    card->setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the rule to the card itself. A bare declaration would cascade to the
    // avatar and the labels inside it.
    card->setStyleSheet(QStringLiteral("#searchGroupCard{background:%1;border-radius:10px;}")
                            .arg(theme.card.name(QColor::HexRgb)));
    auto *cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(15, 15, 15, 15);
    cardRow->setSpacing(12);
    auto *avatar = new HttpGroupHeaderNetWorkImage(
        m_record->gid(), m_record->avatarUpdateTime.value_or(QString()), kAvatar, kAvatar, card);
    avatar->setFixedSize(kAvatar, kAvatar);
    // The text column has two or three lines, so the avatar is pinned to the top instead of being
    // centred against a varying height.
    cardRow->addWidget(avatar, 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    // A missing name gives an empty label. kNameLength, 10, is the limit handed to truncateText.
    m_name = searchGroupInfoLabel(Utils::truncateText(m_record->g_name.value_or(QString()), kNameLength), 20,
                                  ThemeManager::currentTextColor(), false, QStringLiteral("searchGroupName"),
                                  card);
    column->addWidget(m_name);
    // The member count is kept as text, so it is appended unparsed: a count of "25" gives the
    // caption, a space and 25. A missing count shows 0.
    m_count = searchGroupInfoLabel(S::current()->group_count() + QLatin1Char(' ') +
                                       m_record->g_member_count.value_or(QStringLiteral("0")),
                                   14, grey, false, QStringLiteral("searchGroupCount"), card);
    column->addWidget(m_count);
    const QString number = m_record->groupNumber.value_or(QString());
    // An absent number and an empty one are treated alike: no label is created and the column
    // keeps two lines.
    if (!number.isEmpty()) {
        const bool beautiful = m_record->beautifulAccount;
        // beautifulAccount switches colour and weight together. kBeautifulColour must carry its
        // alpha because fromRgba reads it from the top byte: 0xFFE53935 is alpha FF, red E5, green
        // 39, blue 35.
        m_number = searchGroupInfoLabel(S::current()->group_number_label(number), 14,
                                        beautiful ? QColor::fromRgba(kBeautifulColour) : grey, beautiful,
                                        QStringLiteral("searchGroupNumber"), card);
        column->addWidget(m_number);
    }
    cardRow->addLayout(column, 1);
    body->addWidget(card);
    body->addSpacing(80);
    m_button = new QPushButton(m_member ? S::current()->chat_group_info_go()
                                        : S::current()->contact_invite_create_group_rich_end(),
                               this);
    m_button->setObjectName(QStringLiteral("searchGroupButton"));
    m_button->setFixedHeight(50);
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setStyleSheet(
        QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:10px;"
                       "font-size:16px;}")
            .arg(theme.card.name(QColor::HexRgb), theme_constants::accentColor.name(QColor::HexRgb)));
    body->addWidget(m_button);
    body->addStretch(1);
    layout->addLayout(body, 1);
    // A slot cannot await, so the coroutine is handed to startDetached. With the page as context
    // object, the connection ends when the page does.
    connect(m_button, &QPushButton::clicked, this,
            [this] { startDetached(onClick(), "SearchGroupInfo.onClick"); });
}

// Defined here because the header only forward-declares GroupInfoEntity, and unique_ptr needs the
// complete type to delete it.
SearchGroupInfo::~SearchGroupInfo() = default;

// The member branch contains no co_await, so it finishes, signal included, before the call
// returns. The join branch suspends once, for the service's reply.
QCoro::Task<void> SearchGroupInfo::onClick()
{
    // The copy lives in the coroutine frame and does not depend on the page staying alive.
    const GroupInfoEntity record = *m_record;
    if (m_member) {
        SessionEntity session;
        session.chatType = 2;
        session.id = record.gid();
        session.nickName = record.g_name;
        session.deleted = false;
        // A ChatGroup page is created and opened only when DesktopChatNavigation::open returns
        // false, so the session is opened in one place.
        if (!DesktopChatNavigation::open(this, session))
            RouterManager::open(this, new ChatGroup(QVariant::fromValue(session)));
        emit clickFinished();
        co_return;
    }
    // Only the exact text "1" means that joining needs approval; a missing value counts as no
    // approval.
    const bool approval = record.groupingVerification.value_or(QString()) == QLatin1String("1");
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    QPointer<SearchGroupInfo> self(this);
    // The invited list holds a single entry, the current user, so the invite call serves here as a
    // request to join. me is read only while the arguments are built, before the coroutine
    // suspends.
    const BaseResponse response = co_await ApiGroup::instance().inviteGroup(
        record.gid(), {CreateGroupEntity{me.nickname.value_or(QString()), me.uid()}}, QStringLiteral("4"),
        QString());
    // The page may have been closed during the wait. In that case no member may be touched, and
    // neither a toast nor clickFinished follows.
    if (!self)
        co_return;
    if (response.isSuccess()) {
        // With approval on, a successful reply means only that the request was accepted, not that
        // the user is in the group. The page therefore stays open and the group list is not
        // reloaded.
        if (approval) {
            IMToast::showDetached(S::current()->dynamics_create_group_join_error());
        } else {
            // The user has joined, so the cached group list is out of date. The reload is detached
            // and closing the page does not wait for it.
            startDetached(GroupVm::instance().getGroupList(), "GroupVm.getGroupList");
            IMToast::showDetached(S::current()->contact_invite_group_success());
            // maybeOf may find no navigator around the page, and then the page stays. Passing this
            // removes the page's own route.
            if (Navigator *navigator = Navigator::maybeOf(this))
                navigator->removeRoute(this);
        }
    }
    emit clickFinished();
}
