/*
 * Ties each route name to a function that builds its page. Registration only stores these
 * builders; a page is constructed when its builder is called, and each call makes a new one. Two
 * templates cover the pages that take nothing and those that take the optional route argument
 * unchanged, while lambdas handle constructors that need something else. The customer-service chat
 * skips the route names and builds its page directly from a session made on the spot.
 */
#include "app/app_routes.h"

#include <QString>
#include <QVariant>

#include <optional>

#include "app/desktop/f_tab_bar.h"
#include "app/dynamics/views/publish_uzone.h"
#include "app/router/routes.h"
#include "app/views/auth/code_login.h"
#include "app/views/auth/login.h"
#include "app/views/auth/login_help.h"
#include "app/views/auth/reset_phone1.h"
#include "app/views/auth/reset_phone2.h"
#include "app/views/auth/reset_psw1.h"
#include "app/views/auth/reset_psw2.h"
#include "app/views/auth/reset_psw3.h"
#include "app/views/chat/chat.h"
#include "app/views/chat/chat_group.h"
#include "app/views/chat/group/apply_group_member.h"
#include "app/views/chat/group/create_group.h"
#include "app/views/chat/group/edit_group_info.h"
#include "app/views/chat/group/edit_group_notice.h"
#include "app/views/chat/group/group_notice.h"
#include "app/views/chat/group/group_qrcode.h"
#include "app/views/chat/group/manage_group.h"
#include "app/views/chat/group/member_group.h"
#include "app/views/chat/group/my_group.h"
#include "app/views/chat/group/search_group_info.h"
#include "app/views/chat/group/set_group_admin.h"
#include "app/views/chat/group/set_group_prohibit_msg.h"
#include "app/views/chat/multi_forward_detail.h"
#include "app/views/chat/select_people.h"
#include "app/views/chat/video_player_widget.h"
#include "app/views/contact/add_friend_confirm.h"
#include "app/views/contact/add_friends.h"
#include "app/views/contact/contact.h"
#include "app/views/contact/edit_friend_remarks.h"
#include "app/views/contact/friend_info.h"
#include "app/views/contact/friend_info_set.h"
#include "app/views/contact/new_friends.h"
#include "app/views/contact/select_friend.h"
#include "app/views/contact/star_marking_list.h"
#include "app/views/message/index.h"
#include "app/views/message/session_entity.h"
#include "app/views/my/bill_details.h"
#include "app/views/my/coin_store_page.h"
#include "app/views/my/edit_nickname_view.h"
#include "app/views/my/edit_sign_view.h"
#include "app/views/my/good_number_page.h"
#include "app/views/my/my.h"
#include "app/views/my/my_collect.h"
#include "app/views/my/my_info.h"
#include "app/views/my/recharge.h"
#include "app/views/my/set/setting.h"
#include "app/views/my/vip_view.h"
#include "app/views/my/wallet.h"
#include "app/views/scanner_page.h"
#include "app/views/uzone/circle_home.h"
#include "l10n/s.h"

namespace app_routes {

namespace {

using Arg = std::optional<QVariant>;

// For pages built without arguments. A route argument that is passed anyway is ignored, not
// reported.
template <typename Page> app_index::PageBuilder plain()
{
    return [](const Arg &) -> QWidget * { return new Page; };
}

// The page takes the route argument as it is (passed on, or already checked against the table's type).
template <typename Page> app_index::PageBuilder withArgument()
{
    return [](const Arg &a) -> QWidget * { return new Page(a); };
}

} // namespace

// The names are lookup keys and must match the route table letter for letter. A new page needs an
// entry here as well as in the table. The choice between plain and withArgument follows the page's
// constructor: a page that needs the route argument must not be registered with plain, which would
// drop it.
void registerPageBuilders()
{
    // The names are ASCII literals, so fromLatin1 converts them exactly. The builder is taken by
    // value and moved on, since it is not needed here afterwards.
    const auto add = [](const char *name, app_index::PageBuilder build) {
        app_index::setPageBuilder(QString::fromLatin1(name), std::move(build));
    };

    // In the table's order (app/router/routes.cpp holds the names and argument rules).
    add("/", plain<FTabBar>());
    add("/loginHelp", plain<LoginHelp>());
    add("/login", plain<Login>());
    // CodeLogin needs a fixed constructor value, which neither template can supply, hence the
    // lambda. The route argument is ignored.
    add("/codeLogin", [](const Arg &) -> QWidget * { return new CodeLogin(false); });
    // The first step of the password reset starts from nothing; the two later steps receive the
    // route argument, so whoever opens them has to pass along what they need.
    add("/resetPsw", plain<ResetPsw1>());
    add("/resetPsw2", withArgument<ResetPsw2>());
    add("/resetPsw3", withArgument<ResetPsw3>());
    // Same split as for the password: step one takes nothing, step two takes the argument.
    add("/resetPhone", plain<ResetPhone1>());
    add("/resetPhone2", withArgument<ResetPhone2>());
    add("/scannerPage", plain<ScannerPage>());
    // Opened by route, Index gets the same two fixed values each time, whatever argument came with
    // the route.
    add("/index", [](const Arg &) -> QWidget * { return new Index(true, std::nullopt); });
    // On its own the contact list has no messages pane to open chats in.
    add("/contact", [](const Arg &) -> QWidget * { return new Contact(Contact::OpenChatHandler()); });
    add("/addfriends", plain<AddFriends>());
    add("/newfriends", [](const Arg &) -> QWidget * { return new NewFriends(); });
    // From here on many pages work on something the caller picked, so they get the argument. It
    // arrives as an optional, and the page itself has to deal with an empty one.
    add("/selectPeople", withArgument<SelectPeople>());
    add("/selectFriend", withArgument<SelectFriend>());
    add("/starMarkingList", plain<StarMarkingList>());
    add("/editFriendRemarks", withArgument<EditFriendRemarks>());
    add("/multiForwardDetail", withArgument<MultiForwardDetail>());
    add("/createGroup", withArgument<CreateGroup>());
    add("/memberGroup", withArgument<MemberGroup>());
    add("/manageGroup", withArgument<ManageGroup>());
    add("/setGroupAdmin", withArgument<SetGroupAdmin>());
    add("/setGroupProhibitMsg", withArgument<SetGroupProhibitMsg>());
    // Unlike its neighbours, this group page takes no argument.
    add("/myGroup", plain<MyGroup>());
    add("/applyGroupMember", withArgument<ApplyGroupMember>());
    add("/groupNotice", withArgument<GroupNotice>());
    add("/editGroupNotice", withArgument<EditGroupNotice>());
    add("/editGroupInfo", withArgument<EditGroupInfo>());
    add("/groupQrCode", withArgument<GroupQrcode>());
    add("/searchGroupInfo", withArgument<SearchGroupInfo>());
    // FriendInfo takes a second value besides the argument, so withArgument does not fit; a page
    // opened by route gets 0 for it.
    add("/friendInfo", [](const Arg &a) -> QWidget * { return new FriendInfo(a, 0); });
    add("/friendInfoSet", withArgument<FriendInfoSet>());
    add("/addFriendConfirm", withArgument<AddFriendConfirm>());
    add("/my", plain<My>());
    add("/myInfo", plain<MyInfo>());
    // The two edit pages take the argument, unlike the other pages of this block, which are built
    // without one.
    add("/editNickname", withArgument<EditNicknameView>());
    add("/editSign", withArgument<EditSignView>());
    add("/myCollect", plain<MyCollect>());
    add("/setting", plain<Setting>());
    add("/recharge", plain<Recharge>());
    add("/wallet", plain<Wallet>());
    add("/coinStore", plain<CoinStorePage>());
    add("/goodNumber", plain<GoodNumberPage>());
    add("/billDetails", plain<BillDetails>());
    add("/vip", plain<VipView>());
    add("/uzone", plain<CircleHome>());
    add("/publish", plain<PublishUzone>());
    // Chat and ChatGroup take a plain QVariant instead of an optional. A missing argument
    // therefore becomes an invalid QVariant, and the page cannot tell it from an invalid one
    // passed on purpose.
    add("/chat", [](const Arg &a) -> QWidget * { return new Chat(a.value_or(QVariant())); });
    add("/chatGroup", [](const Arg &a) -> QWidget * { return new ChatGroup(a.value_or(QVariant())); });
    add("/videoPlay", withArgument<VideoPlayerWidget>());
}

// Builds a new page on each call and passes it no parent. The session is put together here and is
// not looked up in the conversation list.
QWidget *customerServiceChat()
{
    // Only these four fields are set; the others keep the defaults of SessionEntity.
    SessionEntity session;
    session.chatType = 3;
    session.id = QStringLiteral("10001");
    // The name is read from the current language at the time of the call, so a page that is
    // already built keeps the old text in its session after a language change.
    session.nickName = S::current()->my_customer_service();
    session.deleted = false;
    // The session travels inside a QVariant, the same form in which the "/chat" builder hands over
    // its argument.
    return new Chat(QVariant::fromValue(session));
}

} // namespace app_routes
