// The devservice's media room, its signalling side: tokens of the token route, the signal WebSocket with
// binary SignalRequest / SignalResponse, rooms, tracks and forwarding decisions, against a recording engine
// (the media themselves are carried in tests/e2e).
#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <tuple>

#include "devservice/account_endpoints.h"
#include "devservice/call_endpoints.h"
#include "devservice/live_endpoints.h"
#include "devservice/media/media_room_server.h"
#include "devservice/meeting_endpoints.h"
#include "livekit_models.pb.h"
#include "livekit_rtc.pb.h"
#include "tests/devservice/recording_media_engine.h"
#include "tests/support/devservice_fixture.h"
#include "tests/support/wait_until.h"

namespace media_room_server_test {

namespace {

using devservice::media::IceCandidate;
using devservice::media::PeerRole;

struct HttpAnswer {
    int status = 0;
    QByteArray body;
};

// One signal connection as the client's media library opens it.
class SignalClient {
public:
    SignalClient() : m_socket(std::make_unique<QWebSocket>())
    {
        QObject::connect(m_socket.get(), &QWebSocket::binaryMessageReceived, [this](const QByteArray &bytes) {
            livekit::SignalResponse response;
            if (response.ParseFromArray(bytes.constData(), int(bytes.size())))
                m_received.push_back(response);
        });
        QObject::connect(m_socket.get(), &QWebSocket::disconnected, [this] { m_closed = true; });
        QObject::connect(m_socket.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error),
                         [this] { m_failed = true; });
    }

    // Opens "<endpoint>/rtc" with the token as bearer (none when empty); true once it is open.
    bool open(const QString &endpoint, const QByteArray &token, const QString &path = QStringLiteral("/rtc"))
    {
        QUrl url(endpoint + path);
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("auto_subscribe"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("15"));
        url.setQuery(query);
        QNetworkRequest request(url);
        if (!token.isEmpty())
            request.setRawHeader("Authorization", "Bearer " + token);
        m_socket->open(request);
        test_wait::until([this] { return m_socket->state() == QAbstractSocket::ConnectedState || m_failed; });
        return m_socket->state() == QAbstractSocket::ConnectedState;
    }

    // Leaves as a client does: a leave request, then the socket closed.
    void leave()
    {
        livekit::SignalRequest request;
        request.mutable_leave();
        send(request);
        m_socket->close();
    }

    void send(const livekit::SignalRequest &request)
    {
        const std::string bytes = request.SerializeAsString();
        m_socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }

    // The first response received with this case (waits for it); none after the bound.
    std::optional<livekit::SignalResponse> next(livekit::SignalResponse::MessageCase which)
    {
        std::optional<livekit::SignalResponse> found;
        test_wait::until([&] {
            for (size_t i = 0; i < m_received.size(); ++i) {
                if (m_received[i].message_case() == which) {
                    found = m_received[i];
                    m_received.erase(m_received.begin() + qsizetype(i));
                    return true;
                }
            }
            return false;
        });
        return found;
    }
    // The latest participant update about `identity`, waiting until one matches `ok`.
    std::optional<livekit::ParticipantInfo>
    updateOf(const std::string &identity, const std::function<bool(const livekit::ParticipantInfo &)> &ok)
    {
        std::optional<livekit::ParticipantInfo> found;
        test_wait::until([&] {
            for (const livekit::SignalResponse &r : m_received) {
                if (r.message_case() != livekit::SignalResponse::kUpdate)
                    continue;
                for (const livekit::ParticipantInfo &info : r.update().participants()) {
                    if (info.identity() == identity && ok(info))
                        found = info;
                }
            }
            return found.has_value();
        });
        return found;
    }

    // Whether an update about `identity` matching `ok` has come so far (no waiting).
    bool hadUpdate(const std::string &identity,
                   const std::function<bool(const livekit::ParticipantInfo &)> &ok) const
    {
        for (const livekit::SignalResponse &r : m_received) {
            if (r.message_case() != livekit::SignalResponse::kUpdate)
                continue;
            for (const livekit::ParticipantInfo &info : r.update().participants()) {
                if (info.identity() == identity && ok(info))
                    return true;
            }
        }
        return false;
    }

    // The newest participant update about `identity`, once it matches `ok` (waits); none after the bound.
    std::optional<livekit::ParticipantInfo>
    latestOf(const std::string &identity, const std::function<bool(const livekit::ParticipantInfo &)> &ok)
    {
        std::optional<livekit::ParticipantInfo> latest;
        const bool met = test_wait::until([&] {
            latest.reset();
            for (const livekit::SignalResponse &r : m_received) {
                if (r.message_case() != livekit::SignalResponse::kUpdate)
                    continue;
                for (const livekit::ParticipantInfo &info : r.update().participants()) {
                    if (info.identity() == identity)
                        latest = info;
                }
            }
            return latest && ok(*latest);
        });
        return met ? latest : std::nullopt;
    }

    bool waitClosed()
    {
        return test_wait::until([this] { return m_closed; });
    }
    bool closed() const { return m_closed; }
    QWebSocket &socket() { return *m_socket; }

private:
    std::unique_ptr<QWebSocket> m_socket;
    std::vector<livekit::SignalResponse> m_received;
    bool m_closed = false;
    bool m_failed = false;
};

class MediaRoomServerTest : public DevServiceFixture {
protected:
    void SetUp() override
    {
        DevServiceFixture::SetUp();
        m_engine = std::make_shared<RecordingMediaEngine::Shared>();
        auto shared = m_engine;
        MediaRoomServer::install(dev(), [shared](devservice::media::RtcEngineCallbacks callbacks) {
            shared->callbacks = std::move(callbacks);
            return std::make_unique<RecordingMediaEngine>(shared);
        });
        m_now = 1'800'000'000;
        live().setClock([this] { return m_now; });
        m_ann = AccountEndpoints::of(dev()).addUser(QStringLiteral("u1"), QStringLiteral("13800000001"),
                                                    QStringLiteral("pw-ann"), QStringLiteral("Ann"));
    }

    LiveEndpoints &live() { return LiveEndpoints::of(dev()); }
    MediaRoomServer &server() { return MediaRoomServer::of(dev()); }
    QStringList &calls() { return m_engine->calls; }
    const devservice::media::RtcEngineCallbacks &engine() { return m_engine->callbacks; }

    QByteArray tokenFor(const QString &identity, const QString &room = QStringLiteral("call-1"),
                        const QString &name = QString())
    {
        return live().mediaToken(live().grantFor(identity, name.isEmpty() ? identity : name, room));
    }

    HttpAnswer get(const QString &pathAndQuery, const QList<QPair<QByteArray, QByteArray>> &headers = {})
    {
        QNetworkRequest request(QUrl(dev().baseUrl() + QLatin1Char('/') + pathAndQuery));
        for (const auto &h : headers)
            request.setRawHeader(h.first, h.second);
        return finish(m_net.get(request));
    }
    HttpAnswer post(const QString &path, const Json &body)
    {
        QNetworkRequest request(QUrl(dev().baseUrl() + QLatin1Char('/') + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        return finish(m_net.post(request, QByteArray::fromStdString(body.dump())));
    }
    HttpAnswer finish(QNetworkReply *reply)
    {
        EXPECT_TRUE(test_wait::until([reply] { return reply->isFinished(); }));
        HttpAnswer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                          reply->readAll()};
        reply->deleteLater();
        return answer;
    }

    // A joined client and its JoinResponse.
    std::unique_ptr<SignalClient> joinAs(const QString &identity, livekit::JoinResponse *joined = nullptr,
                                         const QString &room = QStringLiteral("call-1"))
    {
        auto client = std::make_unique<SignalClient>();
        EXPECT_TRUE(client->open(dev().mediaEndpoint(), tokenFor(identity, room)));
        const auto response = client->next(livekit::SignalResponse::kJoin);
        EXPECT_TRUE(response.has_value());
        if (response && joined)
            *joined = response->join();
        return client;
    }

    // A control route's answer: {status, msg, data}.
    Json control(const QString &path, const Json &body)
    {
        return Json::parse(post(path, body).body.toStdString(), nullptr, false);
    }
    // The speakers of the next SpeakersChanged `client` gets: (sid, level, active), in the report's order.
    using Speakers = std::vector<std::tuple<std::string, float, bool>>;
    static Speakers nextSpeakers(SignalClient &client)
    {
        Speakers speakers;
        if (const auto r = client.next(livekit::SignalResponse::kSpeakersChanged))
            for (const livekit::SpeakerInfo &s : r->speakers_changed().speakers())
                speakers.emplace_back(s.sid(), s.level(), s.active());
        return speakers;
    }

    // Waits for the room to have asked the engine for `call` (posted callbacks run first).
    bool engineAsked(const QString &call)
    {
        return test_wait::until([&] { return calls().contains(call); });
    }

    // A request of `user` (its "uid" and "satoken" headers) with a JSON body; the reply's {status, msg, data}.
    Json postAs(const QString &user, const QString &path, const Json &body)
    {
        QNetworkRequest request(QUrl(dev().baseUrl() + QLatin1Char('/') + path));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setRawHeader("uid", user.toUtf8());
        request.setRawHeader("satoken", m_sessions.value(user).toUtf8());
        return Json::parse(finish(m_net.post(request, QByteArray::fromStdString(body.dump()))).body.toStdString(),
                           nullptr, false);
    }
    // The token route's answer to `user` for `room`: the token, or empty when refused (its message in `why`).
    QByteArray routeToken(const QString &user, const QString &room, std::string *why = nullptr)
    {
        const Json body = Json::parse(
            get(QStringLiteral("io-live/api/live/token?roomName=%1&userId=%2&userName=%2").arg(room, user),
                {{"uid", user.toUtf8()}, {"satoken", m_sessions.value(user).toUtf8()}})
                .body.toStdString(),
            nullptr, false);
        if (why)
            *why = body.value("msg", std::string());
        if (body.value("status", 0) != 10000)
            return QByteArray();
        return QByteArray::fromStdString(body["data"].value("token", std::string()));
    }
    // Signed-in users u1 (Ann), u2 (Bob) and u3 (Cat).
    void addPeople()
    {
        m_sessions.insert(QStringLiteral("u1"), m_ann);
        const char *names[] = {"Bob", "Cat"};
        for (int i = 0; i < 2; ++i) {
            const QString uid = QStringLiteral("u%1").arg(i + 2);
            m_sessions.insert(uid, AccountEndpoints::of(dev()).addUser(uid, QStringLiteral("1380000000%1").arg(i + 2),
                                                                     QStringLiteral("pw-") + uid,
                                                                     QString::fromLatin1(names[i])));
        }
    }
    // A quick meeting of u1's, running now; `password` locks it.
    void openMeeting(const QString &code, const QString &password = QString())
    {
        Json body = {{"roomCode", code.toStdString()},
                     {"startTime", MeetingEndpoints::timeText(QDateTime::currentMSecsSinceEpoch() - 60000)
                                       .toStdString()},
                     {"maxDuration", 60},
                     {"roomLock", password.isEmpty() ? 2 : 1},
                     {"meetingType", 2}};
        if (!password.isEmpty())
            body["roomPassword"] = password.toStdString();
        ASSERT_EQ(postAs(QStringLiteral("u1"), QStringLiteral("io-live/api/voice/chat/room/open"), body)
                      .value("status", 0),
                  10000);
    }
    int meeting(const QString &user, const char *endpoint, Json body)
    {
        return postAs(user, QStringLiteral("io-live/api/voice/chat/room/") + QLatin1String(endpoint), body)
            .value("status", 0);
    }
    // A client joined through the token route's token; null when the token or the join is refused.
    std::unique_ptr<SignalClient> joinThroughRoute(const QString &user, const QString &room)
    {
        const QByteArray token = routeToken(user, room);
        if (token.isEmpty())
            return nullptr;
        auto client = std::make_unique<SignalClient>();
        if (!client->open(dev().mediaEndpoint(), token) || !client->next(livekit::SignalResponse::kJoin))
            return nullptr;
        return client;
    }
    QStringList identitiesIn(const QString &room)
    {
        QStringList out;
        for (const Json &r : server().rooms()) {
            if (r.value("room", std::string()) != room.toStdString())
                continue;
            for (const Json &p : r["participants"])
                out << QString::fromStdString(p.value("identity", std::string()));
        }
        return out;
    }

    std::shared_ptr<RecordingMediaEngine::Shared> m_engine;
    qint64 m_now = 0;
    QString m_ann;
    QHash<QString, QString> m_sessions; // uid -> satoken
    QNetworkAccessManager m_net;
};

media_token::Grant grant(const QString &identity, const QString &room, qint64 nbf, qint64 exp,
                         bool roomJoin = true)
{
    media_token::Grant g;
    g.identity = identity;
    g.name = identity;
    g.room = room;
    g.notBefore = nbf;
    g.expires = exp;
    g.roomJoin = roomJoin;
    return g;
}

} // namespace

// Every way a token can be wrong is refused at the signal socket and at /rtc/validate with the same text;
// a route token and one within the leeway join.
TEST_F(MediaRoomServerTest, TokensAreCheckedAtTheSignalSocketAndValidate)
{
    struct Case {
        const char *what;
        std::function<QByteArray()> token;
        const char *refusal; // empty: joins
    };
    const qint64 now = m_now;
    const QList<Case> cases = {
        {"route token", [&] { return tokenFor(QStringLiteral("u1")); }, ""},
        {"expired within the leeway",
         [&] {
             return live().mediaToken(grant(QStringLiteral("u1"), QStringLiteral("r"), now - 3600, now - 50));
         },
         ""},
        {"not yet valid within the leeway",
         [&] {
             return live().mediaToken(grant(QStringLiteral("u1"), QStringLiteral("r"), now + 50, now + 3600));
         },
         ""},
        {"wrong signature",
         [&] {
             return media_token::sign(media_token::newSecret(),
                                      grant(QStringLiteral("u1"), QStringLiteral("r"), now, now + 3600));
         },
         "invalid token: signature mismatch"},
        {"signature cut short", [&] { return tokenFor(QStringLiteral("u1")).chopped(3); },
         "invalid token: signature mismatch"},
        {"expired",
         [&] {
             return live().mediaToken(grant(QStringLiteral("u1"), QStringLiteral("r"), now - 7200, now - 61));
         },
         "invalid token: token is expired"},
        {"not yet valid",
         [&] {
             return live().mediaToken(grant(QStringLiteral("u1"), QStringLiteral("r"), now + 61, now + 3600));
         },
         "invalid token: token is not valid yet"},
        {"no roomJoin",
         [&] {
             return live().mediaToken(
                 grant(QStringLiteral("u1"), QStringLiteral("r"), now, now + 3600, false));
         },
         "invalid token: token does not grant roomJoin"},
        {"no room",
         [&] { return live().mediaToken(grant(QStringLiteral("u1"), QString(), now, now + 3600)); },
         "invalid token: token names no room"},
        {"no header", [] { return QByteArray(); }, "invalid token: no token"},
        {"not a token", [] { return QByteArray("live-r-u1"); }, "invalid token: malformed token"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray token = c.token();
        QList<QPair<QByteArray, QByteArray>> headers;
        if (!token.isEmpty())
            headers.append({"Authorization", "Bearer " + token});
        const HttpAnswer validate = get(QStringLiteral("livekit/rtc/validate"), headers);
        SignalClient client;
        const bool opened = client.open(dev().mediaEndpoint(), token);
        if (*c.refusal == 0) {
            EXPECT_EQ(validate.status, 200);
            ASSERT_TRUE(opened);
            const auto joined = client.next(livekit::SignalResponse::kJoin);
            ASSERT_TRUE(joined.has_value());
            EXPECT_EQ(joined->join().participant().identity(), "u1");
            client.leave();
            EXPECT_TRUE(test_wait::until([&] { return server().roomCount() == 0; }));
        } else {
            EXPECT_EQ(validate.status, 401);
            EXPECT_EQ(validate.body, QByteArray(c.refusal));
            EXPECT_FALSE(opened);
        }
    }
    EXPECT_EQ(server().roomCount(), 0);
}

// The route hands a token only to the user the request's headers prove, and identity and room come from
// the token alone: a join says nothing else.
TEST_F(MediaRoomServerTest, TheTokenRouteAnswersOnlyTheProvenCaller)
{
    const QString path = QStringLiteral("io-live/api/live/token?roomName=chan-9&userId=u1&userName=Ann");
    const HttpAnswer refused = get(path, {{"uid", "u2"}, {"satoken", m_ann.toUtf8()}});
    const Json refusedBody = Json::parse(refused.body.toStdString(), nullptr, false);
    EXPECT_EQ(refusedBody.value("status", 0), 10001);
    EXPECT_TRUE(refusedBody.value("data", Json()).is_null());
    const HttpAnswer noHeaders = get(path);
    EXPECT_EQ(Json::parse(noHeaders.body.toStdString(), nullptr, false).value("status", 0), 10001);
    EXPECT_TRUE(live().tokens().isEmpty());

    const HttpAnswer answered = get(path, {{"uid", "u1"}, {"satoken", m_ann.toUtf8()}});
    const Json body = Json::parse(answered.body.toStdString(), nullptr, false);
    ASSERT_EQ(body.value("status", 0), 10000);
    const QByteArray token = QByteArray::fromStdString(body["data"].value("token", std::string()));
    const media_token::Checked checked = live().checkMediaToken(token);
    ASSERT_TRUE(checked.grant.has_value()) << checked.refusal.toStdString();
    EXPECT_EQ(checked.grant->identity, QStringLiteral("u1"));
    EXPECT_EQ(checked.grant->name, QStringLiteral("Ann"));
    EXPECT_EQ(checked.grant->room, QStringLiteral("chan-9"));
    EXPECT_EQ(checked.grant->expires - checked.grant->notBefore, 6 * 3600);
    EXPECT_EQ(checked.grant->notBefore, m_now);

    SignalClient client;
    ASSERT_TRUE(client.open(dev().mediaEndpoint(), token));
    const auto joined = client.next(livekit::SignalResponse::kJoin);
    ASSERT_TRUE(joined.has_value());
    EXPECT_EQ(joined->join().room().name(), "chan-9");
    EXPECT_EQ(joined->join().participant().name(), "Ann");
}

// The single-connection protocol's paths are not served, so the client falls back to the classic ones.
TEST_F(MediaRoomServerTest, SingleConnectionPathsAreNotFound)
{
    SignalClient client;
    EXPECT_FALSE(
        client.open(dev().mediaEndpoint(), tokenFor(QStringLiteral("u1")), QStringLiteral("/rtc/v1")));
    EXPECT_EQ(get(QStringLiteral("livekit/rtc/v1")).status, 404);
    EXPECT_EQ(get(QStringLiteral("livekit/rtc/v1/validate"),
                  {{"Authorization", "Bearer " + tokenFor(QStringLiteral("u1"))}})
                  .status,
              404);
    EXPECT_EQ(server().roomCount(), 0);
}

// Neither a join nor a refusal writes the token (or its signature) to the log, nor does the request log.
TEST_F(MediaRoomServerTest, TheTokenIsInNoLogLine)
{
    static QStringList *lines = nullptr;
    QStringList captured;
    lines = &captured;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &message) { lines->append(message); });
    QLoggingCategory::setFilterRules(QStringLiteral("devservice.media.info=true"));
    const QByteArray good = tokenFor(QStringLiteral("u1"));
    const QByteArray expired =
        live().mediaToken(grant(QStringLiteral("u1"), QStringLiteral("r"), m_now - 9000, m_now - 8000));
    {
        auto joined = joinAs(QStringLiteral("u1"));
        SignalClient refused;
        EXPECT_FALSE(refused.open(dev().mediaEndpoint(), expired));
        get(QStringLiteral("livekit/rtc/validate"), {{"Authorization", "Bearer " + expired}});
        livekit::SignalRequest leave;
        leave.mutable_leave();
        joined->send(leave);
        EXPECT_TRUE(joined->waitClosed());
    }
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);
    lines = nullptr;
    ASSERT_FALSE(captured.isEmpty()); // the joins and the refusal were logged
    const QString joinedLog = captured.join(QLatin1Char('\n'));
    EXPECT_TRUE(joinedLog.contains(QStringLiteral("invalid token: token is expired")));
    for (const QByteArray &token : {good, expired}) {
        EXPECT_FALSE(joinedLog.contains(QString::fromLatin1(token)));
        EXPECT_FALSE(joinedLog.contains(QString::fromLatin1(token.split('.').value(2))));
    }
    const HttpAnswer requests = get(QStringLiteral("devservice/requests"));
    EXPECT_FALSE(requests.body.contains(expired.split('.').value(2)));
}

// A join: the response in the form the client expects, the engine told, pings answered both ways.
TEST_F(MediaRoomServerTest, JoinAnswersTheRoomAndPingsArePonged)
{
    livekit::JoinResponse joined;
    auto ann = joinAs(QStringLiteral("u1"), &joined);
    EXPECT_EQ(joined.room().sid(), "RM_1");
    EXPECT_EQ(joined.room().name(), "call-1");
    EXPECT_EQ(joined.participant().sid(), "PA_1");
    EXPECT_EQ(joined.participant().identity(), "u1");
    EXPECT_EQ(joined.participant().state(), livekit::ParticipantInfo::JOINED);
    EXPECT_EQ(joined.other_participants_size(), 0);
    EXPECT_EQ(joined.server_version(), "1.9.0");
    EXPECT_EQ(joined.ping_interval(), 5);
    EXPECT_EQ(joined.ping_timeout(), 15);
    EXPECT_FALSE(joined.subscriber_primary());
    EXPECT_EQ(joined.ice_servers_size(), 0);
    EXPECT_TRUE(engineAsked(QStringLiteral("add PA_1")));

    livekit::SignalRequest ping;
    ping.set_ping(123);
    ann->send(ping);
    EXPECT_TRUE(ann->next(livekit::SignalResponse::kPong).has_value());
    livekit::SignalRequest pingReq;
    pingReq.mutable_ping_req()->set_timestamp(4567);
    ann->send(pingReq);
    const auto pong = ann->next(livekit::SignalResponse::kPongResp);
    ASSERT_TRUE(pong.has_value());
    EXPECT_EQ(pong->pong_resp().last_ping_timestamp(), 4567);
}

// Offers, answers and candidates pass between client and engine with their connection's role.
TEST_F(MediaRoomServerTest, NegotiationPassesBetweenClientAndEngine)
{
    auto ann = joinAs(QStringLiteral("u1"));
    livekit::SignalRequest offer;
    offer.mutable_offer()->set_type("offer");
    offer.mutable_offer()->set_sdp("v=0 publisher");
    ann->send(offer);
    EXPECT_TRUE(engineAsked(QStringLiteral("remote PA_1 publisher offer")));
    engine().localDescription("PA_1", PeerRole::Publisher, "answer", "v=0 answer");
    const auto answer = ann->next(livekit::SignalResponse::kAnswer);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->answer().sdp(), "v=0 answer");

    engine().localDescription("PA_1", PeerRole::Subscriber, "offer", "v=0 subscriber");
    const auto subscriberOffer = ann->next(livekit::SignalResponse::kOffer);
    ASSERT_TRUE(subscriberOffer.has_value());
    EXPECT_EQ(subscriberOffer->offer().type(), "offer");
    livekit::SignalRequest subscriberAnswer;
    subscriberAnswer.mutable_answer()->set_sdp("v=0 client answer");
    ann->send(subscriberAnswer);
    EXPECT_TRUE(engineAsked(QStringLiteral("remote PA_1 subscriber answer")));

    livekit::SignalRequest trickle;
    trickle.mutable_trickle()->set_candidateinit(
        R"({"candidate":"candidate:1 1 UDP 1 127.0.0.1 5000 typ host","sdpMid":"0","sdpMLineIndex":0})");
    trickle.mutable_trickle()->set_target(livekit::SUBSCRIBER);
    ann->send(trickle);
    EXPECT_TRUE(engineAsked(
        QStringLiteral("candidate PA_1 subscriber 0 0 candidate:1 1 UDP 1 127.0.0.1 5000 typ host")));
    engine().localCandidate("PA_1", PeerRole::Publisher,
                            IceCandidate{"0", 0, "candidate:2 1 UDP 2 127.0.0.1 6000 typ host"});
    const auto local = ann->next(livekit::SignalResponse::kTrickle);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->trickle().target(), livekit::PUBLISHER);
    const Json init = Json::parse(local->trickle().candidateinit(), nullptr, false);
    EXPECT_EQ(init.value("candidate", std::string()), "candidate:2 1 UDP 2 127.0.0.1 6000 typ host");
    EXPECT_EQ(init.value("sdpMLineIndex", -1), 0);
}

// Two participants: each learns of the other, a published microphone is forwarded to the other only, mute
// and unsubscribe shut its valve, leaving tells the other and frees the connections, the room ends with
// its last participant.
TEST_F(MediaRoomServerTest, TracksAreForwardedToTheOthersAndFollowMuteSubscriptionAndLeave)
{
    livekit::JoinResponse annJoined;
    auto ann = joinAs(QStringLiteral("u1"), &annJoined);
    livekit::JoinResponse bobJoined;
    auto bob = joinAs(QStringLiteral("u2"), &bobJoined);
    ASSERT_EQ(bobJoined.other_participants_size(), 1);
    EXPECT_EQ(bobJoined.other_participants(0).identity(), "u1");

    engine().connectionState("PA_1", PeerRole::Publisher, "connected");
    EXPECT_TRUE(
        bob->updateOf("u1", [](const auto &i) { return i.state() == livekit::ParticipantInfo::ACTIVE; }));

    livekit::SignalRequest add;
    add.mutable_add_track()->set_cid("mic-cid");
    add.mutable_add_track()->set_name("microphone");
    add.mutable_add_track()->set_type(livekit::AUDIO);
    add.mutable_add_track()->set_source(livekit::MICROPHONE);
    ann->send(add);
    const auto published = ann->next(livekit::SignalResponse::kTrackPublished);
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(published->track_published().cid(), "mic-cid");
    const std::string trackSid = published->track_published().track().sid();
    EXPECT_EQ(trackSid, "TR_1");
    EXPECT_EQ(published->track_published().track().mime_type(), "audio/opus");
    EXPECT_TRUE(engineAsked(QStringLiteral("accept PA_1 mic-cid TR_1")));

    // A stream with no track request is not forwarded; the requested one goes to Bob, never back to Ann.
    engine().trackArrived("PA_1", "unasked-cid", "audio");
    engine().trackArrived("PA_1", "mic-cid", "audio");
    EXPECT_TRUE(engineAsked(QStringLiteral("forward TR_1 PA_2 PA_1|TR_1")));
    EXPECT_EQ(calls().filter(QStringLiteral("forward")),
              QStringList{QStringLiteral("forward TR_1 PA_2 PA_1|TR_1")});
    EXPECT_TRUE(
        bob->updateOf("u1", [](const auto &i) { return i.tracks_size() == 1 && !i.tracks(0).muted(); }));

    livekit::SignalRequest mute;
    mute.mutable_mute()->set_sid(trackSid);
    mute.mutable_mute()->set_muted(true);
    ann->send(mute);
    EXPECT_TRUE(engineAsked(QStringLiteral("open TR_1 PA_2 0")));
    EXPECT_TRUE(
        bob->updateOf("u1", [](const auto &i) { return i.tracks_size() == 1 && i.tracks(0).muted(); }));
    EXPECT_EQ(server().rooms()[0]["participants"][0]["tracks"][0].value("muted", false), true);
    mute.mutable_mute()->set_muted(false);
    ann->send(mute);
    EXPECT_TRUE(engineAsked(QStringLiteral("open TR_1 PA_2 1")));

    // Unsubscribed: the stream leaves Bob's connection; subscribed again, it comes back (shut while muted).
    calls().clear();
    livekit::SignalRequest unsubscribe;
    unsubscribe.mutable_subscription()->add_track_sids(trackSid);
    unsubscribe.mutable_subscription()->set_subscribe(false);
    bob->send(unsubscribe);
    EXPECT_TRUE(engineAsked(QStringLiteral("unforward TR_1 PA_2")));
    mute.mutable_mute()->set_muted(true);
    ann->send(mute);
    EXPECT_TRUE(
        bob->updateOf("u1", [](const auto &i) { return i.tracks_size() == 1 && i.tracks(0).muted(); }));
    EXPECT_TRUE(calls().filter(QStringLiteral("open")).isEmpty()) << calls().join(u'|').toStdString();
    unsubscribe.mutable_subscription()->set_subscribe(true);
    bob->send(unsubscribe);
    EXPECT_TRUE(engineAsked(QStringLiteral("open TR_1 PA_2 0")));
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("unforward TR_1 PA_2"),
                                    QStringLiteral("forward TR_1 PA_2 PA_1|TR_1"),
                                    QStringLiteral("open TR_1 PA_2 0")}));
    mute.mutable_mute()->set_muted(false);
    ann->send(mute);
    EXPECT_TRUE(engineAsked(QStringLiteral("open TR_1 PA_2 1")));

    calls().clear();
    livekit::SignalRequest leave;
    leave.mutable_leave();
    ann->send(leave);
    EXPECT_TRUE(ann->waitClosed());
    EXPECT_TRUE(bob->updateOf(
        "u1", [](const auto &i) { return i.state() == livekit::ParticipantInfo::DISCONNECTED; }));
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("unforward TR_1 PA_2"), QStringLiteral("drop PA_1 TR_1"),
                                    QStringLiteral("remove PA_1")}));
    EXPECT_EQ(server().roomCount(), 1);
    bob->leave();
    EXPECT_TRUE(engineAsked(QStringLiteral("remove PA_2")));
    EXPECT_EQ(server().roomCount(), 0);
}

// Speaker reports follow the engine's levels: everyone in the room hears of a speaker turning active or
// inactive or moving by 0.05, a smaller move is not reported, and a muted track counts as silent. Each report
// names every active speaker (the client takes it for the whole list) and those that turned inactive.
TEST_F(MediaRoomServerTest, SpeakerReportsFollowTheMeasuredLevelsAndMute)
{
    server().setSpeakerPeriod(0); // rounds driven here
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    const auto publish = [](SignalClient &client, const char *cid) {
        livekit::SignalRequest add;
        add.mutable_add_track()->set_cid(cid);
        add.mutable_add_track()->set_type(livekit::AUDIO);
        add.mutable_add_track()->set_source(livekit::MICROPHONE);
        client.send(add);
        return client.next(livekit::SignalResponse::kTrackPublished).has_value();
    };
    ASSERT_TRUE(publish(*ann, "ann-mic"));
    ASSERT_TRUE(publish(*bob, "bob-mic"));
    engine().trackArrived("PA_1", "ann-mic", "audio");
    engine().trackArrived("PA_2", "bob-mic", "audio");
    ASSERT_TRUE(engineAsked(QStringLiteral("forward TR_2 PA_1 PA_2|TR_2")));

    const auto setLevels = [&](double ann, double bob) {
        m_engine->stats.tracks = {{"PA_1", "TR_1", "ann-mic", "audio", 100, ann},
                                  {"PA_2", "TR_2", "bob-mic", "audio", 100, bob}};
    };
    using Speakers = std::vector<std::tuple<std::string, float, bool>>;
    const auto nextReport = [](SignalClient &client) {
        Speakers speakers;
        if (const auto r = client.next(livekit::SignalResponse::kSpeakersChanged))
            for (const livekit::SpeakerInfo &s : r->speakers_changed().speakers())
                speakers.emplace_back(s.sid(), s.level(), s.active());
        return speakers;
    };

    setLevels(0.3, 0.005);
    server().reportSpeakers();
    EXPECT_EQ(nextReport(*ann), (Speakers{{"PA_1", 0.3f, true}}));
    EXPECT_EQ(nextReport(*bob), (Speakers{{"PA_1", 0.3f, true}}));

    setLevels(0.32, 0.005); // moved by less than 0.05: no report
    server().reportSpeakers();
    setLevels(0.32, 0.2);
    server().reportSpeakers();
    EXPECT_EQ(nextReport(*bob), (Speakers{{"PA_1", 0.3f, true}, {"PA_2", 0.2f, true}}));

    livekit::SignalRequest mute;
    mute.mutable_mute()->set_sid("TR_1");
    mute.mutable_mute()->set_muted(true);
    ann->send(mute);
    ASSERT_TRUE(engineAsked(QStringLiteral("open TR_1 PA_2 0")));
    server().reportSpeakers(); // the engine still measures 0.32 of what arrived before the mute
    EXPECT_EQ(nextReport(*bob), (Speakers{{"PA_1", 0.0f, false}, {"PA_2", 0.2f, true}}));
    EXPECT_EQ(nextReport(*ann), (Speakers{{"PA_1", 0.3f, true}, {"PA_2", 0.2f, true}}));
    EXPECT_EQ(nextReport(*ann), (Speakers{{"PA_1", 0.0f, false}, {"PA_2", 0.2f, true}}));

    // A newcomer is told at once who is speaking: reports go out only on a change.
    auto cid = joinAs(QStringLiteral("u3"));
    EXPECT_EQ(nextReport(*cid), (Speakers{{"PA_2", 0.2f, true}}));
}

// A camera track is published with the size it was added with and forwarded as audio is.
TEST_F(MediaRoomServerTest, ACameraTrackIsForwardedWithItsSize)
{
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    livekit::SignalRequest add;
    add.mutable_add_track()->set_cid("cam-cid");
    add.mutable_add_track()->set_type(livekit::VIDEO);
    add.mutable_add_track()->set_source(livekit::CAMERA);
    add.mutable_add_track()->set_width(640);
    add.mutable_add_track()->set_height(360);
    ann->send(add);
    const auto published = ann->next(livekit::SignalResponse::kTrackPublished);
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(published->track_published().track().mime_type(), "video/vp8");
    EXPECT_EQ(published->track_published().track().width(), 640u);
    EXPECT_EQ(published->track_published().track().height(), 360u);
    engine().trackArrived("PA_1", "cam-cid", "video");
    EXPECT_TRUE(engineAsked(QStringLiteral("forward TR_1 PA_2 PA_1|TR_1")));
    const auto info = bob->updateOf("u1", [](const auto &i) { return i.tracks_size() == 1; });
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->tracks(0).type(), livekit::VIDEO);
    EXPECT_EQ(info->tracks(0).width(), 640u);
    EXPECT_EQ(info->tracks(0).height(), 360u);
    EXPECT_EQ(calls().filter(QStringLiteral("forward")).size(), 1) << calls().join(u'|').toStdString();

    // Unsubscribed and subscribed again as audio is: off the viewer's connection, then back as a new m-line.
    calls().clear();
    livekit::SignalRequest subscription;
    subscription.mutable_subscription()->add_track_sids("TR_1");
    subscription.mutable_subscription()->set_subscribe(false);
    bob->send(subscription);
    EXPECT_TRUE(engineAsked(QStringLiteral("unforward TR_1 PA_2")));
    subscription.mutable_subscription()->set_subscribe(true);
    bob->send(subscription);
    EXPECT_TRUE(engineAsked(QStringLiteral("forward TR_1 PA_2 PA_1|TR_1")));
}

// A newcomer gets what is already published; a track whose m-line goes is unpublished everywhere.
TEST_F(MediaRoomServerTest, NewcomersGetPublishedTracksAndGoneStreamsAreUnpublished)
{
    auto ann = joinAs(QStringLiteral("u1"));
    livekit::SignalRequest add;
    add.mutable_add_track()->set_cid("mic");
    add.mutable_add_track()->set_type(livekit::AUDIO);
    add.mutable_add_track()->set_source(livekit::MICROPHONE);
    ann->send(add);
    ASSERT_TRUE(ann->next(livekit::SignalResponse::kTrackPublished).has_value());
    engine().trackArrived("PA_1", "mic", "audio");
    livekit::JoinResponse joined;
    auto bob = joinAs(QStringLiteral("u2"), &joined);
    ASSERT_EQ(joined.other_participants_size(), 1);
    EXPECT_EQ(joined.other_participants(0).tracks_size(), 1);
    EXPECT_TRUE(engineAsked(QStringLiteral("forward TR_1 PA_2 PA_1|TR_1")));

    engine().trackGone("PA_1", "mic");
    EXPECT_TRUE(engineAsked(QStringLiteral("unforward TR_1 PA_2")));
    EXPECT_TRUE(ann->next(livekit::SignalResponse::kTrackUnpublished).has_value());
    EXPECT_TRUE(bob->updateOf("u1", [](const auto &i) { return i.tracks_size() == 0 && i.version() > 2; }));
}

// A second join of a connected identity: the first session is told why and closed, the second stays.
TEST_F(MediaRoomServerTest, ASecondJoinOfAnIdentityClosesTheFirst)
{
    auto first = joinAs(QStringLiteral("u1"));
    livekit::JoinResponse joined;
    auto second = joinAs(QStringLiteral("u1"), &joined);
    const auto leave = first->next(livekit::SignalResponse::kLeave);
    ASSERT_TRUE(leave.has_value());
    EXPECT_EQ(leave->leave().reason(), livekit::DUPLICATE_IDENTITY);
    EXPECT_TRUE(first->waitClosed());
    EXPECT_EQ(joined.other_participants_size(), 0);
    EXPECT_TRUE(engineAsked(QStringLiteral("remove PA_1")));
    EXPECT_FALSE(second->closed());
    const Json rooms = server().rooms();
    ASSERT_EQ(rooms.size(), 1u);
    ASSERT_EQ(rooms[0]["participants"].size(), 1u);
    EXPECT_EQ(rooms[0]["participants"][0].value("sid", std::string()), "PA_2");
    EXPECT_EQ(rooms[0].value("sid", std::string()), "RM_1"); // the room went on
}

// Data a participant sends reach the others with the sender set by the room, to the named ones only.
TEST_F(MediaRoomServerTest, DataAreRelayedWithTheRealSender)
{
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    auto cid = joinAs(QStringLiteral("u3"));
    livekit::DataPacket packet;
    packet.set_participant_identity("someone-else");
    packet.mutable_user()->set_payload("hi");
    packet.mutable_user()->set_topic("chat");
    engine().dataReceived("PA_1", true, packet.SerializeAsString());
    // The recorded call ends with the byte count: matched by its start.
    EXPECT_TRUE(
        test_wait::until([&] { return calls().filter(QStringLiteral("data PA_3 reliable")).size() == 1; }));
    EXPECT_TRUE(
        test_wait::until([&] { return calls().filter(QStringLiteral("data PA_2 reliable")).size() == 1; }));
    EXPECT_TRUE(calls().filter(QStringLiteral("data PA_1")).isEmpty());
    calls().clear();
    packet.add_destination_identities("u3");
    engine().dataReceived("PA_2", false, packet.SerializeAsString());
    EXPECT_TRUE(
        test_wait::until([&] { return !calls().filter(QStringLiteral("data PA_3 lossy")).isEmpty(); }));
    EXPECT_TRUE(calls().filter(QStringLiteral("data PA_1")).isEmpty());
}

// The forward step: a packet claiming to be from B, sent on A's connection, reaches the others as A's (also
// inside the user part); it goes to the named identities that are present, never back to the sender; packets
// of other kinds are recorded and passed on to nobody.
TEST_F(MediaRoomServerTest, DataNamingAnotherAreDeliveredAsTheSendersToThoseMeant)
{
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    auto cid = joinAs(QStringLiteral("u3"));
    livekit::DataPacket forged;
    forged.set_participant_identity("u2");
    forged.set_participant_sid("PA_2");
    forged.mutable_user()->set_participant_identity("u2");
    forged.mutable_user()->set_participant_sid("PA_2");
    forged.mutable_user()->set_payload("I am Bob");
    forged.mutable_user()->set_topic("t");

    struct Case {
        const char *what;
        std::vector<std::string> destinations;
        bool reliable;
        std::vector<std::string> receivers; // participant sids
    };
    const Case cases[] = {
        {"no destinations: every other", {}, false, {"PA_2", "PA_3"}},
        {"one named", {"u3"}, true, {"PA_3"}},
        {"the sender and a stranger named: nobody", {"u1", "nobody"}, true, {}},
        {"a stranger skipped", {"nobody", "u2"}, false, {"PA_2"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_engine->sent.clear();
        livekit::DataPacket packet = forged;
        for (const std::string &d : c.destinations)
            packet.add_destination_identities(d);
        engine().dataReceived("PA_1", c.reliable, packet.SerializeAsString());
        // The log shows the packet once it went out (the callback is posted).
        ASSERT_TRUE(test_wait::until(
            [&] { return server().dataLog(QStringLiteral("call-1")).size() == size_t(&c - cases + 1); }));
        std::vector<std::string> receivers;
        for (const auto &sent : m_engine->sent) {
            receivers.push_back(sent.to);
            EXPECT_EQ(sent.reliable, c.reliable);
            livekit::DataPacket got;
            ASSERT_TRUE(got.ParseFromString(sent.bytes));
            EXPECT_EQ(got.participant_identity(), "u1");
            EXPECT_EQ(got.participant_sid(), "PA_1");
            EXPECT_EQ(got.user().participant_identity(), "u1");
            EXPECT_EQ(got.user().participant_sid(), "PA_1");
            EXPECT_EQ(got.user().payload(), "I am Bob");
            EXPECT_EQ(got.user().topic(), "t");
        }
        EXPECT_EQ(receivers, c.receivers);
    }

    // Another kind (a chat message) is kept in the log only.
    m_engine->sent.clear();
    livekit::DataPacket chat;
    chat.mutable_chat_message()->set_message("hello");
    engine().dataReceived("PA_2", true, chat.SerializeAsString());
    ASSERT_TRUE(test_wait::until([&] { return server().dataLog(QStringLiteral("call-1")).size() == 5; }));
    EXPECT_TRUE(m_engine->sent.empty());

    const Json log = Json::parse(get(QStringLiteral("devservice/media/data?room=call-1")).body.toStdString(),
                                 nullptr, false)["data"];
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[0], Json::parse(R"({"from":"u1","to":["u2","u3"],"kind":"user","topic":"t","reliable":false,
                                      "size":8,"payloadBase64":"SSBhbSBCb2I="})"));
    EXPECT_EQ(log[2]["to"], Json::array());
    EXPECT_EQ(log[4].value("from", std::string()), "u2");
    EXPECT_EQ(log[4].value("kind", std::string()), "chat_message");
    EXPECT_EQ(log[4]["to"], Json::array());
    EXPECT_EQ(Json::parse(get(QStringLiteral("devservice/media/data?room=elsewhere")).body.toStdString(),
                          nullptr, false)["data"],
              Json::array());
}

// The server's own packets name no sender; a bad request is refused with why and sends nothing.
TEST_F(MediaRoomServerTest, ServerDataNameNoSenderAndBadOnesAreRefused)
{
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    const Json sent =
        Json::parse(post(QStringLiteral("devservice/media/data"),
                         {{"room", "call-1"}, {"payload", "{\"a\":1}"}, {"topic", "server_message"}})
                        .body.toStdString());
    EXPECT_EQ(sent.value("status", 0), 10000);
    ASSERT_EQ(m_engine->sent.size(), 2u);
    for (const auto &s : m_engine->sent) {
        livekit::DataPacket got;
        ASSERT_TRUE(got.ParseFromString(s.bytes));
        EXPECT_TRUE(s.reliable);
        EXPECT_EQ(got.participant_identity(), "");
        EXPECT_EQ(got.user().participant_identity(), "");
        EXPECT_EQ(got.user().payload(), "{\"a\":1}");
        EXPECT_EQ(got.user().topic(), "server_message");
    }
    EXPECT_EQ(m_engine->sent[0].to, "PA_1");
    EXPECT_EQ(m_engine->sent[1].to, "PA_2");

    m_engine->sent.clear();
    EXPECT_EQ(
        Json::parse(post(QStringLiteral("devservice/media/data"),
                         {{"room", "call-1"}, {"payloadBase64", "AAE="}, {"reliable", false}, {"to", {"u2"}}})
                        .body.toStdString())
            .value("status", 0),
        10000);
    ASSERT_EQ(m_engine->sent.size(), 1u);
    EXPECT_EQ(m_engine->sent[0].to, "PA_2");
    EXPECT_FALSE(m_engine->sent[0].reliable);
    livekit::DataPacket got;
    ASSERT_TRUE(got.ParseFromString(m_engine->sent[0].bytes));
    EXPECT_EQ(got.user().payload(), std::string("\0\1", 2));

    m_engine->sent.clear();
    const std::pair<Json, std::string> refused[] = {
        {{{"room", "nowhere"}, {"payload", "x"}}, "no such room"},
        {{{"room", "call-1"}}, "payload or payloadBase64 is needed"},
        {{{"room", "call-1"}, {"payloadBase64", "!!"}}, "payloadBase64 is not base64"},
        {{{"room", "call-1"}, {"payload", "x"}, {"to", "u2"}},
         "topic is text, reliable true or false, to a list of identities"},
        {{{"room", "call-1"}, {"payload", "x"}, {"from", "s1"}},
         "from names no scripted participant in the room"},
        {{{"room", "call-1"}, {"payload", "x"}, {"from", "u1"}},
         "from names no scripted participant in the room"},
    };
    for (const auto &[body, why] : refused) {
        SCOPED_TRACE(body.dump());
        const Json answer =
            Json::parse(post(QStringLiteral("devservice/media/data"), body).body.toStdString());
        EXPECT_EQ(answer.value("status", 0), 10001);
        EXPECT_EQ(answer.value("msg", std::string()), why);
    }
    EXPECT_TRUE(m_engine->sent.empty());
    EXPECT_EQ(server().dataLog(QStringLiteral("call-1")).size(), 2u);
}

// The server's controls: a kicked participant is told it was removed, for good, and the others see it go at
// once; a closed room lets everyone in it go as deleted and ends, other rooms untouched.
// How each participant went from `room`, in order: "identity:how, …".
std::string departuresFrom(const MediaRoomServer &server, const QString &room)
{
    QStringList went;
    for (const MediaRoomServer::Departure &d : server.departures()) {
        if (d.room == room)
            went << d.identity + QLatin1Char(':') + d.how;
    }
    return went.join(QLatin1String(", ")).toStdString();
}

TEST_F(MediaRoomServerTest, KickAndCloseDismissWithTheirReasons)
{
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    auto cid = joinAs(QStringLiteral("u3"));
    auto dan = joinAs(QStringLiteral("u4"), nullptr, QStringLiteral("call-2"));
    const auto status = [&](const QString &route, const Json &body) {
        const Json answer = Json::parse(post(route, body).body.toStdString(), nullptr, false);
        return std::make_pair(answer.value("status", 0), answer.value("msg", std::string()));
    };
    const QString kick = QStringLiteral("devservice/media/kick");
    const QString close = QStringLiteral("devservice/media/close");
    const std::tuple<QString, Json, std::string> refused[] = {
        {kick, {{"room", "call-1"}, {"identity", "nobody"}}, "no such participant in the room"},
        {kick, {{"room", "call-1"}, {"identity", "u4"}}, "no such participant in the room"},
        {kick, {{"room", "nowhere"}, {"identity", "u1"}}, "no such room"},
        {kick, {{"room", 7}, {"identity", "u1"}}, "no such room"},
        {close, {{"room", "nowhere"}}, "no such room"},
    };
    for (const auto &[route, body, why] : refused) {
        SCOPED_TRACE(body.dump());
        EXPECT_EQ(status(route, body), std::make_pair(10001, why));
    }
    EXPECT_EQ(server().rooms()[0]["participants"].size(), 3u);

    EXPECT_EQ(status(kick, {{"room", "call-1"}, {"identity", "u2"}}).first, 10000);
    const auto leave = bob->next(livekit::SignalResponse::kLeave);
    ASSERT_TRUE(leave.has_value());
    EXPECT_FALSE(leave->leave().can_reconnect());
    EXPECT_EQ(leave->leave().reason(), livekit::PARTICIPANT_REMOVED);
    EXPECT_EQ(leave->leave().action(), livekit::LeaveRequest::DISCONNECT);
    EXPECT_TRUE(bob->waitClosed());
    EXPECT_TRUE(ann->updateOf("u2", [](const livekit::ParticipantInfo &info) {
        return info.state() == livekit::ParticipantInfo::DISCONNECTED;
    }));
    EXPECT_TRUE(calls().contains(QStringLiteral("remove PA_2")));

    EXPECT_EQ(status(close, {{"room", "call-1"}}).first, 10000);
    for (SignalClient *c : {ann.get(), cid.get()}) {
        const auto deleted = c->next(livekit::SignalResponse::kLeave);
        ASSERT_TRUE(deleted.has_value());
        EXPECT_FALSE(deleted->leave().can_reconnect());
        EXPECT_EQ(deleted->leave().reason(), livekit::ROOM_DELETED);
        EXPECT_EQ(deleted->leave().action(), livekit::LeaveRequest::DISCONNECT);
        EXPECT_TRUE(c->waitClosed());
    }
    const Json rooms = server().rooms();
    ASSERT_EQ(rooms.size(), 1u);
    EXPECT_EQ(rooms[0].value("room", std::string()), "call-2");
    EXPECT_FALSE(dan->closed());
    EXPECT_EQ(rooms[0]["participants"].size(), 1u);
    EXPECT_EQ(departuresFrom(server(), QStringLiteral("call-1")),
              "u2:removed by the server, u1:room closed by the server, u3:room closed by the server");
}

// A cut link: the socket goes without a close frame and the media with it, but the others see the participant
// leave only after the departure time or at its rejoin; a resume is told to rejoin or to go.
TEST_F(MediaRoomServerTest, ACutLinkIsNeverResumedAndDepartsLate)
{
    const QString cutRoute = QStringLiteral("devservice/media/cut");
    const auto status = [&](const Json &body) {
        return Json::parse(post(cutRoute, body).body.toStdString(), nullptr, false).value("status", 0);
    };
    // A departure far off first: the rejoin must end the cut session itself.
    post(QStringLiteral("devservice/media/failures"), {{"departureTimeoutMs", 3'600'000}});
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    EXPECT_EQ(status({{"room", "call-1"}, {"identity", "nobody"}, {"rejoin", true}}), 10001);
    EXPECT_EQ(status({{"room", "call-1"}, {"identity", "u2"}}), 10001); // rejoin is needed
    EXPECT_EQ(status({{"room", "call-1"}, {"identity", "u2"}, {"rejoin", true}}), 10000);
    EXPECT_TRUE(bob->waitClosed());
    EXPECT_TRUE(calls().contains(QStringLiteral("remove PA_2")));
    EXPECT_EQ(status({{"room", "call-1"}, {"identity", "u2"}, {"rejoin", true}}), 10001); // cut already
    const Json rooms = server().rooms();
    ASSERT_EQ(rooms[0]["participants"].size(), 2u);
    EXPECT_TRUE(rooms[0]["participants"][1].value("cut", false));

    // The fixture's client opens "/rtc?auto_subscribe=1&protocol=15": a resume adds reconnect=1.
    const auto resumeOf = [&](const QString &identity) {
        auto client = std::make_unique<SignalClient>();
        QUrl url(dev().mediaEndpoint() + QStringLiteral("/rtc?reconnect=1&sid=PA_2"));
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + tokenFor(identity));
        client->socket().open(request);
        return client;
    };
    auto again = resumeOf(QStringLiteral("u2"));
    auto told = again->next(livekit::SignalResponse::kLeave);
    ASSERT_TRUE(told.has_value());
    EXPECT_EQ(told->leave().action(), livekit::LeaveRequest::RECONNECT);
    EXPECT_TRUE(again->waitClosed());
    EXPECT_EQ(server().rooms()[0]["participants"].size(), 2u); // a resume is no rejoin

    // The rejoin takes the kept place back: the same sid, and the others see its old tracks go, never a
    // departure.
    livekit::JoinResponse joined;
    auto rejoined = joinAs(QStringLiteral("u2"), &joined);
    EXPECT_EQ(joined.participant().sid(), "PA_2");
    EXPECT_TRUE(ann->updateOf("u2", [](const livekit::ParticipantInfo &info) {
        return info.sid() == "PA_2" && info.state() == livekit::ParticipantInfo::JOINED &&
               info.tracks().empty();
    }));
    // Updates come in order: a departure would have come before the comeback.
    EXPECT_FALSE(ann->hadUpdate("u2", [](const livekit::ParticipantInfo &info) {
        return info.state() == livekit::ParticipantInfo::DISCONNECTED;
    }));
    ASSERT_EQ(server().rooms()[0]["participants"].size(), 2u);
    EXPECT_FALSE(server().rooms()[0]["participants"][1].value("cut", true));

    // Told to go: a resume hears it may not come back, and a cut one departs when its time is up.
    EXPECT_EQ(status({{"room", "call-1"}, {"identity", "u2"}, {"rejoin", false}}), 10000);
    auto refused = resumeOf(QStringLiteral("u2"));
    told = refused->next(livekit::SignalResponse::kLeave);
    ASSERT_TRUE(told.has_value());
    EXPECT_FALSE(told->leave().can_reconnect());
    EXPECT_EQ(told->leave().action(), livekit::LeaveRequest::DISCONNECT);
    EXPECT_EQ(told->leave().reason(), livekit::SIGNAL_CLOSE);
    EXPECT_EQ(
        Json::parse(
            post(QStringLiteral("devservice/media/failures"), {{"departureTimeoutMs", 0}}).body.toStdString())
            .value("status", 0),
        10000);
    auto cid = joinAs(QStringLiteral("u3"));
    EXPECT_EQ(status({{"room", "call-1"}, {"identity", "u3"}, {"rejoin", false}}), 10000);
    EXPECT_TRUE(ann->updateOf("u3", [](const livekit::ParticipantInfo &info) {
        return info.state() == livekit::ParticipantInfo::DISCONNECTED &&
               info.disconnect_reason() == livekit::CONNECTION_TIMEOUT;
    }));
    // Ann and the cut u2, whose time is far off.
    EXPECT_TRUE(test_wait::until([&] { return server().rooms()[0]["participants"].size() == 2u; }));
}

// A signal link lost without a close frame keeps the place for the departure time: the others hear nothing
// of it, the participant's media stop, a resume is told to rejoin and the rejoin takes the place back; while
// the link is down (a cut for a while) its joins go nowhere. A leave is still gone at once.
TEST_F(MediaRoomServerTest, ALostSignalLinkKeepsThePlaceUntilTheRejoin)
{
    post(QStringLiteral("devservice/media/failures"), {{"departureTimeoutMs", 3'600'000}});
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    calls().clear();
    bob->socket().abort();
    EXPECT_TRUE(engineAsked(QStringLiteral("remove PA_2")));
    ASSERT_EQ(server().rooms()[0]["participants"].size(), 2u);
    EXPECT_TRUE(server().rooms()[0]["participants"][1].value("cut", false));
    EXPECT_FALSE(ann->hadUpdate("u2", [](const livekit::ParticipantInfo &info) {
        return info.state() == livekit::ParticipantInfo::DISCONNECTED;
    }));

    // Down for a while: a join in that time goes nowhere; the place is still kept.
    const Json cutAnswer = Json::parse(post(QStringLiteral("devservice/media/cut"), {{"room", "call-1"},
                                                                                     {"identity", "u1"},
                                                                                     {"rejoin", true},
                                                                                     {"signalOnly", true},
                                                                                     {"forMs", 600'000}})
                                           .body.toStdString(),
                                       nullptr, false);
    EXPECT_EQ(cutAnswer.value("status", 0), 10000);
    EXPECT_TRUE(ann->waitClosed());
    SignalClient early;
    early.open(dev().mediaEndpoint(), tokenFor(QStringLiteral("u1")));
    EXPECT_TRUE(early.waitClosed());
    EXPECT_FALSE(early.next(livekit::SignalResponse::kJoin).has_value());
    EXPECT_EQ(server().rooms()[0]["participants"].size(), 2u);

    livekit::JoinResponse joined;
    auto back = joinAs(QStringLiteral("u2"), &joined);
    EXPECT_EQ(joined.participant().sid(), "PA_2");
    ASSERT_EQ(server().rooms()[0]["participants"].size(), 2u);
    EXPECT_FALSE(server().rooms()[0]["participants"][1].value("cut", true));

    // A leave is gone at once, with no kept place.
    back->leave();
    EXPECT_TRUE(test_wait::until([&] { return server().rooms()[0]["participants"].size() == 1u; }));
    EXPECT_EQ(departuresFrom(server(), QStringLiteral("call-1")),
              "u2:lost its signal link, u1:lost its signal link, u2:left");
}

// The control routes: the rooms as the stand-in sees them, a refused join until reset.
TEST_F(MediaRoomServerTest, ControlRoutesShowRoomsAndRefuseJoins)
{
    auto ann = joinAs(QStringLiteral("u1"));
    m_engine->stats.forwardings.push_back({"TR_9", "PA_1", "PA_7|TR_9", false, 17});
    const HttpAnswer rooms = get(QStringLiteral("devservice/media/rooms"));
    const Json body = Json::parse(rooms.body.toStdString(), nullptr, false);
    ASSERT_EQ(body.value("status", 0), 10000);
    const Json &room = body["data"][0];
    EXPECT_EQ(room.value("room", std::string()), "call-1");
    EXPECT_EQ(room.value("sid", std::string()), "RM_1");
    const Json &p = room["participants"][0];
    EXPECT_EQ(p.value("identity", std::string()), "u1");
    EXPECT_EQ(p.value("state", std::string()), "joined");
    EXPECT_EQ(p.value("publisher", std::string()), "new");
    EXPECT_EQ(p["forwarding"], Json::parse(R"([{"trackSid":"TR_9","open":false,"packetsOut":17}])"));

    EXPECT_EQ(
        Json::parse(
            post(QStringLiteral("devservice/media/failures"), {{"refuseJoin", "u2"}}).body.toStdString())
            .value("status", 0),
        10000);
    SignalClient refused;
    EXPECT_FALSE(refused.open(dev().mediaEndpoint(), tokenFor(QStringLiteral("u2"))));
    EXPECT_EQ(get(QStringLiteral("livekit/rtc/validate"),
                  {{"Authorization", "Bearer " + tokenFor(QStringLiteral("u2"))}})
                  .body,
              QByteArray("invalid token: join refused by the devservice"));
    auto cid = joinAs(QStringLiteral("u3"));
    post(QStringLiteral("devservice/media/failures"), {{"refuseJoin", "*"}});
    SignalClient everyone;
    EXPECT_FALSE(everyone.open(dev().mediaEndpoint(), tokenFor(QStringLiteral("u3"))));
    post(QStringLiteral("devservice/media/failures"), {{"reset", true}});
    auto bob = joinAs(QStringLiteral("u2"));
    EXPECT_FALSE(bob->closed());
    EXPECT_EQ(post(QStringLiteral("devservice/media/failures"), {{"nothing", 1}}).status, 200);
    EXPECT_EQ(
        Json::parse(post(QStringLiteral("devservice/media/failures"), {{"nothing", 1}}).body.toStdString())
            .value("status", 0),
        10001);
}

// Stopping ends the engine (its thread and pipelines with it) and every signal connection.
TEST_F(MediaRoomServerTest, StopEndsTheEngineAndTheConnections)
{
    auto ann = joinAs(QStringLiteral("u1"));
    server().stop();
    EXPECT_TRUE(m_engine->destroyed);
    EXPECT_TRUE(ann->waitClosed());
    EXPECT_EQ(server().roomCount(), 0);
    SignalClient late;
    EXPECT_FALSE(late.open(dev().mediaEndpoint(), tokenFor(QStringLiteral("u1"))));
}

} // namespace media_room_server_test

namespace media_room_server_test {
namespace {

const QString kParticipants = QStringLiteral("devservice/media/participants");

// A scripted participant joins without a token, is seen by the others as an ordinary participant with its
// tone and picture, gets what it publishes forwarded but nothing forwarded to it, mutes as a client does and
// leaves as one.
TEST_F(MediaRoomServerTest, AScriptedParticipantPublishesToOthersAndReceivesNothing)
{
    auto ann = joinAs(QStringLiteral("u1"));
    const Json added =
        control(kParticipants, {{"room", "call-1"},
                                {"identity", "s1"},
                                {"name", "Sam"},
                                {"toneHz", 550},
                                {"video", {{"pattern", "ball"}, {"width", 641}, {"fps", 10}}}});
    EXPECT_EQ(added.value("status", 0), 10000) << added.dump();
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("add PA_1"), QStringLiteral("addScripted PA_2"),
                                    QStringLiteral("tone PA_2 TR_1 550"),
                                    QStringLiteral("picture PA_2 TR_2 ball 640x360@10")}));
    const auto seen =
        ann->updateOf("s1", [](const auto &i) { return i.state() == livekit::ParticipantInfo::ACTIVE; });
    ASSERT_TRUE(seen.has_value());
    EXPECT_EQ(seen->name(), "Sam");
    EXPECT_EQ(seen->tracks_size(), 0); // its tracks show once the engine made them

    engine().trackArrived("PA_2", "TR_1", "audio");
    engine().trackArrived("PA_2", "TR_2", "video");
    EXPECT_TRUE(engineAsked(QStringLiteral("forward TR_2 PA_1 PA_2|TR_2")));
    EXPECT_TRUE(calls().contains(QStringLiteral("forward TR_1 PA_1 PA_2|TR_1")));
    const auto tracks = ann->updateOf("s1", [](const auto &i) { return i.tracks_size() == 2; });
    ASSERT_TRUE(tracks.has_value());
    EXPECT_EQ(tracks->tracks(0).source(), livekit::MICROPHONE);
    EXPECT_EQ(tracks->tracks(1).source(), livekit::CAMERA);
    EXPECT_EQ(tracks->tracks(1).width(), 640u);
    EXPECT_EQ(tracks->tracks(1).height(), 360u);

    // A newcomer gets its tracks; what the clients publish goes to the clients only.
    livekit::JoinResponse bobJoined;
    auto bob = joinAs(QStringLiteral("u2"), &bobJoined);
    ASSERT_EQ(bobJoined.other_participants_size(), 2);
    EXPECT_EQ(bobJoined.other_participants(1).identity(), "s1");
    EXPECT_EQ(bobJoined.other_participants(1).tracks_size(), 2);
    EXPECT_TRUE(engineAsked(QStringLiteral("forward TR_2 PA_3 PA_2|TR_2")));
    livekit::SignalRequest add;
    add.mutable_add_track()->set_cid("mic");
    add.mutable_add_track()->set_type(livekit::AUDIO);
    bob->send(add);
    ASSERT_TRUE(bob->next(livekit::SignalResponse::kTrackPublished).has_value());
    engine().trackArrived("PA_3", "mic", "audio");
    EXPECT_TRUE(engineAsked(QStringLiteral("forward TR_3 PA_1 PA_3|TR_3")));
    EXPECT_TRUE(calls().filter(QStringLiteral(" PA_2 PA_")).isEmpty()) << calls().join(u'|').toStdString();

    const Json rooms = server().rooms();
    EXPECT_EQ(rooms[0]["participants"][1].value("scripted", false), true);
    EXPECT_EQ(rooms[0]["participants"][0].value("scripted", true), false);

    calls().clear();
    EXPECT_EQ(control(kParticipants + QStringLiteral("/mute"),
                      {{"room", "call-1"}, {"identity", "s1"}, {"kind", "audio"}, {"muted", true}})
                  .value("status", 0),
              10000);
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("open TR_1 PA_1 0"), QStringLiteral("open TR_1 PA_3 0")}));
    EXPECT_TRUE(bob->updateOf("s1", [](const auto &i) {
        return i.tracks_size() == 2 && i.tracks(0).muted() && !i.tracks(1).muted();
    }));

    calls().clear();
    EXPECT_EQ(control(kParticipants + QStringLiteral("/leave"), {{"room", "call-1"}, {"identity", "s1"}})
                  .value("status", 0),
              10000);
    EXPECT_TRUE(ann->updateOf(
        "s1", [](const auto &i) { return i.state() == livekit::ParticipantInfo::DISCONNECTED; }));
    EXPECT_TRUE(calls().contains(QStringLiteral("remove PA_2"))) << calls().join(u'|').toStdString();
    EXPECT_EQ(server().rooms()[0]["participants"].size(), 2u);
}

// A scripted participant makes its room when there is none, and the room ends when it leaves; bad requests
// are refused with why and change nothing.
TEST_F(MediaRoomServerTest, ScriptedParticipantsMakeTheirRoomAndBadRequestsAreRefused)
{
    EXPECT_EQ(control(kParticipants, {{"room", "stage"}, {"identity", "s1"}}).value("status", 0), 10000);
    EXPECT_EQ(server().roomCount(), 1);
    EXPECT_EQ(calls(), QStringList{QStringLiteral("addScripted PA_1")}); // nothing to publish
    auto ann = joinAs(QStringLiteral("u1"), nullptr, QStringLiteral("stage"));

    struct Case {
        QString path;
        Json body;
        std::string why;
    };
    const QString mute = kParticipants + QStringLiteral("/mute");
    const QString leave = kParticipants + QStringLiteral("/leave");
    const Case cases[] = {
        {kParticipants, {{"room", "stage"}}, "room and identity are needed"},
        {kParticipants, {{"room", "stage"}, {"identity", "s1"}}, "that identity is in the room already"},
        {kParticipants, {{"room", "stage"}, {"identity", "u1"}}, "that identity is in the room already"},
        {kParticipants,
         {{"room", "stage"}, {"identity", "s2"}, {"toneHz", 5}},
         "toneHz is a frequency from 20 to 20000"},
        {kParticipants,
         {{"room", "stage"}, {"identity", "s2"}, {"toneHz", "440"}},
         "toneHz is a frequency from 20 to 20000"},
        {kParticipants,
         {{"room", "stage"}, {"identity", "s2"}, {"video", {{"pattern", "plaid"}}}},
         "video is {pattern \"smpte\" or \"ball\", width 16-1920, height 16-1080, fps 1-60}"},
        {kParticipants,
         {{"room", "stage"}, {"identity", "s2"}, {"video", {{"width", 100000}}}},
         "video is {pattern \"smpte\" or \"ball\", width 16-1920, height 16-1080, fps 1-60}"},
        {mute, {{"room", "stage"}, {"identity", "s1"}, {"kind", "audio"}}, "muted is true or false"},
        {mute,
         {{"room", "stage"}, {"identity", "s1"}, {"kind", "screen"}, {"muted", true}},
         "kind is audio or video"},
        {mute,
         {{"room", "stage"}, {"identity", "s1"}, {"kind", "audio"}, {"muted", true}},
         "it publishes no such track"},
        {mute,
         {{"room", "stage"}, {"identity", "u1"}, {"kind", "audio"}, {"muted", true}},
         "no such scripted participant in the room"},
        {leave, {{"room", "stage"}, {"identity", "u1"}}, "no such scripted participant in the room"},
        {leave, {{"room", "elsewhere"}, {"identity", "s1"}}, "no such scripted participant in the room"},
        {QStringLiteral("devservice/media/cut"),
         {{"room", "stage"}, {"identity", "s1"}, {"rejoin", false}},
         "a scripted participant has no link to cut"},
    };
    calls().clear();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " " + c.body.dump());
        const Json answer = control(c.path, c.body);
        EXPECT_EQ(answer.value("status", 0), 10001);
        EXPECT_EQ(answer.value("msg", std::string()), c.why);
    }
    EXPECT_TRUE(calls().isEmpty()) << calls().join(u'|').toStdString();
    EXPECT_EQ(server().rooms()[0]["participants"].size(), 2u);

    ann->leave();
    EXPECT_TRUE(engineAsked(QStringLiteral("remove PA_2")));
    EXPECT_EQ(server().roomCount(), 1); // the scripted one is still there
    EXPECT_EQ(control(leave, {{"room", "stage"}, {"identity", "s1"}}).value("status", 0), 10000);
    EXPECT_EQ(server().roomCount(), 0);
}

// Data of a scripted participant: the server sends as it, the clients see it as the sender; packets meant
// for it are recorded, never sent down a connection it does not have.
TEST_F(MediaRoomServerTest, ScriptedParticipantsSendDataAsThemselvesAndWhatTheyGetIsRecorded)
{
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    ASSERT_EQ(control(kParticipants, {{"room", "call-1"}, {"identity", "s1"}}).value("status", 0), 10000);

    EXPECT_EQ(control(QStringLiteral("devservice/media/data"),
                      {{"room", "call-1"}, {"payload", "hi"}, {"topic", "t"}, {"from", "s1"}})
                  .value("status", 0),
              10000);
    std::vector<std::string> receivers;
    for (const auto &sent : m_engine->sent) {
        receivers.push_back(sent.to);
        livekit::DataPacket got;
        ASSERT_TRUE(got.ParseFromString(sent.bytes));
        EXPECT_EQ(got.participant_identity(), "s1");
        EXPECT_EQ(got.participant_sid(), "PA_3");
        EXPECT_EQ(got.user().participant_identity(), "s1");
        EXPECT_EQ(got.user().participant_sid(), "PA_3");
        EXPECT_EQ(got.user().topic(), "t");
    }
    EXPECT_EQ(receivers, (std::vector<std::string>{"PA_1", "PA_2"}));

    // Ann to the scripted one only, then to everyone: nothing goes down the scripted one's (missing) channel.
    m_engine->sent.clear();
    livekit::DataPacket packet;
    packet.mutable_user()->set_payload("for s1");
    packet.add_destination_identities("s1");
    engine().dataReceived("PA_1", true, packet.SerializeAsString());
    packet.clear_destination_identities();
    engine().dataReceived("PA_1", false, packet.SerializeAsString());
    ASSERT_TRUE(test_wait::until([&] { return server().dataLog(QStringLiteral("call-1")).size() == 3; }));
    const Json log = server().dataLog(QStringLiteral("call-1"));
    EXPECT_EQ(log[0].value("from", std::string()), "s1");
    EXPECT_EQ(log[0]["to"], Json::parse(R"(["u1","u2"])"));
    EXPECT_EQ(log[1].value("from", std::string()), "u1");
    EXPECT_EQ(log[1]["to"], Json::parse(R"(["s1"])"));
    EXPECT_EQ(log[2]["to"], Json::parse(R"(["u2","s1"])"));
    ASSERT_EQ(m_engine->sent.size(), 1u);
    EXPECT_EQ(m_engine->sent[0].to, "PA_2");
}

// The packet record keeps, of each room, the newest packets within a count and a size, and the records of
// the rooms recorded last: a flood of packets costs the service a bounded amount.
TEST_F(MediaRoomServerTest, ThePacketRecordIsBounded)
{
    MediaRoomServer &s = server();
    const auto scriptedIn = [](const QString &room) {
        MediaRoomServer::Scripted scripted;
        scripted.room = room;
        scripted.identity = QStringLiteral("s1");
        return scripted;
    };
    ASSERT_EQ(s.addScripted(scriptedIn(QStringLiteral("call-1"))), std::nullopt);
    const qsizetype count = MediaRoomServer::kDataRecordsPerRoom;
    for (qsizetype i = 0; i < count + 10; ++i)
        ASSERT_EQ(s.sendServerData({{"room", "call-1"}, {"payload", std::to_string(i)}}), std::nullopt);
    const auto payloadOf = [](const Json &record) {
        return QByteArray::fromBase64(QByteArray::fromStdString(record.value("payloadBase64", std::string())));
    };
    Json log = s.dataLog(QStringLiteral("call-1"));
    ASSERT_EQ(log.size(), std::size_t(count));
    EXPECT_EQ(payloadOf(log.front()), QByteArray("10"));
    EXPECT_EQ(payloadOf(log.back()), QByteArray::number(count + 9));

    // Large packets: what is kept stays within the bytes bound, the newest last.
    const std::string big(1024 * 1024, 'b');
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(s.sendServerData({{"room", "call-1"}, {"payload", big + std::to_string(i)}}), std::nullopt);
    log = s.dataLog(QStringLiteral("call-1"));
    std::int64_t bytes = 0;
    for (const Json &record : log)
        bytes += record.value("size", std::int64_t(0));
    EXPECT_LE(bytes, MediaRoomServer::kDataBytesPerRoom);
    EXPECT_GE(log.size(), 2u);
    EXPECT_EQ(payloadOf(log.back()), QByteArray::fromStdString(big + "19"));

    // One room more than the record keeps: the first one recorded goes.
    for (qsizetype r = 1; r <= MediaRoomServer::kDataRooms; ++r) {
        const QString room = QStringLiteral("room-%1").arg(r);
        ASSERT_EQ(s.addScripted(scriptedIn(room)), std::nullopt);
        ASSERT_EQ(s.sendServerData({{"room", room.toStdString()}, {"payload", "x"}}), std::nullopt);
    }
    EXPECT_TRUE(s.dataLog(QStringLiteral("call-1")).empty());
    EXPECT_EQ(s.dataLog(QStringLiteral("room-1")).size(), 1u);
    EXPECT_EQ(s.dataLog(QStringLiteral("room-%1").arg(MediaRoomServer::kDataRooms)).size(), 1u);
}

// A scripted speaker report stands in for the measured levels for its time, every round and whole; then the
// measured levels are reported again, the scripted speakers with them.
TEST_F(MediaRoomServerTest, ScriptedSpeakersReplaceTheMeasuredOnesForTheirTime)
{
    server().setSpeakerPeriod(0); // rounds driven here; a report's time counts in 500 ms rounds
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    ASSERT_EQ(control(kParticipants, {{"room", "call-1"}, {"identity", "s1"}}).value("status", 0), 10000);
    livekit::SignalRequest add;
    add.mutable_add_track()->set_cid("mic");
    add.mutable_add_track()->set_type(livekit::AUDIO);
    ann->send(add);
    ASSERT_TRUE(ann->next(livekit::SignalResponse::kTrackPublished).has_value());
    engine().trackArrived("PA_1", "mic", "audio");
    ASSERT_TRUE(engineAsked(QStringLiteral("forward TR_1 PA_2 PA_1|TR_1")));
    m_engine->stats.tracks = {{"PA_1", "TR_1", "mic", "audio", 100, 0.3}};
    server().reportSpeakers();
    EXPECT_EQ(nextSpeakers(*bob), (Speakers{{"PA_1", 0.3f, true}}));

    const Json scripted =
        control(QStringLiteral("devservice/media/speakers"),
                {{"room", "call-1"}, {"speakers", {{{"identity", "s1"}, {"level", 0.8}}}}, {"ms", 1000}});
    EXPECT_EQ(scripted.value("status", 0), 10000) << scripted.dump();
    server().reportSpeakers();
    EXPECT_EQ(nextSpeakers(*bob), (Speakers{{"PA_1", 0.0f, false}, {"PA_3", 0.8f, true}}));
    EXPECT_EQ(nextSpeakers(*ann), (Speakers{{"PA_1", 0.3f, true}}));
    EXPECT_EQ(nextSpeakers(*ann), (Speakers{{"PA_1", 0.0f, false}, {"PA_3", 0.8f, true}}));
    server().reportSpeakers(); // the second and last round of 1000 ms: the same again
    EXPECT_EQ(nextSpeakers(*bob), (Speakers{{"PA_3", 0.8f, true}}));
    server().reportSpeakers(); // measured again
    EXPECT_EQ(nextSpeakers(*bob), (Speakers{{"PA_1", 0.3f, true}, {"PA_3", 0.0f, false}}));
    EXPECT_EQ(nextSpeakers(*ann), (Speakers{{"PA_3", 0.8f, true}}));
    EXPECT_EQ(nextSpeakers(*ann), (Speakers{{"PA_1", 0.3f, true}, {"PA_3", 0.0f, false}}));

    struct Case {
        Json body;
        std::string why;
    };
    const Case cases[] = {
        {{{"room", "elsewhere"}, {"speakers", Json::array()}, {"ms", 100}}, "no such room"},
        {{{"room", "call-1"}, {"speakers", {{{"identity", "nobody"}, {"level", 0.5}}}}, {"ms", 100}},
         "no such participant in the room: nobody"},
        {{{"room", "call-1"}, {"speakers", {{{"identity", "s1"}, {"level", 1.5}}}}, {"ms", 100}},
         "each speaker is {identity, level from 0 to 1}"},
        {{{"room", "call-1"}, {"speakers", Json::array()}, {"ms", 0}},
         "speakers is a list of {identity, level}, ms from 1 to 600000"},
        {{{"room", "call-1"}, {"speakers", Json::array()}},
         "speakers is a list of {identity, level}, ms from 1 to 600000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body.dump());
        const Json answer = control(QStringLiteral("devservice/media/speakers"), c.body);
        EXPECT_EQ(answer.value("status", 0), 10001);
        EXPECT_EQ(answer.value("msg", std::string()), c.why);
    }
}

// The demo live room's streamer is on air in the media room of its code: the live room's streamer, with a
// tone and a picture.
TEST_F(MediaRoomServerTest, TheDemoLiveRoomsStreamerIsAScriptedParticipant)
{
    live().seedDemo();
    server().seedDemo();
    const QString demo = QLatin1String(LiveEndpoints::kDemoRoomCode);
    // A viewer is in the live room before its media room.
    addPeople();
    postAs(QStringLiteral("u1"), QStringLiteral("io-live/api/live/join/room"),
           {{"liveRoomCode", demo.toStdString()},
            {"liveRoomNo", live().roomState(demo).value_or(Json::object()).value("liveRoomNo", std::string())}});
    EXPECT_EQ(calls(), (QStringList{QStringLiteral("addScripted PA_1"), QStringLiteral("tone PA_1 TR_1 440"),
                                    QStringLiteral("picture PA_1 TR_2 ball 640x360@15")}));
    livekit::JoinResponse joined;
    auto viewer = joinAs(QStringLiteral("u1"), &joined, demo);
    ASSERT_EQ(joined.other_participants_size(), 1);
    EXPECT_EQ(joined.other_participants(0).identity(), "20002");
    EXPECT_EQ(joined.other_participants(0).name(), "陈思远");
    EXPECT_EQ(server().rooms()[0].value("room", std::string()), demo.toStdString());
}

} // namespace
// The token route hands a room's token only to whom the room is for: a call's channel to its caller (who
// asks before the record exists) and then to the two parties of the record, even after the record went; a
// meeting to its owner and those it admitted (a wrong password admits nobody); a live room to its streamer
// and viewers.
TEST_F(MediaRoomServerTest, TokensGoOnlyToWhomTheRoomIsFor)
{
    addPeople();
    const QString u1 = QStringLiteral("u1"), u2 = QStringLiteral("u2"), u3 = QStringLiteral("u3");
    const QString chan = QStringLiteral("chan-41");
    std::string why;
    EXPECT_FALSE(routeToken(u1, chan).isEmpty()) << "the caller asks first";
    EXPECT_TRUE(routeToken(u3, chan, &why).isEmpty());
    EXPECT_EQ(why, "无权进入该房间");
    const auto waiting = [&](const QString &from, const QString &to) {
        return postAs(from, QStringLiteral("io-im/api/call/waiting/create"),
                      {{"chanId", chan.toStdString()},
                       {"fromUserId", from.toStdString()},
                       {"toUserId", to.toStdString()},
                       {"mode", 1}})
            .value("status", 0);
    };
    EXPECT_EQ(waiting(u3, u2), 10001) << "another caller cannot take the channel over";
    ASSERT_EQ(waiting(u1, u2), 10000);
    EXPECT_FALSE(routeToken(u2, chan).isEmpty());
    EXPECT_TRUE(routeToken(u3, chan).isEmpty());
    ASSERT_EQ(postAs(u2, QStringLiteral("io-im/api/call/waiting/delete"), {{"chanId", chan.toStdString()}})
                  .value("status", 0),
              10000);
    EXPECT_FALSE(routeToken(u2, chan).isEmpty()) << "the call goes on after its record";
    EXPECT_FALSE(routeToken(u1, chan).isEmpty());
    EXPECT_TRUE(routeToken(u3, chan).isEmpty());

    const QString code = QStringLiteral("30000001");
    openMeeting(code, QStringLiteral("2468"));
    EXPECT_FALSE(routeToken(u1, code).isEmpty()) << "the owner";
    EXPECT_TRUE(routeToken(u2, code).isEmpty()) << "not joined";
    EXPECT_EQ(meeting(u2, "join/room", {{"roomCode", code.toStdString()}, {"roomPassword", "1111"}}), 41012);
    EXPECT_TRUE(routeToken(u2, code).isEmpty()) << "a refused password";
    EXPECT_EQ(meeting(u2, "join/room", {{"roomCode", code.toStdString()}, {"roomPassword", "2468"}}), 10000);
    EXPECT_FALSE(routeToken(u2, code).isEmpty());
    EXPECT_TRUE(routeToken(u3, code).isEmpty());

    ASSERT_TRUE(live().addRoom(
        {{"liveRoomCode", "live-41"}, {"liveRoomNo", "L41"}, {"streamer", "u1"}, {"nickname", "Ann"}}));
    EXPECT_FALSE(routeToken(u1, QStringLiteral("live-41")).isEmpty()) << "the streamer";
    EXPECT_TRUE(routeToken(u2, QStringLiteral("live-41")).isEmpty()) << "not in the room";
    postAs(u2, QStringLiteral("io-live/api/live/join/room"), {{"liveRoomCode", "live-41"}, {"liveRoomNo", "L41"}});
    EXPECT_FALSE(routeToken(u2, QStringLiteral("live-41")).isEmpty()) << "a viewer";
}

// A kick takes the participant out of the media room at once and for good (its token no longer joins, the
// token route and the meeting refuse it); leaving the meeting leaves the media room; the end of the meeting
// closes the room for everyone, and nobody joins it again.
TEST_F(MediaRoomServerTest, AKickALeaveAndTheEndTakeParticipantsOutAtOnce)
{
    addPeople();
    const QString code = QStringLiteral("30000002");
    openMeeting(code);
    for (const char *uid : {"u2", "u3"})
        ASSERT_EQ(meeting(QString::fromLatin1(uid), "join/room", {{"roomCode", code.toStdString()}}), 10000);
    auto ann = joinThroughRoute(QStringLiteral("u1"), code);
    const QByteArray bobToken = routeToken(QStringLiteral("u2"), code);
    auto bob = std::make_unique<SignalClient>();
    ASSERT_TRUE(bob->open(dev().mediaEndpoint(), bobToken));
    ASSERT_TRUE(bob->next(livekit::SignalResponse::kJoin));
    auto cat = joinThroughRoute(QStringLiteral("u3"), code);
    ASSERT_TRUE(ann && cat);
    EXPECT_EQ(identitiesIn(code), (QStringList{"u1", "u2", "u3"}));

    EXPECT_EQ(meeting(QStringLiteral("u1"), "kicOut", {{"roomCode", code.toStdString()}, {"userId", "u2"}}),
              10000);
    const auto removed = bob->next(livekit::SignalResponse::kLeave);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->leave().reason(), livekit::PARTICIPANT_REMOVED);
    EXPECT_FALSE(removed->leave().can_reconnect());
    EXPECT_TRUE(bob->waitClosed());
    EXPECT_TRUE(ann->updateOf(
        "u2", [](const auto &i) { return i.state() == livekit::ParticipantInfo::DISCONNECTED; }));
    EXPECT_EQ(identitiesIn(code), (QStringList{"u1", "u3"}));
    SignalClient again;
    EXPECT_FALSE(again.open(dev().mediaEndpoint(), bobToken)) << "the old token joins no more";
    const HttpAnswer validate =
        get(QStringLiteral("livekit/rtc/validate"), {{"Authorization", "Bearer " + bobToken}});
    EXPECT_EQ(validate.status, 401);
    EXPECT_EQ(validate.body, "invalid token: not admitted to the room");
    EXPECT_TRUE(routeToken(QStringLiteral("u2"), code).isEmpty());
    EXPECT_NE(meeting(QStringLiteral("u2"), "join/room", {{"roomCode", code.toStdString()}}), 10000);

    EXPECT_EQ(meeting(QStringLiteral("u3"), "leave/room", {{"roomCode", code.toStdString()}}), 10000);
    EXPECT_TRUE(cat->next(livekit::SignalResponse::kLeave).has_value());
    EXPECT_TRUE(cat->waitClosed());
    ASSERT_EQ(meeting(QStringLiteral("u3"), "join/room", {{"roomCode", code.toStdString()}}), 10000);
    cat = joinThroughRoute(QStringLiteral("u3"), code);
    ASSERT_TRUE(cat) << "back through the join route";
    const QByteArray catToken = routeToken(QStringLiteral("u3"), code);

    EXPECT_EQ(meeting(QStringLiteral("u1"), "close", {{"roomCode", code.toStdString()}}), 10000);
    for (SignalClient *c : {ann.get(), cat.get()}) {
        const auto deleted = c->next(livekit::SignalResponse::kLeave);
        ASSERT_TRUE(deleted.has_value());
        EXPECT_EQ(deleted->leave().reason(), livekit::ROOM_DELETED);
        EXPECT_TRUE(c->waitClosed());
    }
    EXPECT_TRUE(identitiesIn(code).isEmpty());
    EXPECT_EQ(server().roomCount(), 0);
    SignalClient late;
    EXPECT_FALSE(late.open(dev().mediaEndpoint(), catToken)) << "an ended meeting's room takes nobody";
    EXPECT_TRUE(routeToken(QStringLiteral("u1"), code).isEmpty());
}

// Only the owner and the holder of an unlocked, unmuted seat publish: a seatless participant's track is
// taken but forwarded to nobody and shown muted; taking a seat forwards it (a new stream at each receiver)
// and tells everyone, the participant too, of the permission; a mute, a lock or leaving the seat take it off
// again.
TEST_F(MediaRoomServerTest, PublishRightsFollowTheSeat)
{
    addPeople();
    const QString code = QStringLiteral("30000003");
    openMeeting(code);
    ASSERT_EQ(meeting(QStringLiteral("u2"), "join/room", {{"roomCode", code.toStdString()}}), 10000);
    auto ann = joinThroughRoute(QStringLiteral("u1"), code);
    auto bob = joinThroughRoute(QStringLiteral("u2"), code);
    ASSERT_TRUE(ann && bob);
    const auto publish = [](SignalClient &c, const char *cid) {
        livekit::SignalRequest add;
        add.mutable_add_track()->set_cid(cid);
        add.mutable_add_track()->set_type(livekit::AUDIO);
        add.mutable_add_track()->set_source(livekit::MICROPHONE);
        c.send(add);
        return c.next(livekit::SignalResponse::kTrackPublished);
    };
    const auto forwardsOfBob = [&] {
        return int(std::count_if(calls().cbegin(), calls().cend(),
                                 [](const QString &call) { return call.startsWith(QLatin1String("forward TR_1 ")); }));
    };
    const auto bobTrack = publish(*bob, "bob-mic");
    ASSERT_TRUE(bobTrack.has_value());
    EXPECT_TRUE(bobTrack->track_published().track().muted()) << "shown muted without the right";
    engine().trackArrived("PA_2", "bob-mic", "audio");
    ASSERT_TRUE(publish(*ann, "ann-mic").has_value());
    engine().trackArrived("PA_1", "ann-mic", "audio");
    EXPECT_TRUE(engineAsked(QStringLiteral("forward TR_2 PA_2 PA_1|TR_2"))) << "the owner is heard";
    EXPECT_TRUE(ann->updateOf("u2", [](const auto &i) {
        return !i.permission().can_publish() && i.tracks_size() == 1 && i.tracks(0).muted();
    }));
    EXPECT_EQ(forwardsOfBob(), 0) << "a seatless track goes nowhere";

    const auto seat = [&](const QString &by, const char *endpoint, int action) {
        return meeting(by, endpoint, {{"roomCode", code.toStdString()}, {"roomSeat", 1}, {"isUpSeat", action}});
    };
    const auto counted = [&](const QString &call) { return int(calls().count(call)); };
    const auto forwards = [&] { return counted(QStringLiteral("forward TR_1 PA_1 PA_2|TR_1")); };
    const auto unforwards = [&] { return counted(QStringLiteral("unforward TR_1 PA_1")); };
    struct Step {
        const char *what;
        const char *by;
        const char *endpoint;
        int action;
        bool heard;
    };
    const Step steps[] = {
        {"takes seat 1", "u2", "update/seat", 1, true},   {"the seat is muted", "u1", "ban/seat", 1, false},
        {"and unmuted", "u1", "ban/seat", 2, true},       {"the seat is locked", "u1", "lock/seat", 1, false},
        {"and unlocked", "u1", "lock/seat", 2, true},     {"leaves the seat", "u2", "update/seat", 2, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        const int forwardsBefore = forwards();
        const int unforwardsBefore = unforwards();
        ASSERT_EQ(seat(QString::fromLatin1(step.by), step.endpoint, step.action), 10000);
        EXPECT_EQ(forwards(), forwardsBefore + (step.heard ? 1 : 0));
        EXPECT_EQ(unforwards(), unforwardsBefore + (step.heard ? 0 : 1));
        const bool heard = step.heard;
        EXPECT_TRUE(bob->latestOf("u2", [heard](const auto &i) { return i.permission().can_publish() == heard; }))
            << "the participant hears of its own permission";
        EXPECT_TRUE(ann->latestOf("u2", [heard](const auto &i) {
            return i.permission().can_publish() == heard && i.tracks_size() == 1 && i.tracks(0).muted() == !heard;
        }));
        const Json tracks = server().rooms()[0]["participants"][1]["tracks"];
        EXPECT_EQ(tracks[0].value("withheld", heard), !heard);
    }
}

// The media room reads a client's candidate text with the depth bound of every outside input: nested up to
// the bound it is taken, deeper (up to a signal message of 200 KB) it is refused; the devservice answers on
// and the room stays as it was.
TEST_F(MediaRoomServerTest, DeeplyNestedSignalTextIsRefusedAndTheRoomGoesOn)
{
    auto ann = joinAs(QStringLiteral("u1"));
    auto bob = joinAs(QStringLiteral("u2"));
    struct Case {
        int depth;
        bool taken;
    };
    const Case cases[] = {{10, true}, {256, true}, {257, false}, {100000, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth);
        // The candidate object is the first level; an array nested depth - 1 deep lies in it.
        const std::string candidate = "candidate:" + std::to_string(c.depth) + " 1 UDP 1 127.0.0.1 5000 typ host";
        const std::string text = R"({"candidate":")" + candidate + R"(","sdpMid":"0","sdpMLineIndex":0,"x":)" +
                                 std::string(size_t(c.depth - 1), '[') + std::string(size_t(c.depth - 1), ']') + "}";
        livekit::SignalRequest trickle;
        trickle.mutable_trickle()->set_candidateinit(text);
        trickle.mutable_trickle()->set_target(livekit::PUBLISHER);
        ann->send(trickle);
        livekit::SignalRequest ping;
        ping.set_ping(c.depth);
        ann->send(ping);
        const auto pong = ann->next(livekit::SignalResponse::kPong);
        ASSERT_TRUE(pong.has_value()) << "the devservice answers on";
        const QString asked = QStringLiteral("candidate PA_1 publisher 0 0 ") + QString::fromStdString(candidate);
        EXPECT_EQ(calls().contains(asked), c.taken);
        EXPECT_EQ(identitiesIn(QStringLiteral("call-1")), (QStringList{"u1", "u2"}));
        EXPECT_FALSE(ann->closed());
        EXPECT_FALSE(bob->closed());
    }
}

// A live room's media room follows the live: a viewer the streamer kicks is removed at once, and the end of
// the live closes the room; only the streamer publishes.
TEST_F(MediaRoomServerTest, ALiveRoomsMediaRoomFollowsKicksAndTheEnd)
{
    addPeople();
    const Json room = {{"liveRoomCode", "live-42"}, {"liveRoomNo", "L42"}};
    ASSERT_TRUE(live().addRoom({{"liveRoomCode", "live-42"}, {"liveRoomNo", "L42"}, {"streamer", "u1"}}));
    for (const char *viewer : {"u2", "u3"})
        postAs(QString::fromLatin1(viewer), QStringLiteral("io-live/api/live/join/room"), room);
    auto ann = joinThroughRoute(QStringLiteral("u1"), QStringLiteral("live-42"));
    auto bob = joinThroughRoute(QStringLiteral("u2"), QStringLiteral("live-42"));
    auto cat = joinThroughRoute(QStringLiteral("u3"), QStringLiteral("live-42"));
    ASSERT_TRUE(ann && bob && cat);
    const Json rooms = server().rooms();
    for (const Json &p : rooms[0]["participants"])
        EXPECT_EQ(p.value("canPublish", false), p.value("identity", std::string()) == "u1") << p.dump();

    Json kick = room;
    kick["userId"] = "u2";
    postAs(QStringLiteral("u1"), QStringLiteral("io-live/api/live/set/kicOut"), kick);
    const auto removed = bob->next(livekit::SignalResponse::kLeave);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->leave().reason(), livekit::PARTICIPANT_REMOVED);
    EXPECT_EQ(identitiesIn(QStringLiteral("live-42")), (QStringList{"u1", "u3"}));

    Json close = room;
    close["liveDuration"] = 60;
    postAs(QStringLiteral("u1"), QStringLiteral("io-live/api/live/close/broadcasting"), close);
    for (SignalClient *c : {ann.get(), cat.get()}) {
        const auto deleted = c->next(livekit::SignalResponse::kLeave);
        ASSERT_TRUE(deleted.has_value());
        EXPECT_EQ(deleted->leave().reason(), livekit::ROOM_DELETED);
    }
    EXPECT_TRUE(identitiesIn(QStringLiteral("live-42")).isEmpty());
    EXPECT_TRUE(routeToken(QStringLiteral("u3"), QStringLiteral("live-42")).isEmpty()) << "the live is over";
}

} // namespace media_room_server_test
