#pragma once

#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QWidget;

namespace app_index {

// How a route treats its argument.
enum class ArgumentRule {
    none,       // the builder takes no argument
    passedOn,   // handed to the page unchanged, whatever it is
    optionalTyped,  // must be of `typeName` when present
    requiredTyped,  // must be present and of `typeName`
};

struct RouteBuilder
{
    ArgumentRule rule = ArgumentRule::none;
    // The metatype name a typed argument must carry ("QString", "AuthedInfo", ...).
    QString typeName;
    // Builds the page; `arguments` has already passed the rule.
    std::function<QWidget *(const std::optional<QVariant> &arguments)> build;
};

// The named pages, in table order.
const std::vector<std::pair<QString, RouteBuilder>> &routes();
const RouteBuilder *findRoute(const QString &name);

// The root navigator's route factory: the Login page for an absent or unknown name, the route's
// page otherwise. An argument that breaks the route's rule is reported to diagnostics and gives
// the error page instead of the route's page. Never nullptr.
QWidget *onGenerateRoute(const QString &name, const std::optional<QVariant> &arguments = std::nullopt);

// The chat page with the customer-service account (not yet opened).
QWidget *customerServiceChat();

// The page shown when a route could not produce its page.
QWidget *errorPage();

} // namespace app_index
