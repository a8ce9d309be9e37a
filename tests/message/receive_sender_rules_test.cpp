#include "tests/message/receive_test_fixture.h"

#include <functional>
#include <optional>

#include "app/router/navigator.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/video_chat_vm.h"
#include "app/views/message/chat_message_event_processor.h"
#include "app/views/message/received_fingerprints.h"

namespace receive_sender_rules_test {

namespace {

using namespace receive_test;

using ReceiveSenderRulesTest = ReceiveTest;

QString call(const QString &caller, const std::optional<QString> &callee = kMe,
             const std::optional<QString> &group = std::nullopt)
{
    CallEntity entity;
    entity.mode = 2;
    entity.fromUserId = caller;
    entity.toUserId = callee;
    entity.gid = group;
    entity.chanId = QStringLiteral("ch");
    return entity.toJsonText();
}

TEST(ReceiveSessionIds, ASessionIdBelongsToAUserOnlyAsPrefixUnderscoreId)
{
    struct Case {
        const char *sender;
        const char *user;
        bool matches;
    };
    const Case cases[] = {
        {"desktop_p1", "p1", true},    {"android_p1", "p1", true}, {"desktop_p2", "p1", false},
        {"desktop_xp1", "p1", false},  // ends with the id but not after "_"
        {"desktop_a_p1", "p1", false}, // the session of user "a_p1"
        {"_p1", "p1", false},          // no platform
        {"p1", "p1", false},           {"desktop_", "", false},    {"", "p1", false},
        {"desktop_p1", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.sender) + " / " + c.user);
        EXPECT_EQ(
            ChatMessageEventProcessor::isSessionOf(QString::fromUtf8(c.sender), QString::fromUtf8(c.user)),
            c.matches);
    }
}

// Whether a frame is taken from its sender: taken frames show their effect, dropped ones leave no trace
// but one diagnostics line naming the typeu and the reason.
TEST_F(ReceiveSenderRulesTest, AFrameIsTakenOnlyFromTheSenderItClaims)
{
    Navigator root; // the incoming-call screen needs one
    root.setRoot(true);
    using Probe = std::function<bool(ReceiveSenderRulesTest &)>;
    const Probe stored = [](ReceiveSenderRulesTest &t) {
        return t.chat().getMessageByFp(QStringLiteral("p1"), 0, QStringLiteral("fp-1")) != nullptr ||
               t.recordCount(QStringLiteral("10000")) + t.recordCount(QStringLiteral("10011")) +
                       t.recordCount(QStringLiteral("10001")) + t.recordCount(QStringLiteral("p2")) >
                   0;
    };
    const Probe groupStored = [](ReceiveSenderRulesTest &t) {
        return t.recordCount(QStringLiteral("g1"), 2) > 0;
    };
    const Probe callOpened = [](ReceiveSenderRulesTest &) {
        return CallWaitingService::instance().incomingCall().has_value();
    };
    struct Case {
        const char *name;
        std::int64_t typeu;
        QString from;
        QString content;
        QString dropReason; // empty: taken
        Probe taken;        // none: only the diagnostics say
    };
    const QString p1 = QStringLiteral("p1");
    const Case cases[] = {
        // One-to-one messages.
        {"3 from the author's desktop session",
         3,
         session(p1),
         body(p1, kMe, QStringLiteral("a")),
         {},
         stored},
        {"3 from the author's phone session",
         3,
         QStringLiteral("android_p1"),
         body(p1, kMe, QStringLiteral("a")),
         {},
         stored},
        {"3 from another user's session", 3, session(QStringLiteral("p2")),
         body(p1, kMe, QStringLiteral("a")), QStringLiteral("senderNotBodySender"), stored},
        {"3 from a user whose id ends like the author's", 3, QStringLiteral("desktop_x_p1"),
         body(p1, kMe, QStringLiteral("a")), QStringLiteral("senderNotBodySender"), stored},
        {"3 without a sender", 3, QString(), body(p1, kMe, QStringLiteral("a")),
         QStringLiteral("senderNotBodySender"), stored},
        {"3 in my name from a peer", 3, session(p1), body(kMe, QStringLiteral("p2"), QStringLiteral("a")),
         QStringLiteral("senderNotBodySender"), stored},
        {"3 of mine from my other session",
         3,
         QStringLiteral("android_me"),
         body(kMe, QStringLiteral("p2"), QStringLiteral("a")),
         {},
         stored},
        {"3 from the service, system notices",
         3,
         kService,
         body(QStringLiteral("10000"), kMe, QStringLiteral("a")),
         {},
         stored},
        {"3 from the service, safety academy",
         3,
         kService,
         body(QStringLiteral("10011"), kMe, QStringLiteral("a")),
         {},
         stored},
        {"3 from the service, mine to customer service",
         3,
         kService,
         body(kMe, QStringLiteral("10001"), QStringLiteral("a")),
         {},
         stored},
        {"3 from the service in a user's name", 3, kService, body(p1, kMe, QStringLiteral("a")),
         QStringLiteral("notSystemConversation"), stored},
        {"3 from a user in the name of the system", 3, session(p1),
         body(QStringLiteral("10000"), kMe, QStringLiteral("a")), QStringLiteral("senderNotBodySender"),
         stored},
        // Group messages and the service's group events.
        {"45 from the author's session",
         45,
         session(p1),
         groupBody(p1, QStringLiteral("g1"), QStringLiteral("a"), QStringLiteral("g-fp")),
         {},
         groupStored},
        {"45 from another user's session", 45, session(QStringLiteral("p2")),
         groupBody(p1, QStringLiteral("g1"), QStringLiteral("a"), QStringLiteral("g-fp")),
         QStringLiteral("senderNotBodySender"), groupStored},
        {"45 relayed by the service",
         45,
         kService,
         groupBody(p1, QStringLiteral("g1"), QStringLiteral("a"), QStringLiteral("g-fp")),
         {},
         groupStored},
        {"45 group event 92 from a member", 45, session(p1),
         groupBody(p1, QStringLiteral("g1"), QStringLiteral(R"({"groupId":"g1","members":[]})"),
                   QStringLiteral("g-fp"), 92),
         QStringLiteral("groupEventNotFromService"), groupStored},
        {"45 group event 94 from a member", 45, session(p1),
         groupBody(p1, QStringLiteral("g1"),
                   QStringLiteral(R"({"groupId":"g1","members":[{"user_uid":"me"}]})"),
                   QStringLiteral("g-fp"), 94),
         QStringLiteral("groupEventNotFromService"), groupStored},
        {"45 group event 98 from a member", 45, session(p1),
         groupBody(p1, QStringLiteral("g1"), QStringLiteral("{}"), QStringLiteral("g-fp"), 98),
         QStringLiteral("groupEventNotFromService"), groupStored},
        {"45 group event 99 from a member", 45, session(p1),
         groupBody(p1, QStringLiteral("g1"), QStringLiteral("{}"), QStringLiteral("g-fp"), 99),
         QStringLiteral("groupEventNotFromService"), groupStored},
        {"45 group event 95 from the service",
         45,
         kService,
         groupBody(p1, QStringLiteral("g1"), QStringLiteral("{}"), QStringLiteral("g-fp"), 95),
         {},
         groupStored},
        // Calls.
        {"17 from the caller's session", 17, session(p1), call(p1), {}, callOpened},
        {"17 naming another caller", 17, session(QStringLiteral("p2")), call(p1),
         QStringLiteral("senderNotCaller"), callOpened},
        {"17 from the service", 17, kService, call(p1), QStringLiteral("senderNotCaller"), callOpened},
        {"17 to another user", 17, session(p1), call(p1, QStringLiteral("p2")),
         QStringLiteral("notAddressedToMe"), callOpened},
        {"17 of a group call to another member", 17, session(p1),
         call(p1, QStringLiteral("p2"), QStringLiteral("g1")), QStringLiteral("notAddressedToMe"),
         callOpened},
        {"17 of a group call to me", 17, session(p1), call(p1, kMe, QStringLiteral("g1")), {}, callOpened},
        {"17 naming no callee", 17, session(p1), call(p1, std::nullopt), QStringLiteral("notAddressedToMe"),
         callOpened},
        // The peer's two-way clear keeps its own check.
        {"56 naming another user",
         56,
         session(QStringLiteral("p2")),
         p1,
         QStringLiteral("senderNotPeer"),
         {}},
        {"56 from the service", 56, kService, p1, QStringLiteral("senderNotPeer"), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dropLine =
            QStringLiteral("im.frame.dropped typeu%1.%2\n").arg(c.typeu).arg(c.dropReason);
        const QString logBefore = diagnosticsLog();
        const int dropsBefore = int(logBefore.count(QStringLiteral("im.frame.dropped")));
        const int sameBefore = int(logBefore.count(dropLine));

        receive(c.typeu, c.from, c.content);

        const QString log = diagnosticsLog();
        const bool taken = c.dropReason.isEmpty();
        EXPECT_EQ(int(log.count(QStringLiteral("im.frame.dropped"))), dropsBefore + (taken ? 0 : 1));
        if (!taken) {
            EXPECT_EQ(int(log.count(dropLine)), sameBefore + 1) << log.toStdString();
        }
        if (c.taken) {
            EXPECT_EQ(c.taken(*this), taken);
        }

        // Each case starts from an empty store, nothing received before and no call.
        for (const char *id : {"p1", "p2", "g1", "10000", "10001", "10011"}) {
            for (const int chatType : {0, 2})
                chat().releaseMessageList(QString::fromLatin1(id), chatType);
        }
        ReceivedFingerprints::instance().clear();
        endCall();
    }
}

TEST_F(ReceiveSenderRulesTest, TheServicesNoticesAreTakenOnlyFromTheServiceIdentity)
{
    struct Case {
        std::int64_t typeu;
        QString content;
    };
    const Case cases[] = {
        {7, QString()},
        {8, QStringLiteral("{}")},
        {10, QString()},
        {51, QStringLiteral(R"({"gid":"g1","nnewGroupName":"n"})")},
        {52, QStringLiteral(R"({"friendUserUid":"p1","isBlackmail":"1","localUserUid":"p2"})")},
        {53, QStringLiteral(R"({"groupId":"g2","notifyCount":1})")},
        {60, QStringLiteral(R"({"friendUserUid":"p5","localUserUid":"p6"})")},
        {63, QStringLiteral("fp-x")},
        {64, QStringLiteral(R"({"gId":"g1","avatarUpdateTime":"1"})")},
        {65, QString()},
    };
    for (const Case &c : cases) {
        for (const QString &from : {session(QStringLiteral("p1")), QStringLiteral("0"), kService}) {
            SCOPED_TRACE(QStringLiteral("typeu %1 from %2").arg(c.typeu).arg(from).toStdString());
            const bool fromService = from == kService;
            const QString log = diagnosticsLog();
            const QString dropLine = QStringLiteral("im.frame.dropped typeu%1.notFromService\n").arg(c.typeu);
            const int before = int(log.count(dropLine));

            receive(c.typeu, from, c.content);

            EXPECT_EQ(int(diagnosticsLog().count(dropLine)), before + (fromService ? 0 : 1));
            if (c.typeu == 51 || c.typeu == 53) {
                const QString group = c.typeu == 51 ? QStringLiteral("g1") : QStringLiteral("g2");
                EXPECT_EQ(conversation(group).has_value(), fromService);
            }
        }
    }
}

} // namespace

} // namespace receive_sender_rules_test
