#pragma once

#include <QPointer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

class EventBus;
class Navigator;
class PluginRegistrar;
class QWidget;
struct EngineEntryContext;

// The app library's entry and its process-wide anchors.
namespace app_main {

// The time allowed to one attempt of one start-up step.
inline constexpr std::chrono::milliseconds kStepTimeout{15000};

// The key of the root navigator: made anew by every _buildApp; the root sets `navigator` once the
// navigator exists, and it reads as null after the navigator is gone.
struct NavigatorKey {
    QPointer<Navigator> navigator;
};

// The entry called by the engine: installs the diagnostics error handlers and returns the start-up screen
// (owned by the caller), which runs the four start-up steps and then shows the app root.
QWidget *main(const EngineEntryContext *context);

// Builds the app root; replaces navigatorKey() with a new key.
QWidget *_buildApp();

// The action of the "network" start-up step.
QCoro::Task<void> _initializeNetwork();

// The current root navigator key. Throws std::logic_error before the first _buildApp.
std::shared_ptr<NavigatorKey> navigatorKey();

// The one app-wide event bus (created at first use, kept for the process).
EventBus &eventBus();

} // namespace app_main
