#pragma once

#include "app/utils/ordered_hooks.h"

// The one app-wide clear sequence. Its steps belong to the features (disconnect IM, clear the conversation
// list, the friend, group and people-picker caches, clear the current user and the cached login); the app
// root installs them in that order, and the login page after them.
// The forced log-out (the API host answers 40003 to 40009, or the IM connection is told the account signed
// in elsewhere) runs the steps and shows the login page; the user's own log-out, a refused login and an
// account switch run the steps alone and show their next page themselves. The common headers keep their
// values until the next login.
class ForcedLogout {
public:
    static OrderedHooks<void()> &steps();
    // Shows the login page on the root navigator.
    static OrderedHooks<void()> &loginPage();
    // The steps, then the login page.
    static void run();
    // The steps alone.
    static void clear();
};
