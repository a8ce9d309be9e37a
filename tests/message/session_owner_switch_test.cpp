#include <gtest/gtest.h>

#include <algorithm>

#include "app/utils/app_clock.h"
#include "app/utils/ui_clock.h"
#include "app/views/message/session_cache.h"
#include "app/views/message/session_vm.h"
#include "tests/message/session_test_support.h"
#include "tests/support/http_test_support.h"

namespace session_owner_switch_test {

// Signing the same user in again after a clear (an account switch back, a log-out and log-in): the restore
// reads the cache, which must first hold what was still waiting to be written.
class SessionOwnerSwitchTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        app_clock::fix(QDateTime(QDate(2026, 3, 5), QTime(10, 0)));
    }

    void TearDown() override
    {
        ui_clock::setManual(false);
        HttpTestBase::TearDown();
    }

    SessionVm &vm() { return SessionVm::instance(); }

    // Starts restoreForUser and runs the event loop, with a bound, until it finishes; false when it did not.
    bool restoreFinishes(const QString &uid)
    {
        auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
        auto runner = foundations_test::captureVoid(vm().restoreForUser(uid), out);
        Q_UNUSED(runner);
        if (test_wait::until([&] { return out->done; }, 3000))
            return true;
        // Let the stuck restore end here rather than wake up inside another test.
        ui_clock::setManual(false);
        test_wait::until([&] { return out->done; }, 3000);
        return false;
    }

    session_test::OwnHome home;
};

TEST_F(SessionOwnerSwitchTest, TheRestoreAfterAClearFinishesAndShowsWhatWasStillWaitingToBeWritten)
{
    struct Case {
        const char *name;
        bool stoppedUiClock; // time on the UI clock moves only by hand (as in the chat screen tests)
    };
    const Case cases[] = {{"UI clock running", false}, {"UI clock stopped", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ui_clock::setManual(c.stoppedUiClock);
        const QString peer = QStringLiteral("peer-%1").arg(int(c.stoppedUiClock));
        signIn(QStringLiteral("me"));
        ASSERT_TRUE(restoreFinishes(QStringLiteral("me")));
        vm().updateOrAddSession(session_test::conversation(peer, 0, 1000));
        vm().updateOrAddSession(session_test::conversation(peer, 2, 900)); // a group with the peer's id
        vm().clearAll();
        ASSERT_TRUE(restoreFinishes(QStringLiteral("me"))) << "the restore after the clear never finished";
        EXPECT_EQ(vm().owner(), QStringLiteral("me"));
        EXPECT_TRUE(vm().getSessionByToUid(peer, 0)) << "the row written before the clear is restored";
        EXPECT_TRUE(vm().getSessionByToUid(peer, 2)) << "and the group's beside it";
        EXPECT_EQ(std::count_if(vm().sessionList().begin(), vm().sessionList().end(),
                                [&](const SessionEntity &s) { return s.idText() == peer; }),
                  2);
        ui_clock::setManual(false);
        vm().clearAll();
    }
}

} // namespace session_owner_switch_test
