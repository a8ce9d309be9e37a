// A picture address someone else sent opens under one rule: https, or plain http on this machine. The
// viewer refuses any other address at once, without a request and without reading a local file.
#include <gtest/gtest.h>

#include "app/components/zoomable_image_view.h"
#include "app/utils/other_utils.h"
#include "tests/support/scripted_tcp_server.h"
#include "tests/support/wait_until.h"

namespace peer_picture_test {

TEST(PeerPicture, OnlyHttpsOrPlainHttpOnThisMachineIsOpened)
{
    const struct {
        QString address;
        bool kept;
    } cases[] = {
        {QStringLiteral("https://cdn.example/p.png"), true},
        {QStringLiteral("http://127.0.0.1:8080/p.png"), true},
        {QStringLiteral("http://localhost/p.png"), true},
        {QStringLiteral("http://evil.example/p.png"), false},
        {QStringLiteral("http://10.0.0.1/p.png"), false},
        {QStringLiteral("file:///etc/passwd"), false},
        {QStringLiteral("/etc/passwd"), false},
        {QStringLiteral("../../etc/passwd"), false},
        {QStringLiteral("ftp://127.0.0.1/p.png"), false},
        {QStringLiteral("https://user:pw@cdn.example/p.png"), true},
        {QString(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        EXPECT_EQ(OtherUtils::peerPicture(c.address), c.kept ? c.address : QString());
    }
}

TEST(PeerPicture, TheViewerRefusesPlainHttpToAnotherHostWithoutARequest)
{
    ScriptedTcpServer server;
    ASSERT_NE(server.start(), 0);
    server.script(ScriptedTcpServer::Action::hold);
    // The same server named by an address that is not this machine's: refused before any request.
    const QString elsewhere =
        QStringLiteral("http://evil.example:%1/p.png").arg(server.port());
    ZoomableImageView refused(elsewhere, false);
    EXPECT_TRUE(refused.hasFailed());
    ZoomableImageView local(server.baseUrl() + QStringLiteral("/p.png"), false);
    EXPECT_FALSE(local.hasFailed());
    EXPECT_TRUE(test_wait::until([&] { return server.requestCount() == 1; }));
    test_wait::drain();
    EXPECT_EQ(server.requestCount(), 1);
}

} // namespace peer_picture_test
