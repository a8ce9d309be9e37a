/*
 * Holds two process-wide hook lists, each created on first use; run goes through the clearing
 * steps before the login page's hooks.
 */
#include "app/http/forced_logout.h"

OrderedHooks<void()> &ForcedLogout::steps()
{
    static OrderedHooks<void()> hooks("ForcedLogout.steps");
    return hooks;
}

OrderedHooks<void()> &ForcedLogout::loginPage()
{
    static OrderedHooks<void()> hooks("ForcedLogout.loginPage");
    return hooks;
}

void ForcedLogout::run()
{
    clear();
    loginPage().run();
}

void ForcedLogout::clear()
{
    steps().run();
}
