/*
 * Checks that an environment variable wins over the default share address, and that unencrypted
 * endpoints are accepted for loopback hosts only.
 */
#include <gtest/gtest.h>

#include "engine/settings.h"

namespace settings_test {

TEST(Settings, EnvironmentOverridesBuildDefault)
{
    qputenv("TELVI_SHARE_BASE_URL", "https://share.example.org");
    EXPECT_EQ(Settings::shareBaseUrl(), QStringLiteral("https://share.example.org"));
    // The variable is process-wide, so it must not leak into later tests. The next read also shows
    // that the value is not cached from the first.
    qunsetenv("TELVI_SHARE_BASE_URL");
    EXPECT_NE(Settings::shareBaseUrl(), QStringLiteral("https://share.example.org"));
}

TEST(Settings, PlainSchemesOnlyForLoopback)
{
    struct Case {
        const char *url;
        bool allowed;
    };
    // Loopback excuses only http and ws, so ftp is refused there, and a private network address
    // does not count as loopback.
    const Case cases[] = {
        {"https://api.example.org", true}, {"wss://im.example.org/websocket", true},
        {"http://api.example.org", false}, {"ws://im.example.org/websocket", false},
        {"http://127.0.0.1:8080", true},   {"ws://localhost:9/websocket", true},
        {"http://[::1]:80", true},         {"ftp://127.0.0.1", false},
        {"http://10.0.0.1", false},        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Settings::isAllowedEndpoint(QUrl(QString::fromUtf8(c.url))), c.allowed) << c.url;
}

} // namespace settings_test
