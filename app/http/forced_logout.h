#pragma once

// The one app-wide forced log-out, run when the service answers 40003 to 40009 and when the IM
// connection is told the account signed in elsewhere: disconnect IM, clear the conversation list and
// the friend cache, clear the current user (not awaited) and the cached login (not awaited), then show
// the login page on the root navigator. The common headers keep their values until the next login.
class ForcedLogout
{
public:
    static void run();
};
