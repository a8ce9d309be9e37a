#include "app/app_wiring.h"

namespace app_wiring {

namespace {

// Each section installs the hooks of one part of the foundation, in the order that part runs them.

void installHttpHooks()
{
}

void installImHooks()
{
}

void installAppRootHooks()
{
}

} // namespace

void install()
{
    installHttpHooks();
    installImHooks();
    installAppRootHooks();
}

} // namespace app_wiring
