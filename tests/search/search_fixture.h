#pragma once

#include <QString>

#include <cstdint>
#include <vector>

#include "devservice/message_endpoints.h"
#include "tests/chat/chat_screen_fixture.h"
#include "tests/chat/qstring_printer.h"

// The history searches against an in-process devservice: "me" signed in, a root navigator shown offscreen
// (the chat screen fixture's), and helpers that file messages in the service's history.
class SearchTestBase : public ChatScreenTest {
protected:
    static constexpr const char *kSearchPath = "io-im/api/cloudMessages/getEsMessagesQuery";
    static constexpr std::int64_t kStart = 1'700'000'000'000;

    void SetUp() override
    {
        ChatScreenTest::SetUp();
        host().setRoot(true);
    }

    struct Stored {
        QString fp;
        QString sender;
        QString target;
        int msgType = 0;
        QString text;
        int chatType = 0;
    };

    // Files the messages in order, a minute apart, the first at kStart plus `minute` minutes.
    void store(const std::vector<Stored> &messages, int minute = 0)
    {
        QList<MessageEndpoints::Message> rows;
        for (const Stored &s : messages) {
            MessageEndpoints::Message m;
            m.fp = s.fp;
            m.chatType = s.chatType;
            m.senderId = s.sender;
            m.targetId = s.target;
            m.senderDisplayName = QStringLiteral("N-") + s.sender;
            m.msgType = s.msgType;
            m.text = s.text;
            m.date = kStart + std::int64_t(minute++) * 60'000;
            rows << m;
        }
        ASSERT_EQ(MessageEndpoints::of(dev()).storeMessages(rows), int(rows.size()));
    }

    // `count` text messages from `peer` to "me", fps prefix0.., each containing `word`.
    void storeTexts(const QString &peer, int count, const QString &word, const QString &prefix,
                    int minute = 0)
    {
        std::vector<Stored> rows;
        for (int i = 0; i < count; ++i)
            rows.push_back({prefix + QString::number(i), peer, QStringLiteral("me"), 0,
                            QStringLiteral("%1 %2").arg(word).arg(i)});
        store(rows, minute);
    }

    QList<DevService::Request> searches() { return dev().requestsFor(QString::fromLatin1(kSearchPath)); }

    bool waitForSearches(int count) { return waitForRequests(kSearchPath, count); }

    // Every request answered and what the answers started has run.
    static void settle()
    {
        test_wait::until([] { return http_request::_requestingList().isEmpty(); }, 5000);
        test_wait::drain();
    }
};
