// What a meeting room writes: its lines (with chat texts and names) go to the developer's console only,
// never into the diagnostics log, and no line anywhere holds the media room's access token.
#include "tests/meeting_room/meeting_room_test_fixture.h"

#include "app/desktop/desktop_diagnostics.h"
#include "tests/support/diagnostics_log.h"

namespace meeting_room_test {

namespace {

// A function-local static is built on first use, and a free function can reach it. That matters
// because a Qt message handler is a plain function pointer and cannot capture a list.
QStringList &consoleLines()
{
    static QStringList lines;
    return lines;
}

QtMessageHandler previousHandler = nullptr;

// Keeps a copy and then hands the line on, so the handler that was installed before still sees it.
// Without that step the diagnostics log could lack the room's lines merely because this collector
// had swallowed them.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    consoleLines() << message;
    if (previousHandler)
        previousHandler(type, context, message);
}

TEST_F(MeetingRoomTest, RoomLinesStayOutOfTheDiagnosticsLogAndNoLineHoldsTheToken)
{
    // Runs before the collector is installed, so a message handler set here becomes
    // previousHandler and is still reached through collect().
    DesktopDiagnostics::instance().installErrorHandlers();
    consoleLines().clear();
    previousHandler = qInstallMessageHandler(collect);

    annOpens();
    joins(bob);
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    oneSecond();
    const QString token = room()->token();
    ASSERT_FALSE(token.isEmpty());
    room()->join(bob.uid, QStringLiteral("Bob_1"));
    const QString secret = QStringLiteral("只给会议里的人看");
    // The chat line is itself JSON and travels as text inside the outer object's content, hence
    // the two dump() calls.
    const Json line{{"name", "Bob"}, {"content", secret.toStdString()}, {"userId", "b1"}, {"msgType", 0}};
    room()->sendData(bob.uid,
                     QByteArray::fromStdString(Json{{"msgType", 0}, {"content", line.dump()}}.dump()));
    room()->reportReconnectAttempt(1, 10);
    room()->setSpeakers({{bob.uid, 0.4}});
    room()->reportSenderStats(MediaRoom::AudioSenderStats{1000, 50, 0, 20, 3, 0.2});
    test_wait::drain();
    run(c->disconnect());

    // A refused connection logs its error's type.
    hub->failNextConnect(QString::fromLatin1(media_room_errors::kUnauthorized),
                         QStringLiteral("refused ") + token);
    // The failure prepared above carries the token in its text. The console must show only the
    // type, "unauthorized", so a line that printed the whole error would fail the token check.
    as(ann);
    LiveController::obtain().attachScreen(nullptr, true, QString(), kCode);
    ASSERT_TRUE(tornDown());

    qInstallMessageHandler(previousHandler);
    const QString console = consoleLines().join(QLatin1Char('\n'));
    // This positive check comes first because the absence checks below would also pass if nothing
    // had been written at all.
    EXPECT_TRUE(console.contains(QStringLiteral("收到消息: ")) && console.contains(secret))
        << "the room's lines were written to the console";
    EXPECT_TRUE(console.contains(QStringLiteral("会议连接失败: unauthorized")));
    EXPECT_FALSE(console.contains(token));
    const QString log = diagnostics_log::text();
    EXPECT_FALSE(log.contains(secret));
    EXPECT_FALSE(log.contains(QStringLiteral("收到消息")));
    EXPECT_FALSE(log.contains(token));
}

} // namespace

} // namespace meeting_room_test
