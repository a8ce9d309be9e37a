#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

// The route table of the root navigator: the names of the app's pages, in order, with the rule each
// applies to its argument. The pages themselves belong to the features above the router; the app root
// registers one builder per name at start-up (app/app_routes.cpp).
namespace app_index {

// How a route treats its argument.
enum class ArgumentRule {
    none,          // the builder takes no argument
    passedOn,      // handed to the page unchanged, whatever it is
    optionalTyped, // must be of `typeName` when present
    requiredTyped, // must be present and of `typeName`
};

// Builds the page; `arguments` has already passed the route's rule (always none for a route that
// takes no argument).
using PageBuilder = std::function<QWidget *(const std::optional<QVariant> &arguments)>;

struct RouteBuilder {
    ArgumentRule rule = ArgumentRule::none;
    // The metatype name a typed argument must carry ("QString", "AuthedInfo", ...).
    QString typeName;
    // Empty until the app root registers the page.
    PageBuilder build;
};

// The named pages, in table order.
const std::vector<std::pair<QString, RouteBuilder>> &routes();
const RouteBuilder *findRoute(const QString &name);

// Registers the page of a route of the table. Throws std::invalid_argument for a name that is not in
// the table (a misspelt registration must not pass silently). A second registration replaces the first.
void setPageBuilder(const QString &name, PageBuilder build);
// The table's names that have no page yet, in table order (empty once the app root has registered).
QStringList namesWithoutPage();

// The root navigator's route factory: the login page ("/login") for an absent or unknown name, the
// route's page otherwise. An argument that breaks the route's rule is reported to diagnostics and gives
// the error page instead of the route's page. nullptr only when the page was never registered (the
// navigator then shows the error page).
QWidget *onGenerateRoute(const QString &name, const std::optional<QVariant> &arguments = std::nullopt);

// The page shown when a route could not produce its page.
QWidget *errorPage();

} // namespace app_index
