#include "app/router/routes.h"

#include <QLabel>
#include <QMetaType>
#include <QVBoxLayout>
#include <QWidget>

#include "app/desktop/desktop_diagnostics.h"
#include "app/desktop/f_tab_bar.h"
#include "app/dynamics/views/publish_uzone.h"
#include "app/router/route_argument_error.h"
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

namespace app_index {

namespace {

using Arg = std::optional<QVariant>;

template <typename Page>
RouteBuilder plain()
{
    return {ArgumentRule::none, QString(), [](const Arg &) -> QWidget * { return new Page; }};
}

template <typename Page>
RouteBuilder passedOn()
{
    return {ArgumentRule::passedOn, QString(), [](const Arg &a) -> QWidget * { return new Page(a); }};
}

template <typename Page>
RouteBuilder typed(ArgumentRule rule, const char *typeName)
{
    return {rule, QString::fromLatin1(typeName), [](const Arg &a) -> QWidget * { return new Page(a); }};
}

std::vector<std::pair<QString, RouteBuilder>> makeRoutes()
{
    const auto opt = ArgumentRule::optionalTyped;
    const auto req = ArgumentRule::requiredTyped;
    std::vector<std::pair<QString, RouteBuilder>> r;
    const auto add = [&r](const char *name, RouteBuilder b) { r.emplace_back(QString::fromLatin1(name), std::move(b)); };

    add("/", plain<FTabBar>());
    add("/loginHelp", plain<LoginHelp>());
    add("/login", plain<Login>());
    add("/codeLogin", {ArgumentRule::none, QString(), [](const Arg &) -> QWidget * {
                           return new CodeLogin(false, QString(), QString(), QString());
                       }});
    add("/resetPsw", plain<ResetPsw1>());
    add("/resetPsw2", passedOn<ResetPsw2>());
    add("/resetPsw3", passedOn<ResetPsw3>());
    add("/resetPhone", plain<ResetPhone1>());
    add("/resetPhone2", passedOn<ResetPhone2>());
    add("/scannerPage", plain<ScannerPage>());
    add("/index", {ArgumentRule::none, QString(), [](const Arg &) -> QWidget * { return new Index(false, std::nullopt); }});
    add("/contact", plain<Contact>());
    add("/addfriends", plain<AddFriends>());
    add("/newfriends", {ArgumentRule::none, QString(), [](const Arg &) -> QWidget * { return new NewFriends(false); }});
    add("/selectPeople", typed<SelectPeople>(opt, "ForwardMsgEntity"));
    add("/selectFriend", typed<SelectFriend>(opt, "SelectFriendEntity"));
    add("/starMarkingList", plain<StarMarkingList>());
    add("/editFriendRemarks", typed<EditFriendRemarks>(opt, "AuthedInfo"));
    add("/multiForwardDetail", typed<MultiForwardDetail>(opt, "ForwardMsgEntity"));
    add("/createGroup", typed<CreateGroup>(opt, "QString"));
    add("/memberGroup", typed<MemberGroup>(req, "MemberGroupArguments"));
    add("/manageGroup", passedOn<ManageGroup>());
    add("/setGroupAdmin", passedOn<SetGroupAdmin>());
    add("/setGroupProhibitMsg", passedOn<SetGroupProhibitMsg>());
    add("/myGroup", plain<MyGroup>());
    add("/applyGroupMember", passedOn<ApplyGroupMember>());
    add("/groupNotice", passedOn<GroupNotice>());
    add("/editGroupNotice", passedOn<EditGroupNotice>());
    add("/editGroupInfo", passedOn<EditGroupInfo>());
    add("/groupQrCode", passedOn<GroupQrcode>());
    add("/searchGroupInfo", typed<SearchGroupInfo>(opt, "GroupInfoEntity"));
    add("/friendInfo", {opt, QStringLiteral("AuthedInfo"), [](const Arg &a) -> QWidget * { return new FriendInfo(a, 0); }});
    add("/friendInfoSet", typed<FriendInfoSet>(opt, "AuthedInfo"));
    add("/addFriendConfirm", typed<AddFriendConfirm>(opt, "AuthedInfo"));
    add("/my", plain<My>());
    add("/myInfo", plain<MyInfo>());
    add("/editNickname", typed<EditNicknameView>(req, "QString"));
    add("/editSign", typed<EditSignView>(req, "QString"));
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
    add("/chat", {ArgumentRule::passedOn, QString(), [](const Arg &a) -> QWidget * { return new Chat(a.value_or(QVariant())); }});
    add("/chatGroup",
        {ArgumentRule::passedOn, QString(), [](const Arg &a) -> QWidget * { return new ChatGroup(a.value_or(QVariant())); }});
    add("/videoPlay", typed<VideoPlayerWidget>(req, "QString"));
    return r;
}

QString typeNameOf(const QVariant &v)
{
    const char *name = v.metaType().name();
    return name ? QString::fromLatin1(name) : QStringLiteral("(none)");
}

} // namespace

// What the app shows when a page could not be built.
QWidget *errorPage()
{
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Error"));
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(QStringLiteral("错误页面"), page);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

const std::vector<std::pair<QString, RouteBuilder>> &routes()
{
    static const auto table = makeRoutes();
    return table;
}

const RouteBuilder *findRoute(const QString &name)
{
    for (const auto &[routeName, builder] : routes()) {
        if (routeName == name)
            return &builder;
    }
    return nullptr;
}

QWidget *onGenerateRoute(const QString &name, const std::optional<QVariant> &arguments)
{
    const RouteBuilder *builder = name.isEmpty() ? nullptr : findRoute(name);
    if (!builder)
        return new Login;

    // A null QVariant is no argument at all.
    const Arg argument = arguments && arguments->isValid() ? arguments : std::nullopt;

    if (builder->rule == ArgumentRule::optionalTyped || builder->rule == ArgumentRule::requiredTyped) {
        QString problem;
        if (!argument) {
            if (builder->rule == ArgumentRule::requiredTyped)
                problem = QStringLiteral("route %1 needs an argument of type %2").arg(name, builder->typeName);
        } else if (typeNameOf(*argument) != builder->typeName) {
            problem = QStringLiteral("route %1 expects %2, got %3").arg(name, builder->typeName, typeNameOf(*argument));
        }
        if (!problem.isEmpty()) {
            DesktopDiagnostics::instance().reportUiError(std::make_exception_ptr(RouteArgumentError(problem.toStdString())));
            return errorPage();
        }
    }
    return builder->build(builder->rule == ArgumentRule::none ? std::nullopt : argument);
}

QWidget *customerServiceChat()
{
    SessionEntity session;
    session.chatType = 3;
    session.id = QStringLiteral("10001");
    session.nickName = QStringLiteral("Telvi客服");
    session.deleted = false;
    return new Chat(QVariant::fromValue(session));
}

} // namespace app_index
