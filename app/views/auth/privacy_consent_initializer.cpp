#include "app/views/auth/privacy_consent_initializer.h"

namespace {
bool g_initialized = false;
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
}
