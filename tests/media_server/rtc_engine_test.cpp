/*
 * Runs the engine in this process against WebRTC clients and checks what comes out at the far end:
 * samples, pictures, data messages and the engine's own counts. A client joins and its track's cid
 * is accepted under a track sid before it publishes; once the arrival is reported, the test
 * forwards the track and measures it at the receiver. Engine callbacks pass through Room, which
 * hands descriptions and candidates to the participant's client and records the other reports
 * under one mutex. As all this runs on other threads, tests poll for a state instead of expecting
 * it right after a call.
 */
#include "devservice/media/rtc_engine.h"
#include "devservice/media/speakers.h"
#include "tests/media_server/webrtc_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

using namespace media_test;
using devservice::media::RtcEngineCallbacks;

namespace {

// Waits for a condition, not for a time: the bound only ends a run whose condition never comes.
template <typename Condition>
bool eventually(Condition condition, std::chrono::seconds bound = std::chrono::seconds(60))
{
    // A steady clock keeps a change of the system time from cutting the wait short or stretching
    // it.
    auto end = std::chrono::steady_clock::now() + bound;
    // The condition is tried before the deadline is looked at, so one that already holds returns
    // true without a sleep. It runs again about every 10 ms, so it must be cheap and bear
    // repetition.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The engine with its callbacks routed to the clients by participant, and what else they report.
class Room {
public:
    Room()
    {
        // The callbacks capture this and use mutex_, clients_ and the lists, so the engine has to
        // be gone before those members are.
        RtcEngineCallbacks cb;
        cb.localDescription = [this](const std::string &p, PeerRole role, const std::string &type,
                                     const std::string &sdp) {
            // The lock is held through the client's call, so the destructor cannot take the client
            // away in the middle of it. The mutex is not recursive: a client that called back into
            // Room's locked functions from here would deadlock.
            std::lock_guard lock(mutex_);
            // A description for an id without a client is dropped. That happens during teardown,
            // when the map has been emptied but the engine still runs.
            if (auto it = clients_.find(p); it != clients_.end())
                it->second->onLocalDescription(role, type, sdp);
        };
        cb.localCandidate = [this](const std::string &p, PeerRole role, const IceCandidate &c) {
            std::lock_guard lock(mutex_);
            if (auto it = clients_.find(p); it != clients_.end())
                it->second->onLocalCandidate(role, c);
        };
        cb.trackArrived = [this](const std::string &p, const std::string &cid, const std::string &kind) {
            std::lock_guard lock(mutex_);
            // Reports are kept as joined text, such as "A/cid-a/audio", so that a test can compare
            // the whole list, order included, in one expectation.
            arrived_.push_back(p + "/" + cid + "/" + kind);
        };
        cb.trackGone = [this](const std::string &p, const std::string &cid) {
            std::lock_guard lock(mutex_);
            gone_.push_back(p + "/" + cid);
        };
        cb.dataReceived = [this](const std::string &p, bool reliable, const std::string &bytes) {
            std::lock_guard lock(mutex_);
            data_.push_back(p + (reliable ? "/reliable/" : "/lossy/") + bytes);
        };
        cb.failed = [this](const std::string &p, const std::string &why) {
            std::lock_guard lock(mutex_);
            failed_.push_back(p + ": " + why);
        };
        cb.log = [](const std::string &line) { fprintf(stderr, "engine: %s\n", line.c_str()); };
        engine = std::make_unique<RtcEngine>(std::move(cb));
    }
    ~Room()
    {
        // The clients are moved out under the lock but destroyed after it is released. An engine
        // callback that comes meanwhile can still take mutex_, and it finds no client instead of
        // one half destroyed.
        std::map<std::string, std::unique_ptr<WebrtcClient>> clients;
        {
            std::lock_guard lock(mutex_);
            clients.swap(clients_);
        }
        clients.clear(); // before the engine, whose calls they make
        engine.reset();
    }

    // The reference stays good until the Room is destroyed, even after removeParticipant, because
    // the entry stays in clients_; that is how a removed participant can go on sending. Joining a
    // second time with the same id would replace the client and leave the first reference
    // dangling.
    WebrtcClient &join(const std::string &id, std::vector<Tone> tones = {}, int badAnswers = 0,
                       std::vector<Camera> cameras = {})
    {
        auto client =
            std::make_unique<WebrtcClient>(*engine, id, std::move(tones), badAnswers, std::move(cameras));
        // Taken before the pointer moves into the map, since client is null afterwards.
        auto &ref = *client;
        {
            // Listening before the engine knows the participant: its first offer follows at once.
            std::lock_guard lock(mutex_);
            clients_[id] = std::move(client);
        }
        engine->addParticipant(id);
        return ref;
    }
    std::vector<std::string> arrived() { return locked(arrived_); }
    std::vector<std::string> gone() { return locked(gone_); }
    std::vector<std::string> data() { return locked(data_); }
    std::vector<std::string> failed() { return locked(failed_); }

    // The result points into s, so the caller has to keep that snapshot in a variable while using
    // it. Null means that no participant has this id.
    const RtcEngine::Stats::Participant *participant(const RtcEngine::Stats &s, const std::string &id)
    {
        for (auto &p : s.participants)
            if (p.participant == id)
                return &p;
        return nullptr;
    }
    // Gives 0 both for a forwarding that does not exist and for one that has sent nothing, so a
    // test can poll it before the forwarding is set up.
    std::uint64_t packetsOut(const std::string &trackSid, const std::string &to)
    {
        for (auto &f : engine->stats().forwardings)
            if (f.trackSid == trackSid && f.to == to)
                return f.packetsOut;
        return 0;
    }
    std::uint64_t packetsIn(const std::string &trackSid)
    {
        for (auto &t : engine->stats().tracks)
            if (t.trackSid == trackSid)
                return t.packetsIn;
        return 0;
    }
    // What the engine knows, for a failure's message: connections, tracks and forwardings with their counts.
    std::string describe()
    {
        const auto s = engine->stats();
        std::string out;
        for (const auto &p : s.participants)
            out += "participant " + p.participant + ": publisher " + p.publisher + ", subscriber " + p.subscriber +
                   ", negotiations " + std::to_string(p.subscriberNegotiations) + "\n";
        for (const auto &t : s.tracks)
            out += "track " + t.trackSid + " of " + t.participant + ": " + std::to_string(t.packetsIn) + " in\n";
        for (const auto &f : s.forwardings)
            out += "forwarding " + f.trackSid + " to " + f.to + (f.open ? "" : " (closed)") + ": " +
                   std::to_string(f.packetsOut) + " out\n";
        return out;
    }
    // False for an unknown participant as well as for too few negotiations. Tests read the count
    // before a change and wait for that count plus one.
    bool negotiatedAtLeast(const std::string &id, int n)
    {
        auto s = engine->stats();
        auto *p = participant(s, id);
        return p && p->subscriberNegotiations >= n;
    }

    // Declared before mutex_ and the lists, so by member order alone it would be destroyed after
    // them. The destructor resets it explicitly, while what its callbacks use still exists.
    std::unique_ptr<RtcEngine> engine;

private:
    // The argument is only a reference to the member; the copy is made while the lock is held.
    // Callers get a snapshot, and two calls in a row may differ.
    std::vector<std::string> locked(const std::vector<std::string> &v)
    {
        std::lock_guard lock(mutex_);
        return v;
    }
    // Guards clients_ and the four lists below, which engine callbacks and the test's thread both
    // use.
    std::mutex mutex_;
    std::map<std::string, std::unique_ptr<WebrtcClient>> clients_;
    std::vector<std::string> arrived_, gone_, data_, failed_;
};

// Gives each test its own Room and engine, then checks that nothing outlives them. The two
// counters are for the whole process, so a pipeline or thread left behind fails the test that left
// it.
class RtcEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An empty reason means that the engine can run here. Otherwise the reason becomes the
        // failure message and the test body is skipped, though TearDown still runs.
        const std::string missing = RtcEngine::unavailableReason();
        if (!missing.empty())
            GTEST_FAIL() << missing;
    }
    void TearDown() override
    {
        // The counters are read after the Room is gone, because a living engine counts too. From
        // here on a and b point at destroyed clients.
        room.reset();
        EXPECT_EQ(RtcEngine::livePipelinesInProcess(), 0);
        EXPECT_EQ(RtcEngine::liveThreadsInProcess(), 0);
    }

    // A publishes a 440 Hz tone as "cid-a" (accepted as TR_A) and a 660 Hz one as "cid-x" that no track
    // names; B's subscriber connection gets TR_A.
    void forwardAToB()
    {
        a = &room->join("A", {{"cid-a", 440}, {"cid-x", 660}});
        b = &room->join("B");
        // Accepted before A publishes, so the engine can already tell which stream is TR_A when it
        // comes in. Nothing accepts cid-x, which leaves that stream without a name.
        room->engine->acceptTrack("A", "cid-a", "TR_A");
        a->publish();
        ASSERT_TRUE(eventually([&] { return !room->arrived().empty(); })) << "A's track never arrived";
        room->engine->forward("TR_A", "B", "PA_A|TR_A");
        // 48000 samples are one second at 48 kHz. Waiting for samples and not for a connection
        // proves that the whole path to B's decoder works before a test changes anything.
        ASSERT_TRUE(eventually([&] { return b->measure("PA_A|TR_A", 440).samples >= 48000; }))
            << "B never got a second of A's tone";
    }

    std::unique_ptr<Room> room = std::make_unique<Room>();
    WebrtcClient *a = nullptr;
    WebrtcClient *b = nullptr;
};

TEST_F(RtcEngineTest, APublishedToneReachesAnotherParticipantAtItsLevelAndAnUnnamedStreamIsDropped)
{
    forwardAToB();
    auto m = b->measure("PA_A|TR_A", 440);
    // A peak of 0.5 has an RMS of 0.5/√2 = 0.354, and 20·log10(0.354) is -9.03 dBFS.
    EXPECT_NEAR(m.rmsDbfs, -9.03, 2.0); // half-scale sine, re-paid on the way, decoded once
    EXPECT_GT(m.toneDb, -10.0);         // most of it at 440 Hz (a stream of another tone reads below -60 dB)
    EXPECT_LT(b->measure("PA_A|TR_A", 660).toneDb, -30.0)
        << "the unnamed 660 Hz stream leaked into the forwarding";
    // The msid given to forward is the one B sees, and it is the only stream B has: cid-x did not
    // come along under another name.
    EXPECT_EQ(b->streamMsids(), std::vector<std::string>{"PA_A|TR_A"});

    EXPECT_EQ(room->arrived(), std::vector<std::string>{"A/cid-a/audio"});
    auto s = room->engine->stats();
    ASSERT_EQ(s.tracks.size(), 1u);
    EXPECT_EQ(s.tracks[0].trackSid, "TR_A");
    EXPECT_EQ(s.tracks[0].cid, "cid-a");
    EXPECT_GT(s.tracks[0].packetsIn, 0u);
    // The one dropped stream is cid-x. It is counted at the participant and appears neither among
    // the arrivals nor among the tracks.
    EXPECT_EQ(room->participant(s, "A")->droppedStreams, 1);
    EXPECT_EQ(room->participant(s, "A")->publisher, "connected");
    EXPECT_EQ(room->participant(s, "B")->subscriber, "connected");
    ASSERT_EQ(s.forwardings.size(), 1u);
    EXPECT_EQ(s.forwardings[0].msid, "PA_A|TR_A");
    EXPECT_GT(s.forwardings[0].packetsOut, 0u);
    // One pipeline for each participant, A and B.
    EXPECT_EQ(s.livePipelines, 2);
    EXPECT_TRUE(room->failed().empty()) << room->failed().front();
}

TEST_F(RtcEngineTest, AClosedValveStopsTheForwardingAndOpeningItResumes)
{
    forwardAToB();
    room->engine->setForwardOpen("TR_A", "B", false);
    // What was under way when the valve shut may still leave; after that nothing does while A goes on
    // sending.
    auto in0 = room->packetsIn("TR_A");
    // A's incoming packets serve as the clock here. Fifty of them are about a second of sound,
    // enough for what was already past the valve to drain.
    ASSERT_TRUE(eventually([&] { return room->packetsIn("TR_A") >= in0 + 50; }));
    auto out1 = room->packetsOut("TR_A", "B");
    auto in1 = room->packetsIn("TR_A");
    // Another 100 packets from A while B's count stands still show that the valve holds them back;
    // a sender that had merely stopped would never get this wait to end.
    ASSERT_TRUE(eventually([&] { return room->packetsIn("TR_A") >= in1 + 100; }));
    EXPECT_EQ(room->packetsOut("TR_A", "B"), out1);
    EXPECT_FALSE(room->engine->stats().forwardings.at(0).open);

    // Read while the valve is shut, so the samples counted from here on come after the reopening,
    // bar any still being decoded. The goal of 24000 more is half a second.
    auto heard = b->measure("PA_A|TR_A", 440).samples;
    room->engine->setForwardOpen("TR_A", "B", true);
    EXPECT_TRUE(eventually([&] { return room->packetsOut("TR_A", "B") >= out1 + 50; }));
    EXPECT_TRUE(eventually([&] { return b->measure("PA_A|TR_A", 440).samples >= heard + 24000; }));
}

TEST_F(RtcEngineTest, DataGoesBothWaysOnTheReliableAndTheLossyChannel)
{
    a = &room->join("A");
    b = &room->join("B");
    // Queued: the engine takes its calls in order, and B's channels are not open yet.
    room->engine->sendData("B", true, "to-b-reliable");
    room->engine->sendData("B", false, "to-b-lossy");
    a->publish();
    // send is repeated until it returns true, which it cannot do before the channel is open. The
    // loop ends at the first success, so the message goes out once.
    ASSERT_TRUE(eventually([&] { return a->send(true, "r1"); }));
    ASSERT_TRUE(eventually([&] { return a->send(false, "l1"); }));
    ASSERT_TRUE(eventually([&] { return room->data().size() >= 2; }));
    auto data = room->data();
    // The two channels keep no order between them, so either message may be recorded first.
    // Sorting puts "lossy" before "reliable".
    std::sort(data.begin(), data.end());
    EXPECT_EQ(data, (std::vector<std::string>{"A/lossy/l1", "A/reliable/r1"}));

    // To B over its subscriber connection, sent before its channels could be open.
    ASSERT_TRUE(eventually([&] { return b->data().size() >= 2; }));
    // B neither publishes nor is forwarded a track, so its subscriber connection comes up for the
    // data channels alone. The messages are looked up by label because their order across channels
    // is not fixed either.
    std::map<std::string, std::string> byLabel;
    for (auto &d : b->data())
        byLabel[d.label] = d.bytes;
    EXPECT_EQ(byLabel["_reliable"], "to-b-reliable");
    EXPECT_EQ(byLabel["_lossy"], "to-b-lossy");

    std::map<std::string, ChannelOptions> channels;
    for (auto &c : b->subscriberChannels())
        channels[c.label] = c;
    ASSERT_EQ(channels.size(), 2u);
    EXPECT_TRUE(channels["_reliable"].ordered);
    EXPECT_FALSE(channels["_lossy"].ordered);
    // Zero retransmits means that a lost message is not sent again, and unordered delivery means
    // that a late one does not hold up those behind it.
    EXPECT_EQ(channels["_lossy"].maxRetransmits, 0);
}

TEST_F(RtcEngineTest, RemovingTheSenderFreesItsPipelineAndRenegotiatesTheOthers)
{
    forwardAToB();
    // Index 1 is B while A is still there; after the removal B moves to index 0. The count is read
    // before the removal, so a higher one shows a new negotiation.
    int before = room->engine->stats().participants.at(1).subscriberNegotiations;
    room->engine->removeParticipant("A"); // its client goes on sending
    ASSERT_TRUE(eventually([&] { return room->engine->stats().livePipelines == 1; }));
    EXPECT_TRUE(eventually([&] { return room->negotiatedAtLeast("B", before + 1); }));
    auto s = room->engine->stats();
    EXPECT_TRUE(s.forwardings.empty());
    EXPECT_TRUE(s.tracks.empty());
    ASSERT_EQ(s.participants.size(), 1u);
    EXPECT_EQ(s.participants[0].participant, "B");
    EXPECT_TRUE(room->failed().empty()) << room->failed().front();
}

TEST_F(RtcEngineTest, ChangesDuringANegotiationWaitForItAndAreOfferedOnce)
{
    a = &room->join("A", {{"cid-a", 440}});
    // A third participant gives B two senders, whose tones of 440 and 660 Hz tell the two streams
    // apart.
    WebrtcClient &c = room->join("C", {{"cid-c", 660}});
    b = &room->join("B");
    room->engine->acceptTrack("A", "cid-a", "TR_A");
    room->engine->acceptTrack("C", "cid-c", "TR_C");
    a->publish();
    c.publish();
    ASSERT_TRUE(eventually([&] { return room->arrived().size() == 2; }));
    // Two forwardings back to back: the second waits for the first offer's answer.
    room->engine->forward("TR_A", "B", "PA_A|TR_A");
    room->engine->forward("TR_C", "B", "PA_C|TR_C");
    // Both streams have to be heard for half a second, so the change that waited was offered in
    // the end and not lost.
    ASSERT_TRUE(eventually([&] {
        return b->measure("PA_A|TR_A", 440).samples >= 24000 && b->measure("PA_C|TR_C", 660).samples >= 24000;
    }));
    EXPECT_EQ(b->overlappingOffers(), 0);
    EXPECT_GT(b->measure("PA_A|TR_A", 440).toneDb, -10.0);
    EXPECT_GT(b->measure("PA_C|TR_C", 660).toneDb, -10.0);

    // Withdrawn: the next offer drops it, the other stream goes on.
    int offers = b->subscriberOffers();
    room->engine->unforward("TR_A", "B");
    ASSERT_TRUE(eventually(
        [&] { return b->subscriberOffers() > offers && room->engine->stats().forwardings.size() == 1; }));
    // Taken after the new offer, so the half second that follows was decoded with the
    // renegotiation under way or done: dropping TR_A did not break TR_C.
    auto heard = b->measure("PA_C|TR_C", 660).samples;
    EXPECT_TRUE(eventually([&] { return b->measure("PA_C|TR_C", 660).samples >= heard + 24000; }));
    EXPECT_EQ(b->overlappingOffers(), 0);
    EXPECT_TRUE(room->failed().empty()) << room->failed().front();
}

TEST_F(RtcEngineTest, ATrackWhoseMLineStopsSendingIsReportedGoneAndDroppingItEndsItsForwardings)
{
    forwardAToB();
    int before = room->engine->stats().participants.at(1).subscriberNegotiations;
    // Stopping the m-line leads to a report through trackGone. The test then calls dropTrack
    // itself, and only after that does it expect the track and its forwarding to be gone.
    a->stopSending("cid-a");
    ASSERT_TRUE(eventually([&] { return !room->gone().empty(); }));
    EXPECT_EQ(room->gone(), std::vector<std::string>{"A/cid-a"});

    room->engine->dropTrack("A", "TR_A");
    ASSERT_TRUE(eventually([&] { return room->negotiatedAtLeast("B", before + 1); }));
    auto s = room->engine->stats();
    EXPECT_TRUE(s.tracks.empty());
    EXPECT_TRUE(s.forwardings.empty());
    // A's publisher connection outlives its only accepted track, so A could publish again without
    // joining anew.
    EXPECT_EQ(room->participant(s, "A")->publisher, "connected");
    EXPECT_TRUE(room->failed().empty()) << room->failed().front();
}

TEST_F(RtcEngineTest, AFailedSubscriberNegotiationIsRetriedOnceThenTheParticipantFails)
{
    struct Case {
        int badAnswers;
        bool fails;
    };
    // With one bad answer the first offer fails and the second succeeds: two offers, one
    // negotiation, no failure. With two bad answers the second offer fails as well, and the
    // participant is reported once, with no third offer.
    for (const Case c : {Case{1, false}, Case{2, true}}) {
        SCOPED_TRACE("bad answers: " + std::to_string(c.badAnswers));
        // The new Room is built before the assignment destroys the old one, so two engines exist
        // for a moment. b points into the old Room until the next line sets it.
        room = std::make_unique<Room>();
        b = &room->join("B", {}, c.badAnswers);
        if (c.fails) {
            ASSERT_TRUE(eventually([&] { return !room->failed().empty(); }));
            EXPECT_EQ(room->failed().size(), 1u);
            // A bad answer here is one without m-lines; the message has to name the participant,
            // the connection and the cause.
            EXPECT_NE(room->failed()[0].find("B: subscriber: the answer has 0 m-lines"), std::string::npos)
                << room->failed()[0];
            EXPECT_EQ(b->subscriberOffers(), 2);
        } else {
            ASSERT_TRUE(eventually([&] { return room->negotiatedAtLeast("B", 1); }));
            EXPECT_EQ(b->subscriberOffers(), 2);
            EXPECT_TRUE(room->failed().empty());
        }
    }
}

TEST_F(RtcEngineTest, FourParticipantsEachHearTheOtherThreeAndAParticipantLeavingTakesItsStreamsAlong)
{
    // Each seat has its own frequency, so measuring a stream at its sender's pitch also shows that
    // it was not mixed up with another.
    const std::vector<std::pair<std::string, double>> seats{
        {"P1", 440}, {"P2", 550}, {"P3", 660}, {"P4", 770}};
    std::map<std::string, WebrtcClient *> clients;
    for (auto &[id, hz] : seats) {
        clients[id] = &room->join(id, {{"cid-" + id, hz}});
        room->engine->acceptTrack(id, "cid-" + id, "TR_" + id);
    }
    for (auto &[id, hz] : seats)
        clients[id]->publish();
    ASSERT_TRUE(eventually([&] { return room->arrived().size() == seats.size(); }));
    for (auto &[from, hz] : seats)
        for (auto &[to, unused] : seats)
            if (from != to)
                room->engine->forward("TR_" + from, to, "PA_" + from + "|TR_" + from);
    // Four senders with three listeners each make 12. No wait is needed, as the engine takes its
    // calls in order and stats comes after the forwards.
    EXPECT_EQ(room->engine->stats().forwardings.size(), 12u);

    auto hears = [&](const std::string &to, const std::string &from, double hz, std::uint64_t samples) {
        return clients[to]->measure("PA_" + from + "|TR_" + from, hz).samples >= samples;
    };
    // Serves as both condition and message: it lists the pairs that have less than half a second
    // of sound, and an empty text means that everyone hears everyone else.
    const auto unheard = [&] {
        std::string out;
        for (auto &[from, hz] : seats)
            for (auto &[to, unused] : seats)
                if (from != to && !hears(to, from, hz, 24000))
                    out += to + " has " +
                           std::to_string(clients[to]->measure("PA_" + from + "|TR_" + from, hz).samples) +
                           " samples of " + from + "\n";
        return out;
    };
    ASSERT_TRUE(eventually([&] { return unheard().empty(); })) << unheard() << room->describe();
    for (auto &[to, unused] : seats) {
        SCOPED_TRACE("at " + to);
        // Three streams and not four: nobody is sent their own.
        EXPECT_EQ(clients[to]->streamMsids().size(), 3u);
        for (auto &[from, hz] : seats) {
            if (from == to)
                continue;
            auto m = clients[to]->measure("PA_" + from + "|TR_" + from, hz);
            EXPECT_GT(m.toneDb, -10.0) << from;
            EXPECT_NEAR(m.rmsDbfs, -9.03, 2.0) << from;
        }
    }

    // P4 leaves: the others are renegotiated without it; their streams from each other go on, P4's stop.
    // What was under way when it left may still come (on a loaded machine the listeners' pipelines lag by a
    // few hundred ms), so P4's sound must come to a stop within a few half seconds of the others' and stay
    // stopped for two more; a forwarding left running adds to it in every one.
    room->engine->removeParticipant("P4"); // its client goes on sending
    // Three listeners with two senders each make 6.
    ASSERT_TRUE(eventually([&] { return room->engine->stats().forwardings.size() == 6u; }));
    // Measures time by what P2 has decoded of P1: 24000 samples are half a second of sound. On a
    // slow machine this window stretches along with the pipelines, where a fixed sleep would end
    // too early. It also fails if P1's stream to P2 stops.
    auto halfSecondMore = [&] {
        auto p2FromP1 = clients["P2"]->measure("PA_P1|TR_P1", 440).samples;
        return eventually([&] { return hears("P2", "P1", 440, p2FromP1 + 24000); });
    };
    // One count for each remaining listener, so comparing two maps shows whether any of them heard
    // more of P4.
    const auto fromP4 = [&] {
        std::map<std::string, std::uint64_t> heard;
        for (auto &to : {"P1", "P2", "P3"})
            heard[to] = clients[to]->measure("PA_P4|TR_P4", 770).samples;
        return heard;
    };
    const auto describe = [](const std::map<std::string, std::uint64_t> &heard) {
        std::string out;
        for (auto &[to, samples] : heard)
            out += to + " has " + std::to_string(samples) + " samples of P4\n";
        return out;
    };
    auto before = fromP4();
    int stillComing = 0;
    // Each round is a half-second window, and the loop breaks at the first one in which no count
    // moved. If P4's sound trails on for two windows, the third breaks with stillComing at 2; six
    // moving windows leave it at 6, which the assertion below rejects.
    for (; stillComing < 6; ++stillComing) {
        ASSERT_TRUE(halfSecondMore());
        const auto after = fromP4();
        if (after == before)
            break;
        before = after;
    }
    ASSERT_LT(stillComing, 6) << "P4 is still heard three seconds after it left\n" << describe(before);
    // At the break before equals the last reading, so it holds the final counts. Two further
    // windows must leave them unchanged, which rules out a mere gap in the sound.
    for (int window = 0; window < 2; ++window) {
        ASSERT_TRUE(halfSecondMore());
        EXPECT_EQ(fromP4(), before) << "P4 is heard again after it stopped";
    }
    EXPECT_EQ(room->engine->stats().livePipelines, 3);
    EXPECT_TRUE(room->failed().empty()) << room->failed().front();
}

// A participant that goes while its incoming stream waits to be linked: the streaming thread stopped at the
// unlinked pad holds the locks that stopping its pipeline takes.
TEST_F(RtcEngineTest, AParticipantWhoseStreamWaitsToBeLinkedIsRemovedWithoutWaitingForIt)
{
    // Set before A publishes, so that the hold is in place when the stream's pad appears.
    room->engine->holdIncomingPadsForTests(true);
    a = &room->join("A", {{"cid-a", 440}});
    room->engine->acceptTrack("A", "cid-a", "TR_A");
    a->publish();
    // Data held at the pad shows that the streaming thread has got there. Removing A any earlier
    // would not test the case.
    ASSERT_TRUE(eventually([&] { return room->engine->stats().heldData > 0; }))
        << "no data reached the held pad";
    room->engine->removeParticipant("A");
    // If stopping the pipeline waited for the held stream, this count would stay at 1 until the
    // bound ran out.
    EXPECT_TRUE(eventually([&] { return room->engine->stats().livePipelines == 0; }));
    EXPECT_TRUE(room->engine->stats().participants.empty());
}

TEST_F(RtcEngineTest, TheDestructorEndsTheThreadAndFreesEveryPipelineOfParticipantsStillThere)
{
    forwardAToB();
    // One thread serves the engine, however many participants it has: here two, with a pipeline
    // each.
    EXPECT_EQ(RtcEngine::liveThreadsInProcess(), 1);
    EXPECT_EQ(RtcEngine::livePipelinesInProcess(), 2);
    // The counts are checked right afterwards without polling, so the engine's destructor must
    // return only when its thread has ended and the pipelines are freed. TearDown resets the now
    // empty pointer again, which does nothing.
    room.reset();
    EXPECT_EQ(RtcEngine::liveThreadsInProcess(), 0);
    EXPECT_EQ(RtcEngine::livePipelinesInProcess(), 0);
}

} // namespace

// Each published audio track is decoded and measured: a sine of peak p reads p/√2 linear RMS, silence 0.
TEST_F(RtcEngineTest, EachPublishedAudioTrackReportsTheLinearRmsOfItsLoudestRecentMeasurement)
{
    struct Case {
        std::string cid, trackSid;
        double hz, volume, expected, tolerance;
    };
    // The expected levels are 0.5/√2 = 0.354, 0.05/√2 = 0.035 and 0. The tolerances keep the three
    // apart, so a level reported for the wrong track cannot pass.
    const std::vector<Case> cases = {
        {"cid-loud", "TR_LOUD", 440, 0.5, 0.5 / std::sqrt(2.0), 0.04},
        {"cid-soft", "TR_SOFT", 550, 0.05, 0.05 / std::sqrt(2.0), 0.01},
        {"cid-mute", "TR_MUTE", 660, 0.0, 0.0, 0.005},
    };
    std::vector<Tone> tones;
    for (const Case &c : cases)
        tones.push_back({c.cid, c.hz, c.volume});
    a = &room->join("A", tones);
    for (const Case &c : cases)
        room->engine->acceptTrack("A", c.cid, c.trackSid);
    a->publish();

    std::map<std::string, RtcEngine::Stats::Track> last;
    // All three tracks have to be within tolerance in the same snapshot. last is refilled on each
    // try, so after a timeout it holds the final levels for the messages below.
    const bool settled = eventually([&] {
        last.clear();
        for (auto &t : room->engine->stats().tracks)
            last[t.trackSid] = t;
        for (const Case &c : cases) {
            auto it = last.find(c.trackSid);
            // A second of packets in first: the silent track must have been measured, not merely be new.
            if (it == last.end() || it->second.packetsIn < 50 ||
                std::abs(it->second.level - c.expected) > c.tolerance)
                return false;
        }
        return true;
    });
    for (const Case &c : cases)
        EXPECT_TRUE(settled && last.count(c.trackSid))
            << c.cid << ": level " << (last.count(c.trackSid) ? last[c.trackSid].level : -1.0)
            << ", expected " << c.expected;
    // Ties the speaker threshold to real measurements: it has to lie above what silence reads and
    // no higher than the soft tone's level of about 0.035.
    EXPECT_LT(last["TR_MUTE"].level, devservice::media::kSpeakerActiveLevel);
    EXPECT_GE(last["TR_SOFT"].level, devservice::media::kSpeakerActiveLevel);
    EXPECT_TRUE(room->failed().empty()) << room->failed().front();
}

// A camera's VP8 goes to another participant re-paid, not decoded: the viewer decodes pictures of the sent
// size. The sender makes a key frame only when asked, and the viewer joins after the first one: its pictures
// start only because its key-frame request reached the publisher through the engine.
TEST_F(RtcEngineTest, ACameraIsForwardedAsVp8AndTheViewersKeyFrameRequestReachesThePublisher)
{
    a = &room->join("A", {}, 0, {{"cid-cam", 320, 240}});
    b = &room->join("B");
    room->engine->acceptTrack("A", "cid-cam", "TR_V");
    a->publish();
    ASSERT_TRUE(eventually([&] { return !room->arrived().empty(); })) << "A's camera never arrived";
    EXPECT_EQ(room->arrived(), std::vector<std::string>{"A/cid-cam/video"});
    // Lets the first key frame go by before B is forwarded anything, so B cannot start decoding
    // from it.
    ASSERT_TRUE(eventually([&] { return room->packetsIn("TR_V") > 30; }));
    room->engine->forward("TR_V", "B", "PA_A|TR_V");
    ASSERT_TRUE(eventually([&] { return b->picture("PA_A|TR_V").frames >= 10; }))
        << "B decoded " << b->picture("PA_A|TR_V").frames << " pictures";

    const WebrtcClient::Picture seen = b->picture("PA_A|TR_V");
    EXPECT_EQ(seen.width, 320);
    EXPECT_EQ(seen.height, 240);
    // The size alone would also be right for a black picture, so the brightness shows that the
    // content came through.
    EXPECT_GT(seen.brightness, 40.0) << "the colour bars came out black";
    EXPECT_EQ(b->streamMsids(), std::vector<std::string>{"PA_A|TR_V"});
    const auto s = room->engine->stats();
    ASSERT_EQ(s.tracks.size(), 1u);
    EXPECT_EQ(s.tracks[0].kind, "video");
    // At least one, since the viewer may ask again before a key frame reaches it.
    EXPECT_GE(s.tracks[0].keyFrameRequests, 1);
    ASSERT_EQ(s.forwardings.size(), 1u);
    EXPECT_GT(s.forwardings[0].packetsOut, 0u);
    EXPECT_TRUE(room->failed().empty()) << room->failed().front();
}

// A scripted participant has no connections: its tone and picture are made in the engine and forwarded as a
// client's would be. The picture is encoded only while someone is sent it; the tone is measured all along.
TEST_F(RtcEngineTest, AScriptedParticipantsToneAndPictureAreForwardedLikeAClients)
{
    devservice::media::TestSource tone;
    tone.toneHz = 550;
    devservice::media::TestSource picture;
    picture.kind = devservice::media::TestSource::Kind::Picture;
    picture.pattern = "smpte";
    picture.width = 320;
    picture.height = 180;
    room->engine->addScriptedParticipant("S");
    // The track sid also stands in for the cid in the arrival report, as in "S/TR_T/audio". There
    // is nothing to accept or publish: adding the source is enough.
    room->engine->addTestSource("S", "TR_T", tone);
    room->engine->addTestSource("S", "TR_P", picture);
    b = &room->join("B");
    ASSERT_TRUE(eventually([&] { return room->arrived().size() == 2; }));
    EXPECT_EQ(room->arrived(), (std::vector<std::string>{"S/TR_T/audio", "S/TR_P/video"}));
    // Waiting for the tone's packets gives the picture time in which it could have been encoded
    // too, so the zero on the next line means something.
    ASSERT_TRUE(eventually([&] { return room->packetsIn("TR_T") > 25; })) << "the tone is not encoded";
    EXPECT_EQ(room->packetsIn("TR_P"), 0u) << "the picture was encoded with nobody to send it to";

    room->engine->forward("TR_T", "B", "PA_S|TR_T");
    room->engine->forward("TR_P", "B", "PA_S|TR_P");
    ASSERT_TRUE(eventually([&] { return b->measure("PA_S|TR_T", 550).samples >= 48000; }))
        << "B never got a second of S's tone";
    EXPECT_GT(b->measure("PA_S|TR_T", 550).toneDb, -10.0);
    ASSERT_TRUE(eventually([&] { return b->picture("PA_S|TR_P").frames >= 10; }))
        << "B decoded " << b->picture("PA_S|TR_P").frames << " pictures";
    const WebrtcClient::Picture seen = b->picture("PA_S|TR_P");
    EXPECT_EQ(seen.width, 320);
    EXPECT_EQ(seen.height, 180);
    EXPECT_GT(seen.brightness, 40.0) << "the colour bars came out black";

    // Stays 0 if TR_T is not among the tracks, which then fails the check. The expected level is
    // 0.3/√2 = 0.212.
    double level = 0;
    for (const auto &t : room->engine->stats().tracks)
        if (t.trackSid == "TR_T")
            level = t.level;
    EXPECT_NEAR(level, 0.3 / std::sqrt(2.0), 0.04); // the tone's peak is 0.3 of full scale

    // The picture's track alone goes (its source with it); the tone stays until S leaves.
    room->engine->dropTrack("S", "TR_P");
    ASSERT_TRUE(eventually([&] { return room->engine->stats().forwardings.size() == 1; }));
    EXPECT_EQ(room->engine->stats().forwardings[0].trackSid, "TR_T");
    // Read once TR_P's forwarding is gone, so the packets counted from here show that the tone
    // survived the removal of the other source.
    const std::uint64_t toneSent = room->packetsOut("TR_T", "B");
    ASSERT_TRUE(eventually([&] { return room->packetsOut("TR_T", "B") > toneSent + 10; }))
        << "the tone stopped";
    room->engine->removeParticipant("S");
    ASSERT_TRUE(eventually([&] { return room->engine->stats().forwardings.empty(); }));
    // The one left is B's. S had a pipeline of its own although it had no connections, and that
    // went with it.
    EXPECT_EQ(room->engine->stats().livePipelines, 1);
    EXPECT_TRUE(room->failed().empty()) << room->failed().front();
}
