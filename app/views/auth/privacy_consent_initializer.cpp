/*
 * Runs a one-time setup whose concurrent callers share one result. The first caller publishes a
 * SharedOutcome, runs the steps and completes or fails it; callers arriving meanwhile wait on the
 * same object, and later ones return at once on the flag.
 */
#include "app/views/auth/privacy_consent_initializer.h"

#include <exception>
#include <optional>

#include "app/utils/oss_client.h"
#include "app/utils/shared_outcome.h"
#include "app/views/bubble/bubble_notifier.h"
#include "app/views/live/controller/pip_controller.h"
#include "engine/process_state.h"
#include "engine/settings.h"

namespace {

bool g_initialized = false;

// The setup in progress; callers during it share its outcome.
std::optional<SharedOutcome<void>> &running()
{
    static std::optional<SharedOutcome<void>> outcome;
    return outcome;
}

PROCESS_STATE_RESET("PrivacyConsentInitializer", [] {
    g_initialized = false;
    running().reset();
});

QCoro::Task<void> runSetup()
{
    // The map view that other builds tell about the consent, with its platform keys, has no desktop
    // counterpart: nothing to declare here.
    OssClient::bindTokenEndpoint(Settings::apiBaseUrl() +
                                 QLatin1String(PrivacyConsentInitializer::kTokenEndpointPath));
    auto bubble = BubbleNotifier::instance().load(); // docs/coroutines.md
    co_await std::move(bubble);
    PipController::ensureRegistered();
    g_initialized = true;
}

} // namespace

QCoro::Task<void> PrivacyConsentInitializer::initialize(QPointer<QWidget> context)
{
    Q_UNUSED(context);
    if (g_initialized)
        co_return;
    if (running()) {
        // Copied because the first caller empties the shared slot while this one may still be
        // waiting.
        const SharedOutcome<void> joining = *running();
        co_await joining;
        co_return;
    }
    SharedOutcome<void> outcome;
    // Published before the first suspension, or a second call during the wait would start another
    // setup.
    running() = outcome;
    try {
        auto setup = runSetup();
        co_await std::move(setup);
        outcome.complete();
    } catch (...) {
        outcome.fail(std::current_exception());
    }
    // A reset during the wait may have let a newer run fill the slot; only this run's own entry is
    // removed.
    if (running() && *running() == outcome)
        running().reset();
    // Hands a stored error to the first caller too.
    co_await outcome;
}

bool PrivacyConsentInitializer::hasInitialized()
{
    return g_initialized;
}

void PrivacyConsentInitializer::markInitialized()
{
    g_initialized = true;
}

void PrivacyConsentInitializer::resetForTest()
{
    g_initialized = false;
    running().reset();
}
