#include <QList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/desktop/desktop_tray.h"
#include "app/utils/app_state.h"
#include "app/views/message/session_vm.h"
#include "engine/binary_messenger.h"
#include "engine/standard_method_codec.h"
#include "tests/support/wait_until.h"

namespace tray_test {

namespace {

// The host's side of the tray channel: records every count it is sent and answers as told. With `hold`
// the answers wait until the test releases them, so replies can arrive in any order.
class FakeTrayHost {
public:
    enum class Answer { success, error, noHandler };

    explicit FakeTrayHost(Answer answer = Answer::success) { setAnswer(answer); }

    void setAnswer(Answer answer)
    {
        m_answer = answer;
        if (answer == Answer::noHandler) {
            messenger.setMessageHandler(QString::fromLatin1(DesktopTray::kChannelName), nullptr);
            return;
        }
        messenger.setMessageHandler(QString::fromLatin1(DesktopTray::kChannelName),
                                    [this](const QByteArray &message, BinaryReply reply) {
                                        const auto call = StandardMethodCodec::decodeMethodCall(message);
                                        if (!call.isOk() || call->method() != DesktopTray::kSetUnreadCount) {
                                            counts << -1; // anything else on the channel is a fault
                                            reply(QByteArray());
                                            return;
                                        }
                                        counts << call->arguments().longValue();
                                        QByteArray answer =
                                            m_answer == Answer::success
                                                ? StandardMethodCodec::encodeSuccessEnvelope()
                                                : StandardMethodCodec::encodeErrorEnvelope("invalid_count");
                                        if (hold)
                                            held.push_back([reply, answer] { reply(answer); });
                                        else
                                            reply(answer);
                                    });
    }

    // Answers the held call at `index` (in arrival order).
    void release(size_t index) { held.at(index)(); }

    BinaryMessenger messenger;
    QList<qint64> counts;
    bool hold = false;
    std::vector<std::function<void()>> held;

private:
    Answer m_answer = Answer::success;
};

// A count the test sets, and the notification the tray listens to.
struct ManualCount {
    int value = 0;
    std::function<void()> notify;

    DesktopTray::UnreadSource source()
    {
        DesktopTray::UnreadSource s;
        s.total = [this] { return value; };
        s.onChange = [this](std::function<void()> changed) {
            notify = std::move(changed);
            return QMetaObject::Connection();
        };
        return s;
    }

    void set(int v)
    {
        value = v;
        notify();
    }
};

} // namespace

TEST(DesktopTray, SendsOnlyChangesOfTheClampedCount)
{
    struct Case {
        const char *what;
        std::vector<int> totals; // the first is the total at creation, each later one is notified
        QList<qint64> sent;
    };
    const std::vector<Case> cases = {
        {"0 then 3 twice: one message with 3", {0, 3, 3}, {0, 3}},
        {"inconsistent rows count as 0", {-2}, {0}},
        {"negative after 0 is still 0", {0, -2, 0}, {0}},
        {"up and down", {4, 4, 1, 0, 0, 7}, {4, 1, 0, 7}},
    };
    for (const Case &c : cases) {
        FakeTrayHost host;
        ManualCount count;
        count.value = c.totals.front();
        DesktopTray tray(count.source(), &host.messenger);
        for (size_t i = 1; i < c.totals.size(); ++i)
            count.set(c.totals[i]);
        WAIT_EQ(host.counts.size(), c.sent.size(), 2000);
        test_wait::drain();
        EXPECT_EQ(host.counts, c.sent) << c.what;
        EXPECT_EQ(tray.lastPublished(), std::optional<int>(int(c.sent.last()))) << c.what;
    }
}

TEST(DesktopTray, FollowsTheConversationListTotal)
{
    FakeTrayHost host;
    SessionVm &vm = SessionVm::instance();
    DesktopTray tray(vm, &host.messenger);
    SessionVm::SessionUpdate three;
    three.flagNumToAdd = 3;
    vm.updateSessions(QStringLiteral("u1"), 0, three);
    // Another conversation changes without unread messages: the total stays 3.
    SessionVm::SessionUpdate renamed;
    renamed.nickname = QStringLiteral("新名字");
    vm.updateSessions(QStringLiteral("u2"), 0, renamed);
    WAIT_EQ(host.counts.size(), 2, 2000);
    test_wait::drain();
    EXPECT_EQ(host.counts, (QList<qint64>{0, 3}));
    vm.clearAll();
    WAIT_EQ(host.counts, (QList<qint64>{0, 3, 0}), 2000);
}

TEST(DesktopTray, AFailedPublicationIsForgottenSoTheNextNotificationPublishesAgain)
{
    struct Case {
        const char *what;
        FakeTrayHost::Answer answer;
    };
    const std::vector<Case> cases = {
        {"error reply", FakeTrayHost::Answer::error},
        {"no handler on the host side", FakeTrayHost::Answer::noHandler},
    };
    for (const Case &c : cases) {
        FakeTrayHost host(c.answer);
        ManualCount count;
        count.value = 2;
        DesktopTray tray(count.source(), &host.messenger);
        ASSERT_TRUE(test_wait::until([&] { return !tray.lastPublished().has_value(); }, 2000)) << c.what;

        host.setAnswer(FakeTrayHost::Answer::success);
        count.set(2); // the same total: published again all the same
        WAIT_EQ(tray.lastPublished(), std::optional<int>(2), 2000);
        const qint64 failedSends = c.answer == FakeTrayHost::Answer::noHandler ? 0 : 1;
        WAIT_EQ(host.counts.size(), failedSends + 1, 2000);
        EXPECT_EQ(host.counts.last(), 2) << c.what;
        // Once delivered, the same total is not sent again.
        count.set(2);
        test_wait::drain();
        EXPECT_EQ(host.counts.size(), failedSends + 1) << c.what;
    }
}

TEST(DesktopTray, WithoutAMessengerEveryNotificationTriesAgain)
{
    BinaryMessenger *const hostMessenger = app_state::binaryMessenger();
    PluginRegistrar *const hostRegistrar = app_state::pluginRegistrar();
    app_state::setHost(nullptr, nullptr);
    ManualCount count;
    count.value = 4;
    {
        DesktopTray tray(count.source());
        EXPECT_FALSE(tray.lastPublished().has_value());
        count.set(4);
        EXPECT_FALSE(tray.lastPublished().has_value());
    }
    app_state::setHost(hostMessenger, hostRegistrar);
}

TEST(DesktopTray, ALateFailureOfAnOlderCountKeepsTheNewerOne)
{
    FakeTrayHost host(FakeTrayHost::Answer::error);
    host.hold = true;
    ManualCount count;
    count.value = 3;
    DesktopTray tray(count.source(), &host.messenger);
    count.set(5);
    WAIT_EQ(host.held.size(), size_t(2), 2000);

    host.release(0); // 3 failed, but 5 went out after it
    test_wait::drain();
    EXPECT_EQ(tray.lastPublished(), std::optional<int>(5));
    count.set(5);
    test_wait::drain();
    EXPECT_EQ(host.counts, (QList<qint64>{3, 5})) << "5 is still taken as sent";

    host.release(1); // now 5 failed as well
    ASSERT_TRUE(test_wait::until([&] { return !tray.lastPublished().has_value(); }, 2000));
    count.set(5);
    WAIT_EQ(host.counts, (QList<qint64>{3, 5, 5}), 2000);
}

TEST(DesktopTray, DisposeSendsZeroUnlessZeroWasTheLastValueSent)
{
    struct Case {
        const char *what;
        int total;
        FakeTrayHost::Answer answer; // how the host answers the publication before dispose
        QList<qint64> sentAfterDispose;
    };
    const std::vector<Case> cases = {
        {"after 5", 5, FakeTrayHost::Answer::success, {5, 0}},
        {"after 0", 0, FakeTrayHost::Answer::success, {0}},
        {"after a forgotten failure", 5, FakeTrayHost::Answer::error, {5, 0}},
        {"after a forgotten failure of 0", 0, FakeTrayHost::Answer::error, {0, 0}},
    };
    for (const Case &c : cases) {
        FakeTrayHost host(c.answer);
        ManualCount count;
        count.value = c.total;
        DesktopTray tray(count.source(), &host.messenger);
        WAIT_EQ(host.counts.size(), 1, 2000);
        if (c.answer == FakeTrayHost::Answer::error)
            ASSERT_TRUE(test_wait::until([&] { return !tray.lastPublished().has_value(); }, 2000)) << c.what;
        else
            test_wait::drain();
        host.setAnswer(FakeTrayHost::Answer::success);
        tray.dispose();
        tray.dispose();
        WAIT_EQ(host.counts.size(), c.sentAfterDispose.size(), 2000);
        test_wait::drain();
        EXPECT_EQ(host.counts, c.sentAfterDispose) << c.what;
        // Disposed, the tray no longer listens.
        count.set(c.total + 1);
        test_wait::drain();
        EXPECT_EQ(host.counts, c.sentAfterDispose) << c.what;
    }
}

} // namespace tray_test
