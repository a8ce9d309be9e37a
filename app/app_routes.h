#pragma once

class QWidget;

// The pages of the route table (app/router/routes.h): the app root knows every feature, so it is the one
// place that builds them.
namespace app_routes {

// Registers the page builder of every route of the table. Called by the app root's wiring at start-up.
void registerPageBuilders();

// The chat page with the customer-service account (not yet opened; callers open it with
// RouterManager::navigateTo, so on the desktop it lands in the detail pane when one is there).
QWidget *customerServiceChat();

} // namespace app_routes
