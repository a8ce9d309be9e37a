#pragma once

#include "app/utils/ordered_hooks.h"

// The one app-wide forced log-out, run when the API host answers 40003 to 40009 and when the IM
// connection is told the account signed in elsewhere. Its steps belong to the features (disconnect IM,
// clear the conversation list and the friend cache, clear the current user and the cached login, show
// the login page on the root navigator); the app root installs them in that order. The common headers
// keep their values until the next login.
class ForcedLogout {
public:
    static OrderedHooks<void()> &steps();
    static void run();
};
