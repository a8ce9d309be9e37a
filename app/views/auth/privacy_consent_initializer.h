#pragma once

// The one-time initialisation after the user's consent. The app root only asks whether it has
// run in this process.
class PrivacyConsentInitializer {
public:
    static bool hasInitialized();
    // Set at the end of the consent-time initialisation.
    static void markInitialized();
    // Tests only: back to "not run".
    static void resetForTest();
};
