#include "app/views/auth/privacy_consent_initializer.h"

#include "engine/process_state.h"

namespace {
bool g_initialized = false;
const bool kReset = process_state::registerReset("PrivacyConsentInitializer", [] { g_initialized = false; });
} // namespace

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
}
