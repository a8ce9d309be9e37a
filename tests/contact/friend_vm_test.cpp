/*
 * Checks how FriendVm turns replies into its cached friend list and what requests, server events
 * and log-outs then do to that list. A test signs a user in, seeds relations with befriend() or a
 * scripted reply, and calls loadFriends() to fill the cache that lookups and event handlers work
 * on. A reply given to queueReply() answers the next request to that path, and one marked hold
 * waits until releaseHeld(), which lets a test look at the state in mid-request. Signal spies
 * count changed, so a missing or doubled notification fails a test just as wrong data does.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/http/forced_logout.h"
#include "tests/contact/contact_test_support.h"

namespace friend_vm_test {

namespace {

using Relation = Json;

} // namespace

// Adds nothing to ContactTest but the suite name; vm(), dev(), contacts() and the seeding helpers
// are inherited.
class FriendCache : public ContactTest {};

// Which elements of a reply become friends, for whom.
TEST_F(FriendCache, KeepsOnlyReadableNamedUsersAndHidesTheServiceAccountFromOthers)
{
    struct Row {
        const char *name;
        QString signedIn;
        Json elements;
        // In the order of the sorted list, not of the reply: for user 10001 the reply has Service
        // before Amy, yet a1 comes first because A sorts before S.
        QStringList expected;
    };
    // The valid neighbour in most rows: its survival shows that a bad element is skipped alone and
    // does not cost the rest of the list.
    const Json amy = {{"user_uid", "a1"}, {"nickname", "Amy"}};
    // The nickname is the four-letter text "null", not a JSON null. It counts as no name, so this
    // user is kept only because of the remark.
    const Json remarkOnly = {{"user_uid", "r1"}, {"nickname", "null"}, {"friendRemark", "Rita"}};
    const Json service = {{"user_uid", "10001"}, {"nickname", "Service"}};
    const std::vector<Row> rows = {
        {"empty uid", "u1", Json::array({amy, {{"user_uid", ""}, {"nickname", "Nobody"}}}), {"a1"}},
        {"null nickname without remark",
         "u1",
         Json::array({{{"user_uid", "n1"}, {"nickname", "null"}}, amy}),
         {"a1"}},
        {"no name keys at all", "u1", Json::array({{{"user_uid", "n2"}}, amy}), {"a1"}},
        {"not an object", "u1", Json::array({5, "a1", Json::array(), amy}), {"a1"}},
        {"remark stands in for the nickname", "u1", Json::array({remarkOnly}), {"r1"}},
        {"service account hidden", "u1", Json::array({service, amy}), {"a1"}},
        {"service account sees itself", "10001", Json::array({service, amy}), {"a1", "10001"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Several rows expect the same {"a1"}, so without this a list left over from the row
        // before could make a broken reload pass.
        vm().clearAll();
        signInAs(row.signedIn);
        // Puts the elements in as they are; befriend() takes a uid and a name and could not
        // express a number or an array in the list.
        contacts().setRawFriendList(row.signedIn, row.elements);
        loadFriends();
        EXPECT_EQ(uids(vm().friendList()), row.expected);
    }
}

TEST_F(FriendCache, SortsByLetterWithHashLastAndOffsetsEachLettersFirstRow)
{
    signInAs(QStringLiteral("u1"));
    // Covers a lower-case name, which must land under A, and one starting with a digit, which must
    // land under #. Bob is expected before Ben, so within one letter the full name does not decide
    // the order.
    const char *names[][2] = {{"b1", "Bob"}, {"h1", "9lives"}, {"a1", "amy"}, {"b2", "Ben"}};
    for (const auto &[uid, name] : names)
        befriend(QStringLiteral("u1"), QString::fromLatin1(uid), QString::fromLatin1(name));
    QSignalSpy changed(&vm(), &FriendVm::changed);
    loadFriends();
    EXPECT_EQ(uids(vm().friendList()), (QStringList{"a1", "b1", "b2", "h1"}));
    QStringList letters;
    for (const FriendRecord &r : vm().friendList())
        letters << r->firstLetter;
    EXPECT_EQ(letters, (QStringList{"A", "B", "B", "#"}));
    // The expected values fit 30 for a letter header and 50 for a row: A with one row takes 80, B
    // with two takes 130, so # starts at 80 + 130 = 210.
    const QMap<QString, double> expected{{"A", 0.0}, {"B", 80.0}, {"#", 210.0}};
    EXPECT_EQ(vm().letterOffsets(), expected);
    // One notification for the whole reload, however many records it brought in.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_FALSE(vm().isLoading());
}

// Only a successful reply without data empties the cache; every failure keeps it.
TEST_F(FriendCache, EmptySuccessEmptiesAndEveryFailureKeepsTheCache)
{
    struct Row {
        const char *name;
        // A function, not a finished reply, because some replies are built by the fixture's
        // DevService, which the row is handed only inside the loop.
        std::function<DevService::Reply(DevService &)> reply;
        bool empties;
    };
    // Both 10000 and 200 count as success, while 10010 is a refusal inside an otherwise normal
    // reply. The third row matters most: it lacks data just like the first, and only the code
    // tells them apart.
    const std::vector<Row> rows = {
        {"success without data", [](DevService &d) { return d.envelopeReply(10000, std::nullopt); }, true},
        {"success with an empty list", [](DevService &d) { return d.envelopeReply(200, Json::array()); },
         true},
        {"refusal without data", [](DevService &d) { return d.envelopeReply(10010, std::nullopt, "忙"); },
         false},
        {"HTTP failure", [](DevService &) { return DevService::jsonReply(Json::object(), 500); }, false},
        {"malformed body", [](DevService &) { return DevService::textReply("{", "application/json"); },
         false},
    };
    signInAs(QStringLiteral("u1"));
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Refills the cache from the seeded relation, since the first two rows empty it. No reply
        // is queued yet, so the service answers this reload itself.
        loadFriends();
        // Without a filled cache at this point, a row that expects the cache to be kept would
        // prove nothing.
        ASSERT_EQ(vm().friendList().size(), 1);
        ASSERT_FALSE(vm().letterOffsets().isEmpty());
        dev().queueReply(kFriendListPath, row.reply(dev()));
        loadFriends();
        EXPECT_EQ(vm().friendList().isEmpty(), row.empties);
        // The offsets have to go together with the list, or a letter would still lead to a
        // position in an empty list.
        EXPECT_EQ(vm().letterOffsets().isEmpty(), row.empties);
        EXPECT_FALSE(vm().isLoading());
    }
}

// These replies carry a success code but data of the wrong shape. Unlike a refusal, which ends
// quietly, they make the reload throw, and no part of the reply may reach the cache.
TEST_F(FriendCache, UnreadableReplyKeepsTheListReleasesTheGuardAndFails)
{
    signInAs(QStringLiteral("u1"));
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"));
    loadFriends();
    // value(0) yields a null record for an empty list where first() would be undefined, so a
    // failed load stops at the assertion below.
    const FriendRecord before = vm().friendList().value(0);
    ASSERT_TRUE(before);

    // The second row differs from the non-object elements that a reload skips: the element is an
    // object with a usable uid and name, but its phone is a number, and that rejects the whole
    // reply.
    const std::vector<std::pair<const char *, Json>> rows = {
        {"not a list", Json{{"user_uid", "x"}}},
        {"a record of the wrong kind", Json::array({{{"user_uid", "b1"}, {"nickname", "Bo"}, {"phone", 5}}})},
    };
    for (const auto &[name, data] : rows) {
        SCOPED_TRACE(name);
        dev().queueReply(kFriendListPath, dev().envelopeReply(10000, data));
        QSignalSpy changed(&vm(), &FriendVm::changed);
        EXPECT_THROW(loadFriends(), std::runtime_error);
        EXPECT_EQ(changed.count(), 0);
        // If the loading flag stayed set after the exception, the next row's reload would be held
        // back and would not throw.
        EXPECT_FALSE(vm().isLoading());
        ASSERT_EQ(vm().friendList().size(), 1);
        // FriendRecord is a shared pointer, so this demands the very same object and not merely a
        // record with equal fields.
        EXPECT_EQ(vm().friendList().first(), before);
    }
}

// A friend-list notice while a reload runs: that reload may have been answered before the change, so one
// more follows it (however many calls came meanwhile), and its list is the one kept.
TEST_F(FriendCache, ReloadsWhileOneRunsSendNothingBesideItButOneReloadAfterIt)
{
    signInAs(QStringLiteral("u1"));
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"));
    DevService::Reply held =
        dev().envelopeReply(10000, Json::array({{{"user_uid", "a1"}, {"nickname", "Amy"}}}));
    // Keeps the first reload unfinished until releaseHeld(), so that the calls below really
    // overlap with it.
    held.hold = true;
    dev().queueReply(kFriendListPath, held);
    QSignalSpy changed(&vm(), &FriendVm::changed);
    auto first = std::make_shared<foundations_test::TaskOutcome<bool>>();
    // Starts the reload without waiting for its end, as run() would; first->done later tells that
    // it finished.
    auto running = foundations_test::captureVoid(vm().getFriendList(), first);
    // Waits until the request has reached the service; before that, a request count of 1 further
    // down could not be relied on.
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_TRUE(vm().isLoading());

    run(vm().getFriendList()); // completes at once
    run(vm().getFriendList());
    // Gives a wrongly sent second request time to show up before the requests are counted.
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kFriendListPath).size(), 1);
    EXPECT_EQ(changed.count(), 0);

    // The change the notices announced: the next reply has the new friend.
    dev().queueReply(kFriendListPath,
                     dev().envelopeReply(10000, Json::array({{{"user_uid", "a1"}, {"nickname", "Amy"}},
                                                             {{"user_uid", "b2"}, {"nickname", "Ben"}}})));
    // The second reply must be queued before this line: the follow-up reload starts by itself when
    // the first one ends, and would otherwise be answered from the seeded data, which has only a1.
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return first->done; }));
    // One notification belongs to the held reply and one to the follow-up. The end of the first
    // task is not enough to wait for, because the follow-up may still be running then.
    ASSERT_TRUE(test_wait::until([&] { return changed.count() == 2 && !vm().isLoading(); }));
    test_wait::drain();
    // Two calls came in during the reload, yet they are merged into one follow-up: two requests in
    // total, not three.
    EXPECT_EQ(dev().requestsFor(kFriendListPath).size(), 2);
    EXPECT_EQ(uids(vm().friendList()), (QStringList{"a1", "b2"}));
}

// The reply to the previous account's reload arrives after the log-out and the next sign-in.
TEST_F(FriendCache, ALogOutDuringAReloadLeavesTheCacheToTheNextUser)
{
    signInAs(QStringLiteral("u1"));
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"));
    loadFriends();
    // This and the lookup below fill the counters and the current friend, so that the log-out has
    // something to clear in each of them.
    run(vm().updateInteractionMsgCount(true));
    vm().getFriendInfoByFakeUid(QStringLiteral("a1"));
    ASSERT_TRUE(vm().interactionCounts().has_value());

    DevService::Reply held =
        dev().envelopeReply(10000, Json::array({{{"user_uid", "a1"}, {"nickname", "Amy"}}}));
    held.hold = true;
    dev().queueReply(kFriendListPath, held);
    auto stale = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto running = foundations_test::captureVoid(vm().getFriendList(), stale);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));

    QSignalSpy changed(&vm(), &FriendVm::changed);
    // The checks that follow run without waiting, so the cache has to be empty by the time this
    // returns, although the old request is still held.
    ForcedLogout::run();
    EXPECT_EQ(changed.count(), 0); // the clear itself does not notify
    EXPECT_TRUE(vm().friendList().isEmpty());
    EXPECT_TRUE(vm().letterOffsets().isEmpty());
    EXPECT_FALSE(vm().interactionCounts().has_value());
    EXPECT_EQ(vm().interactionTotal(), 0);
    // The current friend is replaced by an empty record and not by null, so it can still be
    // dereferenced after a log-out.
    EXPECT_FALSE(vm().currentFriend()->user_uid.has_value());
    EXPECT_FALSE(vm().isLoading());

    signInAs(QStringLiteral("u2"));
    // The next user's only friend differs from a1, so data from the old reply would show at once
    // in the list.
    befriend(QStringLiteral("u2"), QStringLiteral("z9"), QStringLiteral("Zed"));
    loadFriends(); // not blocked by the old reload
    EXPECT_EQ(uids(vm().friendList()), QStringList{"z9"});

    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return stale->done; }));
    // The outdated reload has to end normally: its reply is dropped without being reported as a
    // failure.
    EXPECT_FALSE(stale->error);
    EXPECT_EQ(uids(vm().friendList()), QStringList{"z9"});
}

TEST_F(FriendCache, LookupsNamesAndStarsComeFromTheCache)
{
    signInAs(QStringLiteral("u1"));
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"), Json{{"isStar", "1"}});
    befriend(QStringLiteral("u1"), QStringLiteral("b1"), QStringLiteral("Bob"),
             Json{{"friendRemark", "Boss"}});
    befriend(QStringLiteral("u1"), QStringLiteral("c1"), QStringLiteral("Cid"), Json{{"friendRemark", ""}});
    person(QStringLiteral("s1"), QStringLiteral("Stranger"));
    loadFriends();

    // A remark wins over the nickname (Boss, not Bob), but an empty remark falls back to it (Cid).
    // The service knows s1, yet there is no name for it because it is not among the cached
    // friends.
    const std::vector<std::pair<QString, std::optional<QString>>> names = {
        {"a1", QStringLiteral("Amy")},
        {"b1", QStringLiteral("Boss")},
        {"c1", QStringLiteral("Cid")},
        {"s1", std::nullopt},
    };
    for (const auto &[uid, name] : names) {
        SCOPED_TRACE(uid.toStdString());
        EXPECT_EQ(vm().getFriendRemarkName(uid), name);
        EXPECT_EQ(vm().isFriend(uid), name.has_value());
    }
    EXPECT_EQ(uids(vm().getStarList()), QStringList{"a1"});

    // Lookups hand out the cached objects; only the fake-uid one moves the current friend.
    const FriendRecord bob = vm().getFriendInfoByUid(QStringLiteral("b1"));
    // Row 1, because the three friends sort as A, B, C.
    EXPECT_EQ(bob, vm().friendList().at(1));
    EXPECT_NE(vm().currentFriend(), bob);
    EXPECT_EQ(vm().getFriendInfoByFakeUid(QStringLiteral("b1")), bob);
    EXPECT_EQ(vm().currentFriend(), bob);
    // A lookup that finds nobody returns null and must leave the current friend where it was, as
    // the next check shows.
    EXPECT_EQ(vm().getFriendInfoByFakeUid(QStringLiteral("s1")), nullptr);
    EXPECT_EQ(vm().currentFriend(), bob);
}

TEST_F(FriendCache, DeleteFramesRemoveTheOtherSideOnlyWhenTheSignedInUserIsOne)
{
    struct Row {
        const char *name;
        QString friendUserUid;
        QString localUserUid;
        bool signedOut;
        QStringList remaining;
    };
    // The friend to remove is the side that is not the signed-in user: with u1 as friend side and
    // a1 as local side a1 goes, with b1 and u1 it is b1. If u1 is on neither side, or the other
    // side is empty, the list stays as it is.
    const std::vector<Row> rows = {
        {"signed-in user as friend side", "u1", "a1", false, {"b1"}},
        {"signed-in user as local side", "b1", "u1", false, {"a1"}},
        {"neither side", "a1", "b1", false, {"a1", "b1"}},
        {"signed in, other side empty", "u1", "", false, {"a1", "b1"}},
        {"signed out", "u1", "a1", true, {"a1", "b1"}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Set up again for each row, because the rows before may have removed a friend or signed
        // the user out.
        signInAs(QStringLiteral("u1"));
        befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"));
        befriend(QStringLiteral("u1"), QStringLiteral("b1"), QStringLiteral("Bob"));
        loadFriends();
        vm().getFriendInfoByFakeUid(QStringLiteral("a1"));
        const QMap<QString, double> offsets = vm().letterOffsets();
        // This log-out leaves the friend list filled, unlike ForcedLogout::run(). That is what
        // lets the last row show that a frame is ignored when nobody is signed in.
        if (row.signedOut)
            UserInfoVm::instance().logout();
        // Created after the log-out and the reload, so that it counts only what the frame itself
        // causes.
        QSignalSpy changed(&vm(), &FriendVm::changed);
        vm().removeFriendFromDeleteEvent(row.friendUserUid, row.localUserUid);
        EXPECT_EQ(uids(vm().friendList()), row.remaining);
        const bool removed = row.remaining.size() == 1;
        EXPECT_EQ(changed.count(), removed ? 1 : 0);
        // The current friend was set to a1 above. Removing a1 resets it to an empty record, while
        // removing b1 leaves it alone.
        EXPECT_EQ(vm().currentFriend()->user_uid.has_value(), row.remaining.contains("a1"));
        // Removing a friend does not recompute the offsets; they stay as the last reload set them.
        EXPECT_EQ(vm().letterOffsets(), offsets);
    }
}

TEST_F(FriendCache, BlockFramesSetTheFlagOfTheRightSide)
{
    struct Row {
        const char *name;
        QString friendUserUid;
        QString localUserUid;
        QString isBlackmail; // of a1 afterwards
        QString opposite;    // of a1 afterwards
        int notifications;
    };
    // "1" means blocked and "2" not blocked. The local side is the one who blocks: with a1 there,
    // the record's oppositeBlackmail becomes "1"; with u1 there, its isBlackmail does.
    const std::vector<Row> rows = {
        {"a friend blocks the signed-in user", "u1", "a1", "2", "1", 1},
        {"the signed-in user blocks elsewhere", "a1", "u1", "1", "2", 1},
        {"a frame about others", "a1", "b1", "2", "2", 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        signInAs(QStringLiteral("u1"));
        // Both flags start at "2" in each row, so a flag found at "1" can only come from that
        // row's frame.
        befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"),
                 Json{{"isBlackmail", "2"}, {"oppositeBlackmail", "2"}});
        loadFriends();
        // Taken before the frame arrives, so the checks below prove that the cached record is
        // changed in place.
        const FriendRecord amy = vm().getFriendInfoByUid(QStringLiteral("a1"));
        QSignalSpy changed(&vm(), &FriendVm::changed);
        vm().updateBlackStatusFromEvent(row.friendUserUid, QStringLiteral("1"), row.localUserUid);
        EXPECT_EQ(amy->isBlackmail, row.isBlackmail);
        EXPECT_EQ(amy->oppositeBlackmail, row.opposite);
        EXPECT_EQ(changed.count(), row.notifications);
        // A frame that applies also makes that friend the current one.
        if (row.notifications) {
            EXPECT_EQ(vm().currentFriend(), amy);
        }
    }
}

TEST_F(FriendCache, InteractionCountersRefreshAndChangeLocally)
{
    signInAs(QStringLiteral("u1"));
    // Before any fetch a local change has nothing to change, and the total is 0.
    QSignalSpy changed(&vm(), &FriendVm::changed);
    // With false nothing is fetched and the given numbers are applied to the stored counters.
    // There are none yet, but the call still notifies once.
    run(vm().updateInteractionMsgCount(false, {.comment = 4, .like = 4, .point = 4}));
    EXPECT_FALSE(vm().interactionCounts().has_value());
    EXPECT_EQ(vm().interactionTotal(), 0);
    EXPECT_EQ(changed.count(), 1);

    contacts().setInteractionCounts(Json{{"comment", "2"}, {"point", "3"}});
    run(vm().updateInteractionMsgCount(true));
    ASSERT_TRUE(vm().interactionCounts().has_value());
    // The reply had no likes, and a missing counter reads as 0, so the total is 2 + 3 + 0 = 5.
    EXPECT_EQ(vm().interactionCounts()->likes, 0);
    EXPECT_EQ(vm().interactionTotal(), 5);

    // The number replaces the counter and is not added to it, and fields left out keep theirs:
    // comment stays 2, point goes from 3 to 0, and the total falls from 5 to 2.
    run(vm().updateInteractionMsgCount(false, {.point = 0}));
    EXPECT_EQ(vm().interactionCounts()->comment, 2);
    EXPECT_EQ(vm().interactionTotal(), 2);

    // A counter that is no integer counts as 0; the others still arrive.
    contacts().setInteractionCounts(Json{{"comment", "2x"}, {"point", "9"}, {"likes", "1"}});
    run(vm().updateInteractionMsgCount(true));
    // "2x" is not read as 2: the whole text must be a number. The total is therefore 0 + 9 + 1 =
    // 10.
    EXPECT_EQ(vm().interactionCounts()->comment, 0);
    EXPECT_EQ(vm().interactionTotal(), 10);
    // A reply that is no object fails the refresh and keeps what was there.
    dev().queueReply(QStringLiteral("io-note/api/post/getUnreadMessageNumber"),
                     DevService::plainReply(200, Json::array({1, 2}), QString()));
    EXPECT_THROW(run(vm().updateInteractionMsgCount(true)), std::runtime_error);
    EXPECT_EQ(vm().interactionTotal(), 10);
    // A refused refresh changes nothing.
    dev().queueReply(QStringLiteral("io-note/api/post/getUnreadMessageNumber"),
                     DevService::plainReply(10010, nullptr, QStringLiteral("忙")));
    // A refusal ends without an exception, unlike the unreadable reply above, so callers see an
    // error only for malformed data.
    run(vm().updateInteractionMsgCount(true));
    EXPECT_EQ(vm().interactionTotal(), 10);
}

TEST_F(FriendCache, RequestCountThenStartsTheInteractionRefresh)
{
    signInAs(QStringLiteral("u1"));
    person(QStringLiteral("p1"), QStringLiteral("Pat"));
    person(QStringLiteral("p2"), QStringLiteral("Pia"));
    contacts().addFriendRequest(QStringLiteral("u1"), QStringLiteral("p1"), QStringLiteral("hi"),
                                1700000000000);
    contacts().addFriendRequest(QStringLiteral("u1"), QStringLiteral("p2"), QStringLiteral("yo"),
                                1700000000001);
    contacts().setInteractionCounts(Json{{"comment", "1"}, {"point", "1"}, {"likes", "1"}});
    run(vm().getUnhandledFriendRequestCount());
    EXPECT_EQ(vm().unhandledFriendRequestCount(), 2);
    // The refresh is started but not awaited by the count request, so its result has to be polled
    // for: 1 + 1 + 1 = 3.
    ASSERT_TRUE(test_wait::until([&] { return vm().interactionTotal() == 3; }));

    // A refusal keeps the count (the refresh still runs); an unreadable list fails without it.
    const QString path = QStringLiteral("io-im/api/friends/getOfflineFriendsRequest");
    dev().queueReply(path, dev().envelopeReply(10010, std::nullopt, QStringLiteral("忙")));
    // A total different from the earlier 3 is needed to tell that a new refresh ran after the
    // refusal.
    contacts().setInteractionCounts(Json{{"comment", "5"}});
    run(vm().getUnhandledFriendRequestCount());
    EXPECT_EQ(vm().unhandledFriendRequestCount(), 2);
    ASSERT_TRUE(test_wait::until([&] { return vm().interactionTotal() == 5; }));

    dev().queueReply(path, dev().envelopeReply(10000, Json::array({{{"friends", 7}}})));
    contacts().setInteractionCounts(Json{{"comment", "6"}});
    // Counted beforehand because the two successful refreshes above already sent requests to this
    // path.
    const auto countsBefore =
        dev().requestsFor(QStringLiteral("io-note/api/post/getUnreadMessageNumber")).size();
    EXPECT_THROW(run(vm().getUnhandledFriendRequestCount()), std::runtime_error);
    // A refresh started by mistake would run on its own, so it gets time to send its request
    // before the count is compared.
    test_wait::drain();
    EXPECT_EQ(vm().unhandledFriendRequestCount(), 2);
    EXPECT_EQ(dev().requestsFor(QStringLiteral("io-note/api/post/getUnreadMessageNumber")).size(),
              countsBefore);
}

TEST_F(FriendCache, SetBlackCallsDoneOnSuccessAlsoForStrangers)
{
    signInAs(QStringLiteral("u1"));
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"), Json{{"isBlackmail", "2"}});
    person(QStringLiteral("s1"), QStringLiteral("Stranger"));
    loadFriends();

    int done = 0;
    // s1 is not in the friend cache, so there is no record to update, but the request is sent and
    // done is called all the same.
    run(vm().setBlack(QStringLiteral("s1"), true, [&] { ++done; }));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(contacts().blackList(QStringLiteral("u1")), QStringList{"s1"});

    const FriendRecord amy = vm().getFriendInfoByUid(QStringLiteral("a1"));
    run(vm().setBlack(QStringLiteral("a1"), true, [&] { ++done; }));
    EXPECT_EQ(done, 2);
    // The record taken before the call shows the new flag, "1" for blocked and "2" once unblocked,
    // without a reload.
    EXPECT_EQ(amy->isBlackmail, QStringLiteral("1"));
    run(vm().setBlack(QStringLiteral("a1"), false, [&] { ++done; }));
    EXPECT_EQ(amy->isBlackmail, QStringLiteral("2"));
    // Unblocking took a1 off the service's list again and left s1, blocked earlier, on it.
    EXPECT_EQ(contacts().blackList(QStringLiteral("u1")), QStringList{"s1"});

    // A refusal neither changes the record nor calls done.
    dev().queueReply(QStringLiteral("io-im/api/friends/blackmailFriends"),
                     dev().envelopeReply(10010, std::nullopt, QStringLiteral("不行")));
    run(vm().setBlack(QStringLiteral("a1"), true, [&] { ++done; }));
    // Still 3 from the successful calls, so the refused one did not count.
    EXPECT_EQ(done, 3);
    EXPECT_EQ(amy->isBlackmail, QStringLiteral("2"));
}

TEST_F(FriendCache, SetStarSetsTheFlagFirstAndRestoresItWhenRefused)
{
    signInAs(QStringLiteral("u1"));
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"), Json{{"isStar", "0"}});
    loadFriends();
    const FriendRecord amy = vm().getFriendInfoByUid(QStringLiteral("a1"));

    EXPECT_TRUE(run(vm().setStar(amy, true)));
    EXPECT_EQ(amy->isStar, QStringLiteral("1"));
    // Reads the relation stored by the service, to show that the star was sent and not only set
    // locally.
    EXPECT_EQ(contacts().relation(QStringLiteral("u1"), QStringLiteral("a1"))["isStar"], "1");
    EXPECT_EQ(vm().currentFriend(), amy);

    // While the request runs the record already shows the new value.
    DevService::Reply refusal = dev().envelopeReply(10010, std::nullopt, QStringLiteral("不行"));
    // Holding the refusal opens a gap between the early change of the flag and its restoration, in
    // which the new value can be seen.
    refusal.hold = true;
    dev().queueReply(QStringLiteral("io-im/api/friends/unmarkStar"), refusal);
    QSignalSpy changed(&vm(), &FriendVm::changed);
    auto out = std::make_shared<foundations_test::TaskOutcome<bool>>();
    auto running = foundations_test::captureTask(vm().setStar(amy, false), out);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(amy->isStar, QStringLiteral("0"));
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return out->done; }));
    EXPECT_EQ(out->value, false);
    EXPECT_EQ(amy->isStar, QStringLiteral("1"));
    // Setting the flag and restoring it give one notification together, not two.
    EXPECT_EQ(changed.count(), 1);
    // The queued refusal took the place of the service's own handling, so the stored star was
    // never removed and the restored record agrees with it.
    EXPECT_EQ(contacts().relation(QStringLiteral("u1"), QStringLiteral("a1"))["isStar"], "1");
}

TEST_F(FriendCache, UpdateFriendInfoMovesTheCurrentFriendOnlyForCachedFriends)
{
    signInAs(QStringLiteral("u1"));
    befriend(QStringLiteral("u1"), QStringLiteral("a1"), QStringLiteral("Amy"));
    loadFriends();
    // A record made here and never loaded, so no cached friend has its uid.
    auto stranger = std::make_shared<AuthedInfo>();
    stranger->user_uid = QStringLiteral("s1");
    QSignalSpy changed(&vm(), &FriendVm::changed);
    vm().updateFriendInfo(stranger);
    EXPECT_NE(vm().currentFriend(), stranger);
    const FriendRecord amy = vm().friendList().first();
    vm().updateFriendInfo(amy);
    EXPECT_EQ(vm().currentFriend(), amy);
    // One for each call: the stranger's update notifies too, although it does not move the current
    // friend.
    EXPECT_EQ(changed.count(), 2);

    // Sets the count directly, without a request, and notifies once more.
    vm().resetUnhandledFriendRequestCount(7);
    EXPECT_EQ(vm().unhandledFriendRequestCount(), 7);
    EXPECT_EQ(changed.count(), 3);
}

} // namespace friend_vm_test
