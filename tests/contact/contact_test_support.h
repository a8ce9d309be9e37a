#pragma once

#include <QSignalSpy>

#include <memory>

#include "app/views/contact/friend_vm.h"
#include "devservice/contact_endpoints.h"
#include "tests/support/http_test_support.h"

// A devservice with the friend endpoints, the app's wiring, and helpers to make people and friendships.
class ContactTest : public HttpTestBase {
protected:
    ContactEndpoints &contacts() { return ContactEndpoints::of(dev()); }

    // A user of the service: {"user_uid", "nickname", extra keys...}.
    Json person(const QString &uid, const QString &nickname, const Json &extra = Json::object())
    {
        Json record = Json::object();
        record["user_uid"] = uid;
        record["nickname"] = nickname;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            record[it.key()] = it.value();
        contacts().addUser(record);
        return record;
    }

    // Signs `uid` in locally and makes it a user of the service.
    void signInAs(const QString &uid, const QString &nickname = QStringLiteral("Me"))
    {
        signIn(uid, nickname);
        Json record = Json::object();
        record["user_uid"] = uid;
        record["nickname"] = nickname;
        contacts().addUser(record);
    }

    // A friendship seen from both sides (relation keys only on `owner`'s side).
    void befriend(const QString &owner, const QString &uid, const QString &nickname,
                  const Json &relation = Json::object(), const Json &extra = Json::object())
    {
        person(uid, nickname, extra);
        contacts().addFriend(owner, uid, relation);
        contacts().addFriend(uid, owner);
    }

    static FriendVm &vm() { return FriendVm::instance(); }

    void loadFriends() { run(vm().getFriendList()); }

    static QStringList uids(const QList<FriendRecord> &records)
    {
        QStringList out;
        for (const FriendRecord &r : records)
            out << r->uid();
        return out;
    }

    static const QString kFriendListPath;
};

inline const QString ContactTest::kFriendListPath = QStringLiteral("io-im/api/friends/queryFriendsList");
