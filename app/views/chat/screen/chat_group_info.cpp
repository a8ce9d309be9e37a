/*
 * Shows and edits the details of one group, identified by the id given at construction. The
 * constructor builds every row once and starts the reloads; after that each change signal of
 * GroupVm runs rebuild, which reads the group's record afresh and updates texts, visibility and
 * member tiles in place. Most rows just open another page for the same group. Changing the
 * nickname and leaving the group are coroutines that wait for the server first, touch the shared
 * view models only on success, and check that the page still exists after each wait.
 */
#include "app/views/chat/screen/chat_group_info.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <utility>

#include "app/components/confirm_dialog.h"
#include "app/components/f_nav_bar.h"
#include "app/components/http_header_net_work_image.h"
#include "app/desktop/desktop_workspace.h"
#include "app/event/close_group_info_event.h"
#include "app/event/event_bus.h"
#include "app/http/base_response.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/router/router_manager.h"
#include "app/theme/theme_manager.h"
#include "app/utils/clipboard_util.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/tinted_icon.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/member_group_arguments.h"
#include "app/views/chat/group/api_group.h"
#include "app/views/chat/group/edit_group_info.h"
#include "app/views/chat/group/group_notice.h"
#include "app/views/chat/group/group_qrcode.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/group/manage_group.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/report_select_view.h"
#include "app/views/chat/search/search_chat_history.h"
#include "app/views/chat/widget/chat_conversation_settings.h"
#include "app/views/chat/widget/chat_info_rows.h"
#include "app/views/chat/widget/chat_setting_switch.h"
#include "app/views/chat/widget/input_dialog.h"
#include "app/views/contact/router/friend_info_router.h"
#include "app/views/message/session_vm.h"
#include "l10n/s.h"

namespace {

const QColor kGroupInfoActive = QColor::fromRgba(0xFF0063FF);
const QColor kGroupInfoGoodNumber = QColor::fromRgba(0xFFE53935);
// The length limit passed to truncateText for the name under a tile.
constexpr int kGroupInfoTileNameLength = 4;

QLabel *groupInfoTileName(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("groupInfoTileName"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter);
    // Labels and pictures inside the buttons let the mouse through, so a click on them reaches the
    // button around them.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont font = label->font();
    font.setPixelSize(12);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color:#999999;"));
    return label;
}

// The picture of an action tile: its asset, rounded like the avatars.
QLabel *groupInfoTileIcon(const QString &asset, QWidget *parent)
{
    auto *icon = new QLabel(parent);
    icon->setFixedSize(ChatGroupInfo::kTileSize, ChatGroupInfo::kTileSize);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The asset is stretched to the label's fixed size, whatever its own pixel size is.
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap(QStringLiteral(":/") + asset));
    return icon;
}

// The QR row's small code glyph: three finder squares and a few modules, in the theme's grey.
QPixmap groupInfoQrGlyph(int size, qreal ratio)
{
    // The pixmap is sized in device pixels: size 18 at ratio 2 gives 36 by 36. Once the ratio is
    // set, the painter works in the logical 0 to 18 range, so the drawing code below needs no
    // scaling.
    QPixmap glyph(QSize(size, size) * ratio);
    glyph.setDevicePixelRatio(ratio);
    glyph.fill(Qt::transparent);
    QPainter painter(&glyph);
    const QColor ink = QColor::fromRgba(0xFF8C8C8C);
    // The glyph is a grid of 7 by 7 cells, about 2.57 each at size 18. The finder squares take 3
    // cells and start at cell 0 or 4, which leaves one free cell between them.
    const qreal cell = size / 7.0;
    auto finder = [&](qreal x, qreal y) {
        painter.fillRect(QRectF(x, y, 3 * cell, 3 * cell), ink);
        painter.fillRect(QRectF(x + cell * 0.6, y + cell * 0.6, cell * 1.8, cell * 1.8), Qt::transparent);
        // Clear mode cuts the hole through the ink down to full transparency, so the card shows
        // through. SourceOver has to be back before the centre cell is filled, or that fill would
        // erase as well.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(QRectF(x + cell * 0.6, y + cell * 0.6, cell * 1.8, cell * 1.8), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.fillRect(QRectF(x + cell, y + cell, cell, cell), ink);
    };
    finder(0, 0);
    finder(4 * cell, 0);
    finder(0, 4 * cell);
    // The modules sit in the lower right corner, cells 4 to 6 both ways, the one corner without a
    // finder square.
    for (const QPointF &at : {QPointF(4, 4), QPointF(6, 4), QPointF(5, 5), QPointF(4, 6), QPointF(6, 6)})
        painter.fillRect(QRectF(at.x() * cell, at.y() * cell, cell, cell), ink);
    return glyph;
}

QPushButton *groupInfoFlatButton(QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // Keeps the Enter key from pressing the button when the page is inside a dialog.
    button->setAutoDefault(false);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    return button;
}

} // namespace

// The order inside matters: the widgets first, then the click handlers, then m_settings and the
// reloads, and last the change signal and the first rebuild, which needs all of the others.
ChatGroupInfo::ChatGroupInfo(QString groupId, QWidget *parent)
    : QWidget(parent), m_groupId(std::move(groupId))
{
    setObjectName(QStringLiteral("ChatGroupInfo"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ThemeManager::currentOrFallbackTheme().scaffoldBackground);
    setPalette(palette);
    const S *s = S::current();

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_navBar = new FNavBar(s->contact_info(), this);
    page->addWidget(m_navBar);

    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("groupInfoScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither the viewport nor the body paints a background, so the page colour set above shows
    // between the cards.
    scroll->viewport()->setAutoFillBackground(false);
    auto *body = new QWidget(scroll);
    body->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(12, 12, 12, 20);
    column->setSpacing(12);

    // Members: the header row and the tiles.
    auto *members = new chat_info_rows::Card(body);
    m_memberCount = chat_info_rows::value(QString(), body);
    m_memberCount->setObjectName(QStringLiteral("groupInfoMemberCount"));
    m_membersRow = chat_info_rows::row(s->chat_group_info_people(), QStringLiteral("groupInfoMembers"),
                                       members, m_memberCount);
    members->column()->addWidget(m_membersRow);
    // Stays empty here; rebuildTiles fills the grid and empties it again at each update.
    m_tileBox = new QWidget(members);
    m_tileGrid = new QGridLayout(m_tileBox);
    m_tileGrid->setContentsMargins(16, 4, 16, 14);
    m_tileGrid->setHorizontalSpacing(8);
    m_tileGrid->setVerticalSpacing(10);
    members->column()->addWidget(m_tileBox);
    column->addWidget(members);

    // The group: details, number, QR code, notice, management.
    auto *group = new chat_info_rows::Card(body);
    m_infoRow =
        chat_info_rows::row(s->chat_group_info_information(), QStringLiteral("groupInfoInformation"), group);
    group->column()->addWidget(m_infoRow);
    // Kept as a member, unlike the dividers below, because it has to disappear together with the
    // number row when the group has no number.
    m_numberDivider = new chat_info_rows::Divider(group);
    group->column()->addWidget(m_numberDivider);
    // Laid out by hand because the row itself is not clickable: the number can be selected with
    // the mouse and only the small button copies it.
    m_numberRow = new QWidget(group);
    m_numberRow->setObjectName(QStringLiteral("groupInfoNumberRow"));
    m_numberRow->setFixedHeight(chat_info_rows::kRowHeight);
    {
        auto *layout = new QHBoxLayout(m_numberRow);
        layout->setContentsMargins(16, 0, 14, 0);
        layout->addWidget(chat_info_rows::text(S::current()->chat_group_number(), m_numberRow));
        layout->addStretch(1);
        m_number = new QLabel(m_numberRow);
        m_number->setObjectName(QStringLiteral("groupInfoNumber"));
        m_number->setTextFormat(Qt::PlainText);
        m_number->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(m_number);
        m_copy = groupInfoFlatButton(m_numberRow);
        m_copy->setObjectName(QStringLiteral("groupInfoCopy"));
        m_copy->setAccessibleName(S::current()->long_click_msg_copy());
        // The copy glyph is drawn white (for the dark message menu); here it is grey like the number beside
        // it, so that it shows on the light card as on the dark one.
        m_copy->setIcon(tinted_icon::of(QStringLiteral(":/assets/images/chat/icon_long_click_copy.svg"),
                                        QColor::fromRgba(0xFF999999), 18, m_copy->devicePixelRatioF()));
        m_copy->setIconSize(QSize(18, 18));
        m_copy->setFixedSize(30, 30);
        layout->addWidget(m_copy);
    }
    group->column()->addWidget(m_numberRow);
    group->column()->addWidget(new chat_info_rows::Divider(group));
    auto *qrIcon = new QLabel(group);
    qrIcon->setPixmap(groupInfoQrGlyph(18, qrIcon->devicePixelRatioF()));
    qrIcon->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    qrIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_qrRow = chat_info_rows::row(s->chat_group_info_qr(), QStringLiteral("groupInfoQr"), group, qrIcon);
    group->column()->addWidget(m_qrRow);
    group->column()->addWidget(new chat_info_rows::Divider(group));
    m_noticeRow = chat_info_rows::row(s->chat_group_info_notice(), QStringLiteral("groupInfoNotice"), group);
    group->column()->addWidget(m_noticeRow);
    // Kept as a member for the same reason: it is hidden along with the management row.
    m_manageDivider = new chat_info_rows::Divider(group);
    group->column()->addWidget(m_manageDivider);
    m_manageRow = chat_info_rows::row(s->chat_group_info_manage(), QStringLiteral("groupInfoManage"), group);
    group->column()->addWidget(m_manageRow);
    column->addWidget(group);

    m_nickname = chat_info_rows::value(QString(), body);
    m_nickname->setObjectName(QStringLiteral("groupInfoNickname"));
    m_nicknameRow = chat_info_rows::row(s->chat_group_info_my_nickname_in_group(),
                                        QStringLiteral("groupInfoNicknameRow"), body, m_nickname);
    column->addWidget(chat_info_rows::cardOf(m_nicknameRow, body));
    m_searchRow =
        chat_info_rows::row(s->contact_search_chat_history(), QStringLiteral("groupInfoSearch"), body);
    column->addWidget(chat_info_rows::cardOf(m_searchRow, body));

    auto *switches = new chat_info_rows::Card(body);
    m_muteSwitch = new ChatSettingSwitch(kGroupInfoActive);
    m_muteSwitch->setObjectName(QStringLiteral("groupInfoMute"));
    switches->column()->addWidget(
        chat_info_rows::switchRow(s->contact_message_without_interruption(), m_muteSwitch, switches));
    switches->column()->addWidget(new chat_info_rows::Divider(switches));
    m_topSwitch = new ChatSettingSwitch(kGroupInfoActive);
    m_topSwitch->setObjectName(QStringLiteral("groupInfoTop"));
    switches->column()->addWidget(chat_info_rows::switchRow(s->contact_top_chat(), m_topSwitch, switches));
    column->addWidget(switches);

    m_clearRow = chat_info_rows::row(s->contact_clear_chat_history(), QStringLiteral("groupInfoClear"), body);
    column->addWidget(chat_info_rows::cardOf(m_clearRow, body));
    m_reportRow = chat_info_rows::row(s->contact_report(), QStringLiteral("groupInfoReport"), body);
    column->addWidget(chat_info_rows::cardOf(m_reportRow, body));

    m_exitRow = groupInfoFlatButton(body);
    m_exitRow->setObjectName(QStringLiteral("groupInfoExit"));
    m_exitRow->setAccessibleName(s->chat_group_info_exit_group());
    m_exitRow->setFixedHeight(chat_info_rows::kRowHeight);
    {
        // The stretches on both sides keep the icon and the label together in the middle of the
        // row.
        auto *layout = new QHBoxLayout(m_exitRow);
        layout->setContentsMargins(16, 0, 16, 0);
        layout->addStretch(1);
        auto *icon = new QLabel(m_exitRow);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setPixmap(QIcon(QStringLiteral(":/assets/images/chat/icon_exit_group.png")).pixmap(20, 20));
        layout->addWidget(icon);
        auto *label = new QLabel(s->chat_group_info_exit_group(), m_exitRow);
        label->setTextFormat(Qt::PlainText);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = label->font();
        font.setPixelSize(16);
        label->setFont(font);
        label->setStyleSheet(QStringLiteral("color:#E53935;"));
        layout->addWidget(label);
        layout->addStretch(1);
    }
    // The card is kept and not just the row, since hiding only the row would leave an empty card
    // for the owner.
    m_exitCard = chat_info_rows::cardOf(m_exitRow, body);
    column->addWidget(m_exitCard);
    column->addStretch(1);
    scroll->setWidget(body);
    page->addWidget(scroll, 1);

    connect(m_membersRow, &QPushButton::clicked, this, [this] {
        startDetached(
            RouterManager::navigateTo(this, new MemberGroup(QVariant::fromValue(MemberGroupArguments{
                                                MemberGroupArguments::viewMembers, m_groupId}))),
            "ChatGroupInfo: members");
    });
    connect(m_infoRow, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new EditGroupInfo(QVariant(m_groupId))),
                      "ChatGroupInfo: edit");
    });
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // Reads the record at the moment of the click, so a number that arrived after the page
        // opened is the one copied.
        ClipboardUtil::setData(GroupVm::instance().getGroupInfoEntity(m_groupId).groupNumber);
    });
    connect(m_qrRow, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new GroupQrcode(QVariant(m_groupId))),
                      "ChatGroupInfo: QR code");
    });
    connect(m_noticeRow, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new GroupNotice(QVariant(m_groupId))),
                      "ChatGroupInfo: notice");
    });
    connect(m_manageRow, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new ManageGroup(QVariant(m_groupId))),
                      "ChatGroupInfo: manage");
    });
    connect(m_nicknameRow, &QPushButton::clicked, this, &ChatGroupInfo::setNickNameInGroup);
    // The 2 is the chat type of a group conversation, the same value the session entity below and
    // deleteSession get.
    connect(m_searchRow, &QPushButton::clicked, this, [this] {
        startDetached(RouterManager::navigateTo(this, new SearchChatHistory(m_groupId, 2, QString())),
                      "ChatGroupInfo: search history");
    });
    connect(m_reportRow, &QPushButton::clicked, this, [this] {
        // The name is looked up at the click, so the report carries the current one, or an empty
        // one if the group has none.
        const QString name = GroupVm::instance().getGroupInfoEntity(m_groupId).g_name.value_or(QString());
        startDetached(RouterManager::navigateTo(this, new ReportSelectView(ReportSelectView::kGroup,
                                                                           m_groupId, std::nullopt, name)),
                      "ChatGroupInfo: report");
    });
    connect(m_exitRow, &QPushButton::clicked, this,
            [this] { startDetached(exitGroup(), "ChatGroupInfo: exit group"); });

    // Opening: the conversation, the reloads, the nickname field, the mute flag, the close event.
    const GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(m_groupId);
    // The conversation handed to m_settings: group type 2, with the name known at this moment,
    // which is empty if the record has not been loaded yet.
    SessionEntity standIn;
    standIn.id = m_groupId;
    standIn.chatType = 2;
    standIn.nickName = record.g_name.value_or(QString());
    m_settings = new ChatConversationSettings(m_groupId, std::move(standIn), this);
    // The switches are bound before start() runs below, so they are already known when the
    // settings begin their work.
    m_settings->bind(m_muteSwitch, m_topSwitch);
    connect(m_clearRow, &QPushButton::clicked, m_settings, &ChatConversationSettings::cleanMsg);
    // Both reloads run on their own and the constructor does not wait for them; the page first
    // shows what GroupVm already holds.
    startDetached(GroupVm::instance().getGroupInfo(m_groupId), "ChatGroupInfo: group info");
    startDetached(GroupVm::instance().getGroupMemberList(m_groupId), "ChatGroupInfo: members");
    // The starting text of the nickname dialog. It is taken once here and afterwards follows what
    // is typed in the dialog, not the record.
    m_nicknameText = record.nicknameInGroup();
    m_settings->start();
    QPointer<ChatGroupInfo> self(this);
    // Each open page of this kind hears the event, so the id decides which one closes.
    app_main::eventBus().on<CloseGroupInfoEvent>(this, [self](const CloseGroupInfoEvent &event) {
        if (self && event.groupId == self->m_groupId)
            self->closeWithPagesAbove();
    });
    // Connected only now because rebuild uses every widget and m_settings without null checks. The
    // direct call then covers anything that changed before the connection existed.
    connect(&GroupVm::instance(), &GroupVm::changed, this, &ChatGroupInfo::rebuild);
    rebuild();
}

ChatGroupInfo::~ChatGroupInfo() = default;

// The member preview and the admin flag are asked of GroupVm without a group id, so this page uses
// them only while its group is the chat that is open. The empty id is excluded, or it would match
// when no chat target is set.
bool ChatGroupInfo::isOpenGroup() const
{
    return !m_groupId.isEmpty() && ChatVM::instance().targetChatType() == 2 &&
           ChatVM::instance().targetId() == m_groupId;
}

bool ChatGroupInfo::isOwner() const
{
    const QString me = UserInfoVm::instance().currentUser().uid();
    const GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(m_groupId);
    // Without the first test, a missing user id and a missing owner would both be empty and make
    // everyone the owner.
    return !me.isEmpty() && record.g_owner_user_uid.value_or(QString()) == me;
}

// For a group that is not the open chat this is false even if the user is an admin there.
// Ownership, in contrast, comes from the group's own record and works for any group.
bool ChatGroupInfo::isAdmin() const
{
    return isOpenGroup() && GroupVm::instance().amAdmin();
}

// Runs at each GroupVm change, also for changes that concern other groups, so it sets everything
// from the record and relies on no earlier state.
void ChatGroupInfo::rebuild()
{
    const GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(m_groupId);
    const bool owner = isOwner();
    const bool manager = owner || isAdmin();

    QString count;
    // 12 members of at most 200 give "12/200". A record without an id has not been loaded, and the
    // count stays empty so that no lone slash appears.
    if (record.hasId())
        count = record.g_member_count.value_or(QString()) + QStringLiteral("/") +
                record.max_member_count.value_or(QString());
    // The cast relies on chat_info_rows::value having made an ElidedLabel; another label type
    // there would break this line and the nickname below.
    static_cast<chat_info_rows::ElidedLabel *>(m_memberCount)->setFullText(count);

    const QString number = record.groupNumber.value_or(QString());
    m_numberRow->setVisible(!number.isEmpty());
    m_numberDivider->setVisible(!number.isEmpty());
    m_number->setText(number);
    QFont numberFont = m_number->font();
    numberFont.setPixelSize(14);
    // A number flagged as beautifulAccount is bold and red, any other is plain grey. Both branches
    // are set each time, so a number that loses the flag goes back to grey.
    numberFont.setBold(record.beautifulAccount);
    m_number->setFont(numberFont);
    QPalette numberPalette = m_number->palette();
    numberPalette.setColor(QPalette::WindowText,
                           record.beautifulAccount ? kGroupInfoGoodNumber : QColor::fromRgba(0xFF999999));
    m_number->setPalette(numberPalette);

    // The owner and admins see the management row. The leave card is hidden for the owner alone,
    // so an admin sees both.
    m_manageRow->setVisible(manager);
    m_manageDivider->setVisible(manager);
    m_exitCard->setVisible(!owner);
    static_cast<chat_info_rows::ElidedLabel *>(m_nickname)->setFullText(record.nicknameInGroup());
    rebuildTiles();
    m_settings->show();
}

// Throws all tiles away and builds them again from the preview list, which is simpler than
// matching old tiles to new members.
void ChatGroupInfo::rebuildTiles()
{
    // Deleting a widget also takes it out of the grid, so no stale cells remain. The list must be
    // cleared right after, as it still holds the dead pointers.
    for (QPushButton *tile : std::as_const(m_tiles))
        delete tile;
    m_tiles.clear();
    // Checked after the clearing, so the tiles also vanish when another chat becomes the target.
    if (!isOpenGroup())
        return;
    const QList<GroupMemberInfoEntity> &preview = GroupVm::instance().previewList();
    for (qsizetype i = 0; i < preview.size(); ++i) {
        const GroupMemberInfoEntity &member = preview[i];
        const QString uid = member.uid();
        auto *tile = groupInfoFlatButton(m_tileBox);
        tile->setObjectName(QStringLiteral("groupInfoTile"));
        tile->setAccessibleName(uid);
        // The 22 extra pixels of height are the spacing of 4 plus 18 for the name; the 8 extra in
        // width give the name a little more room than the picture.
        tile->setFixedSize(kTileSize + 8, kTileSize + 22);
        auto *layout = new QVBoxLayout(tile);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        // The preview list mixes real members with two action entries, told apart by these
        // reserved ids. For an action, the avatar field holds the path of an asset; a member's
        // avatar is loaded by uid.
        const bool action = uid == QLatin1String("invite") || uid == QLatin1String("remove");
        if (action) {
            layout->addWidget(groupInfoTileIcon(member.userAvatarFileName.value_or(QString()), tile), 0,
                              Qt::AlignHCenter);
        } else {
            auto *avatar = new HttpHeaderNetWorkImage(uid, kTileSize, kTileSize, {}, tile);
            avatar->setFixedSize(kTileSize, kTileSize);
            avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
            layout->addWidget(avatar, 0, Qt::AlignHCenter);
        }
        layout->addWidget(groupInfoTileName(
            Utils::truncateText(member.nickname.value_or(QString()), kGroupInfoTileNameLength), tile));
        // Fills row by row: with 5 tiles per row, index 7 would land in row 1, column 2.
        m_tileGrid->addWidget(tile, int(i / kTilesPerRow), int(i % kTilesPerRow),
                              Qt::AlignLeft | Qt::AlignTop);
        // Captures the id by value, since the list entry behind `member` may be gone by the time
        // of the click.
        connect(tile, &QPushButton::clicked, this, [this, uid] { onTileClicked(uid); });
        m_tiles.append(tile);
    }
    // Equal stretch on all columns, also the empty ones, keeps a few tiles at the left in the same
    // raster as a full row.
    for (int c = 0; c < kTilesPerRow; ++c)
        m_tileGrid->setColumnStretch(c, 1);
}

// The two reserved ids open the member picker in the matching mode, both on the same page type.
// Any other id is a member and opens the profile, with the group id passed along.
void ChatGroupInfo::onTileClicked(const QString &uid)
{
    if (uid == QLatin1String("invite") || uid == QLatin1String("remove")) {
        const int use = uid == QLatin1String("invite") ? MemberGroupArguments::inviteFriends
                                                       : MemberGroupArguments::removeMembers;
        startDetached(RouterManager::navigateTo(
                          this, new MemberGroup(QVariant::fromValue(MemberGroupArguments{use, m_groupId}))),
                      "ChatGroupInfo: member picker");
        return;
    }
    startDetached(FriendInfoRouter::goToFriendInfo(this, uid, kProfileSource, m_groupId),
                  "ChatGroupInfo: profile");
}

void ChatGroupInfo::setNickNameInGroup()
{
    QPointer<ChatGroupInfo> self(this);
    // The confirm callback only starts the request; the dialog is dismissed by saveNickname once
    // the server has accepted the name.
    auto *dialog = new InputLineDialog(
        S::current()->dialog_edit_name_in_group_title(), S::current()->dialog_edit_name_in_group_tip(),
        m_nicknameText, kNicknameLimit, [self](const QString &text) {
            if (self)
                startDetached(self->saveNickname(text), "ChatGroupInfo: nickname");
        });
    // The draft is kept at every keystroke, so reopening the dialog after a cancel or a failed
    // request brings back what was typed.
    connect(dialog->field(), &QLineEdit::textChanged, this,
            [this](const QString &text) { m_nicknameText = text; });
    m_nicknameDialog = dialog;
    NavigatorDialogOptions options;
    // The desktop workspace decides whether the dialog covers the whole window or just the
    // navigator this page is in.
    options.useRootNavigator = desktop_workspace::useRootNavigator(this);
    startDetached(Navigator::showDialog(this, dialog, options), "ChatGroupInfo: nickname dialog");
}

// The text is taken by value because the coroutine outlives the callback that started it.
QCoro::Task<void> ChatGroupInfo::saveNickname(QString text)
{
    QPointer<ChatGroupInfo> self(this);
    const QString gid = m_groupId;
    auto request = ApiGroup::instance().modifyGroupNickName(gid, text);
    const BaseResponse response = co_await std::move(request);
    // On failure the dialog and the draft are left alone, so the user can try again. If the page
    // was closed meanwhile, the shared record is not updated here either.
    if (!self || !response.isSuccess())
        co_return;
    IMToast::showDetached(S::current()->contact_group_operate_success());
    // Read again after the wait: a copy from before the request could overwrite changes that came
    // in meanwhile.
    GroupInfoEntity record = GroupVm::instance().getGroupInfoEntity(gid);
    // An empty text removes the group nickname, and the record then falls back to the user's own
    // nickname.
    record.nickname_ingroup =
        text.isEmpty() ? UserInfoVm::instance().currentUser().nickname.value_or(QString()) : text;
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(record);
    // The dialog may already have been closed while the request ran.
    if (m_nicknameDialog)
        m_nicknameDialog->dismiss();
}

QCoro::Task<void> ChatGroupInfo::exitGroup()
{
    // A second click while the request is under way is dropped, so the group is not asked to be
    // left twice.
    if (m_leaving)
        co_return;
    m_leaving = true;
    QPointer<ChatGroupInfo> self(this);
    // A copy of the id, because it is still needed after the second wait, when the page and its
    // member may no longer exist.
    const QString gid = m_groupId;
    auto request = ApiGroup::instance().quitGroup(gid);
    const BaseResponse response = co_await std::move(request);
    if (!self)
        co_return;
    // Reset before the result is looked at, so that a failed attempt can be repeated.
    m_leaving = false;
    if (!response.isSuccess())
        co_return;
    IMToast::showDetached(S::current()->contact_group_operate_success());
    auto removing = GroupVm::instance().removeGroup(gid);
    co_await std::move(removing);
    // Started before the page is checked, so the conversation is deleted even if the page was
    // closed while the group was being removed.
    startDetached(SessionVm::instance().deleteSession(gid, 2), "ChatGroupInfo: delete conversation");
    if (!self)
        co_return;
    // The predicate accepts no page, so the popping does not stop at this page or at any page
    // below it on its own account.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->popUntil([](QWidget *) { return false; });
}

void ChatGroupInfo::closeWithPagesAbove()
{
    Navigator *navigator = Navigator::maybeOf(this);
    // A page that is not inside a navigator has nothing to pop and stays as it is.
    if (!navigator)
        return;
    // The pops may delete this page, so the loop looks at the guarded pointer and at the
    // navigator's list before each one. With 4 pages and this one second from the bottom, three
    // successful pops end it. The starting depth caps the number of rounds, and a refused pop
    // stops it at once.
    QPointer<ChatGroupInfo> self(this);
    // Everything above this page concerns the same group; the pops end with this page.
    for (int guard = navigator->depth(); guard > 0 && self && navigator->widgets().contains(self.data());
         --guard) {
        if (!navigator->pop())
            break;
    }
}
