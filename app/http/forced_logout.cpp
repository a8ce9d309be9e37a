#include "app/http/forced_logout.h"

OrderedHooks<void()> &ForcedLogout::steps()
{
    static OrderedHooks<void()> hooks("ForcedLogout.steps");
    return hooks;
}

void ForcedLogout::run()
{
    steps().run();
}
