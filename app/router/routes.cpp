/*
 * Turns a route name and an optional argument into a page widget. One table, shared by all the
 * functions here, starts with names and argument rules only; setPageBuilder() adds the builders,
 * and onGenerateRoute() finds the row, checks the argument against its rule and calls the builder.
 * A route therefore gives no page until its builder is registered. A rule that is broken gives an
 * error page instead of an exception.
 */
#include "app/router/routes.h"

#include <QLabel>
#include <QMetaType>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

#include "app/desktop/desktop_diagnostics.h"
#include "app/router/route_argument_error.h"
#include "engine/process_state.h"
#include "l10n/s.h"

namespace app_index {

namespace {

using Arg = std::optional<QVariant>;

// Where an unknown or absent name leads.
const char kFallbackRoute[] = "/login";

std::vector<std::pair<QString, RouteBuilder>> makeTable()
{
    const auto none = ArgumentRule::none;
    const auto passed = ArgumentRule::passedOn;
    const auto opt = ArgumentRule::optionalTyped;
    const auto req = ArgumentRule::requiredTyped;
    // typeName is compared as text with the argument's QMetaType name, so it must be spelled
    // exactly as Qt reports it, and a convertible type does not match. It stays empty for rules
    // that check no type.
    struct Row {
        const char *name;
        ArgumentRule rule;
        const char *typeName;
    };
    // Names are case-sensitive ("/addfriends" and "/newfriends" are all lower case).
    static const Row rows[] = {
        {"/", none, ""},
        {"/loginHelp", none, ""},
        {"/login", none, ""},
        {"/codeLogin", none, ""},
        {"/resetPsw", none, ""},
        {"/resetPsw2", passed, ""},
        {"/resetPsw3", passed, ""},
        {"/resetPhone", none, ""},
        {"/resetPhone2", passed, ""},
        {"/scannerPage", none, ""},
        {"/index", none, ""},
        {"/contact", none, ""},
        {"/addfriends", none, ""},
        {"/newfriends", none, ""},
        {"/selectPeople", opt, "ForwardMsgEntity"},
        {"/selectFriend", opt, "SelectFriendEntity"},
        {"/starMarkingList", none, ""},
        {"/editFriendRemarks", opt, "AuthedInfo"},
        {"/multiForwardDetail", opt, "ForwardMsgEntity"},
        {"/createGroup", opt, "QString"},
        {"/memberGroup", req, "MemberGroupArguments"},
        {"/manageGroup", passed, ""},
        {"/setGroupAdmin", passed, ""},
        {"/setGroupProhibitMsg", passed, ""},
        {"/myGroup", none, ""},
        {"/applyGroupMember", passed, ""},
        {"/groupNotice", passed, ""},
        {"/editGroupNotice", passed, ""},
        {"/editGroupInfo", passed, ""},
        {"/groupQrCode", passed, ""},
        {"/searchGroupInfo", opt, "GroupInfoEntity"},
        {"/friendInfo", opt, "AuthedInfo"},
        {"/friendInfoSet", opt, "AuthedInfo"},
        {"/addFriendConfirm", opt, "AuthedInfo"},
        {"/my", none, ""},
        {"/myInfo", none, ""},
        {"/editNickname", req, "QString"},
        {"/editSign", req, "QString"},
        {"/myCollect", none, ""},
        {"/setting", none, ""},
        {"/recharge", none, ""},
        {"/wallet", none, ""},
        {"/coinStore", none, ""},
        {"/goodNumber", none, ""},
        {"/billDetails", none, ""},
        {"/vip", none, ""},
        {"/uzone", none, ""},
        {"/publish", none, ""},
        {"/chat", passed, ""},
        {"/chatGroup", passed, ""},
        {"/videoPlay", req, "QString"},
    };
    std::vector<std::pair<QString, RouteBuilder>> table;
    for (const Row &row : rows)
        table.emplace_back(QString::fromLatin1(row.name),
                           RouteBuilder{row.rule, QString::fromLatin1(row.typeName), {}});
    return table;
}

// Built on first use. No row is added or removed afterwards, so the pointers handed out by
// findMutable() and findRoute() stay valid while builders change.
std::vector<std::pair<QString, RouteBuilder>> &table()
{
    static auto t = makeTable();
    return t;
}

// The registered pages go with the process state; the names and rules never change.
PROCESS_STATE_RESET("app_index routes", [] {
    for (auto &entry : table())
        entry.second.build = nullptr;
});

QString typeNameOf(const QVariant &v)
{
    const char *name = v.metaType().name();
    // Qt returns a null name for an invalid metatype.
    return name ? QString::fromLatin1(name) : QStringLiteral("(none)");
}

RouteBuilder *findMutable(const QString &name)
{
    for (auto &[routeName, builder] : table()) {
        if (routeName == name)
            return &builder;
    }
    return nullptr;
}

} // namespace

// What the app shows when a page could not be built.
QWidget *errorPage()
{
    // The page has no parent, so whoever receives it takes ownership.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("Error"));
    auto *layout = new QVBoxLayout(page);
    auto *label = new QLabel(S::current()->route_error_page(), page);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    return page;
}

const std::vector<std::pair<QString, RouteBuilder>> &routes()
{
    return table();
}

const RouteBuilder *findRoute(const QString &name)
{
    return findMutable(name);
}

// Registering again replaces the earlier builder. An unknown name throws, so a misspelt route
// shows up at registration rather than when it is opened.
void setPageBuilder(const QString &name, PageBuilder build)
{
    RouteBuilder *route = findMutable(name);
    if (!route)
        throw std::invalid_argument("no route named " + name.toStdString() + " in the route table");
    route->build = std::move(build);
}

QStringList namesWithoutPage()
{
    QStringList names;
    for (const auto &[name, builder] : table()) {
        if (!builder.build)
            names << name;
    }
    return names;
}

QWidget *onGenerateRoute(const QString &name, const std::optional<QVariant> &arguments)
{
    const RouteBuilder *builder = name.isEmpty() ? nullptr : findRoute(name);
    if (!builder) {
        // Empty and unknown names both land here, and their argument is dropped. The pointer is
        // used unchecked, so the fallback route must keep its row in the table.
        const RouteBuilder *login = findRoute(QString::fromLatin1(kFallbackRoute));
        return login->build ? login->build(std::nullopt) : nullptr;
    }
    // This precedes the argument check: a route without a builder gives nullptr even for a wrong
    // argument, and nothing is reported.
    if (!builder->build)
        return nullptr;

    // A null QVariant is no argument at all.
    const Arg argument = arguments && arguments->isValid() ? arguments : std::nullopt;

    // For example, "/videoPlay" requires a QString: no argument gives "needs an argument of type
    // QString", and an int gives "expects QString, got int". "/createGroup" accepts a missing
    // argument but refuses an int in the same way.
    if (builder->rule == ArgumentRule::optionalTyped || builder->rule == ArgumentRule::requiredTyped) {
        QString problem;
        if (!argument) {
            if (builder->rule == ArgumentRule::requiredTyped)
                problem =
                    QStringLiteral("route %1 needs an argument of type %2").arg(name, builder->typeName);
        } else if (typeNameOf(*argument) != builder->typeName) {
            problem = QStringLiteral("route %1 expects %2, got %3")
                          .arg(name, builder->typeName, typeNameOf(*argument));
        }
        if (!problem.isEmpty()) {
            // The error is wrapped without being thrown, so it gets reported while the caller
            // still receives a widget to show.
            DesktopDiagnostics::instance().reportUiError(
                std::make_exception_ptr(RouteArgumentError(problem.toStdString())));
            return errorPage();
        }
    }
    // Under the none rule a supplied argument is silently dropped. Under passedOn it arrives
    // unchecked, so that builder must cope with any type and with nullopt.
    return builder->build(builder->rule == ArgumentRule::none ? std::nullopt : argument);
}

} // namespace app_index
