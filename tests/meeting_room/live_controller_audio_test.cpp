// The meeting room's audio and audience: the microphone button by role and seat, a refused microphone,
// the speaker switch for people already in the room and for newcomers, never the user's own identity,
// and the audience list built from the media room.
#include "tests/meeting_room/meeting_room_test_fixture.h"
#include "l10n/s.h"

namespace meeting_room_test {

namespace {

const QString kTokenPath = QStringLiteral("io-live/api/live/token");

QStringList after(const QStringList &all, qsizetype from)
{
    return all.mid(from);
}

// The microphone button: the owner flips the wish and the microphone; a seated user too, unless the seat is
// muted (a toast, nothing else); someone without a seat changes nothing. The wish flips before anything is
// awaited.
TEST_F(MeetingRoomTest, TheMicrophoneButtonByRoleAndSeat)
{
    struct Case {
        const char *name;
        bool owner;
        const char *seat;
        bool muted;
        bool micOnBefore;
        QStringList toggles; // by the tap
        QStringList toasts;
    };
    const QString on = QStringLiteral("microphone on"), off = QStringLiteral("microphone off");
    const Case cases[] = {
        {"owner", true, "", false, true, {off}, {}},
        {"no seat", false, "", false, true, {}, {}},
        {"unmuted seat", false, "1", false, true, {off}, {}},
        {"muted seat", false, "1", true, false, {}, {S::current()->voice_live_seat_muted()}},
    };
    annOpens();
    joins(bob);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (*c.seat)
            joins(bob, QString::fromLatin1(c.seat));
        if (c.muted)
            annMutes(QString::fromLatin1(c.seat));
        toasts.clear();
        const QPointer<LiveController> controller = enter(c.owner ? ann : bob, c.owner);
        ASSERT_TRUE(controller);
        oneSecond();
        EXPECT_EQ(controller->myMic().has_value(), *c.seat != 0);
        EXPECT_EQ(controller->micOn(), c.micOnBefore);
        const qsizetype before = room()->toggles().size();

        auto tapping = controller->closeMic();
        EXPECT_EQ(controller->micOn(), c.toggles.isEmpty() ? c.micOnBefore : !c.micOnBefore)
            << "the wish shows at once";
        run(std::move(tapping));
        test_wait::drain();
        EXPECT_EQ(after(room()->toggles(), before), c.toggles);
        EXPECT_EQ(toasts, c.toasts);
        run(controller->disconnect());
    }
}

// A microphone the media room refuses: one toast per room, the wish kept, listening goes on.
TEST_F(MeetingRoomTest, ARefusedMicrophoneIsToldOncePerRoomAndTheWishStays)
{
    annOpens();
    dev().holdPath(kTokenPath);
    as(ann);
    LiveController &c = LiveController::obtain();
    QObject::connect(&c, &LiveController::toastShown, &c, [this](const QString &text) { toasts << text; });
    c.attachScreen(nullptr, true, QString(), kCode);
    ASSERT_TRUE(test_wait::until([&] { return !hub->rooms().isEmpty() && dev().heldCount() == 1; }));
    FakeMediaRoom *media = hub->rooms().front();
    media->failNextEnable(MediaRoom::TrackSource::microphone,
                          QString::fromLatin1(media_room_errors::kDevice));
    dev().unholdPath(kTokenPath);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([&] { return media->state() == MediaRoom::State::connected; }));
    test_wait::drain();
    const QString refused = S::current()->call_notice_mic_on_failed();
    EXPECT_EQ(toasts, QStringList{refused});
    EXPECT_TRUE(c.micOn());
    EXPECT_FALSE(media->localTrack(MediaRoom::TrackSource::microphone).published);

    run(c.closeMic()); // off
    media->failNextEnable(MediaRoom::TrackSource::microphone,
                          QString::fromLatin1(media_room_errors::kDevice));
    run(c.closeMic()); // on, refused again
    EXPECT_TRUE(c.micOn());
    EXPECT_EQ(toasts, QStringList{refused}) << "told once per room";
    run(c.closeMic()); // off
    run(c.closeMic()); // on, and now it works
    EXPECT_TRUE(media->localTrack(MediaRoom::TrackSource::microphone).published);
}

// With the speaker off every remote audio track is unsubscribed, and so is that of anyone who comes later;
// switching it on subscribes them again and starts their sound 300 ms later. The user's own identity,
// signed in elsewhere, is never played.
TEST_F(MeetingRoomTest, TheSpeakerSwitchCoversNewcomersAndNeverPlaysTheOwnIdentity)
{
    annOpens();
    joins(bob);
    const QPointer<LiveController> c = enter(bob, false);
    ASSERT_TRUE(c);
    oneSecond();
    room()->join(ann.uid, QStringLiteral("Ann_1"));
    const QString annTrack = room()->publishAudio(ann.uid);
    room()->join(bob.uid, QStringLiteral("Bob_1")); // the same user on another device
    const QString ownTrack = room()->publishAudio(bob.uid);
    test_wait::drain();
    EXPECT_TRUE(room()->playbackChanges().contains(ann.uid + QStringLiteral(" on")));
    EXPECT_FALSE(room()->audioPlayback(bob.uid));

    c->setSpeakerOn(false);
    c->muteAudioOutput();
    test_wait::drain();
    using Sub = FakeMediaRoom::Subscription;
    EXPECT_TRUE(room()->subscriptionChanges().contains(Sub{ann.uid, annTrack, false}));
    EXPECT_TRUE(room()->subscriptionChanges().contains(Sub{bob.uid, ownTrack, false}));

    room()->join(cat.uid, QStringLiteral("Cat_0"));
    const QString catTrack = room()->publishAudio(cat.uid);
    test_wait::drain();
    EXPECT_TRUE(room()->subscriptionChanges().contains(Sub{cat.uid, catTrack, false}));
    for (const MediaRoom::Publication &publication : room()->publications(cat.uid))
        EXPECT_FALSE(publication.subscribed) << "the newcomer is not heard";

    c->setSpeakerOn(true);
    c->muteAudioOutput();
    EXPECT_TRUE(room()->subscriptionChanges().contains(Sub{cat.uid, catTrack, true}));
    // No event loop turn here: only the 300 ms start may play anyone.
    const qsizetype played = room()->playbackChanges().size();
    ui_clock::advance(299ms);
    EXPECT_EQ(room()->playbackChanges().size(), played);
    ui_clock::advance(1ms);
    EXPECT_EQ(after(room()->playbackChanges(), played),
              (QStringList{ann.uid + QStringLiteral(" on"), cat.uid + QStringLiteral(" on")}));
    test_wait::drain();
    EXPECT_FALSE(room()->playbackChanges().contains(bob.uid + QStringLiteral(" on")));
    EXPECT_FALSE(room()->audioPlayback(bob.uid));
}

// The audience: the user first when neither owner nor seated, then everyone in the media room who is
// neither the owner nor seated, named by the token's "<nickname>_<sex>"; the record's count follows.
TEST_F(MeetingRoomTest, TheAudienceListsThePeopleWithoutASeat)
{
    annOpens();
    joins(cat, QStringLiteral("2"));
    joins(bob);
    const QPointer<LiveController> c = enter(bob, false);
    ASSERT_TRUE(c);
    oneSecond();
    room()->join(ann.uid, QStringLiteral("Ann_1"));
    room()->join(cat.uid, QStringLiteral("Cat_0"));
    room()->join(QStringLiteral("d1"), QStringLiteral("nick"));
    room()->join(QStringLiteral("e1"), QStringLiteral("Ann_Lee_1"));
    test_wait::drain();
    const auto audience = [&] {
        QStringList out;
        for (const voice_live::AudienceDetailEntity &person : c->audienceList())
            out << QStringLiteral("%1/%2/%3")
                       .arg(person.userId, person.nickname.value_or(QStringLiteral("-")), person.userSex);
        return out;
    };
    EXPECT_EQ(audience(), (QStringList{QStringLiteral("b1/Bob/1"), QStringLiteral("d1/nick/"),
                                       QStringLiteral("e1/Ann_Lee/1")}));
    EXPECT_EQ(c->roomInfo()->userCount, 3);

    // Seated, the user is no longer in the audience; someone leaving is taken out.
    joins(bob, QStringLiteral("5"));
    run(c->initRoomInfo());
    room()->leave(QStringLiteral("d1"));
    test_wait::drain();
    EXPECT_EQ(audience(), QStringList{QStringLiteral("e1/Ann_Lee/1")});
}

} // namespace

} // namespace meeting_room_test
