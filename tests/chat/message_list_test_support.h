#pragma once

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

#include "app/http/base_response.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/list/chat_message_list.h"
#include "app/views/chat/list/chat_message_list_model.h"
#include "app/views/chat/list/chat_message_list_view.h"
#include "app/views/chat/rows/chat_item_delegate.h"
#include "tests/render/rows_test_support.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

// Conversations for the message list tests: messages numbered by age (a larger number is newer), texts of
// a few different lengths so that rows differ in height, and older or newer pages served by the store's
// history loader.
namespace message_list_test {

inline const QString kPeer = QStringLiteral("peer-1");

inline QString fpOf(int n)
{
    return QStringLiteral("m-%1").arg(n);
}

inline ChatRecord message(int n, bool own = false)
{
    static const QString texts[] = {
        QStringLiteral("好的"),
        QStringLiteral("今天下午三点开会，记得带上电脑 and the slides"),
        QStringLiteral("这是一段比较长的消息，用来让这一行比别的行更高一些。它会折成好几行，"
                       "因为一个气泡最多只有屏幕宽度的三分之二那么宽。Long enough to wrap."),
        QStringLiteral("ok"),
    };
    ChatRecord r;
    r.fingerPrintOfProtocal = fpOf(n);
    r.date = 1'700'000'000'000LL + qint64(n) * 1000;
    r.id = n + 1'000'000;
    r.senderId = own ? QStringLiteral("me") : kPeer;
    r.senderDisplayName = own ? QStringLiteral("我自己") : QStringLiteral("小李");
    r.msgType = 0;
    r.chatType = 0;
    r.text = QStringLiteral("#%1 ").arg(n) + texts[std::size_t((n % 7) % 4)];
    r.time = QStringLiteral("2026-12-15 09:30");
    return r;
}

inline ChatVM &vm()
{
    return ChatVM::instance();
}

// Opens the conversation as a chat screen does and stores messages first..last as arrived ones.
inline void open(int first, int last)
{
    vm().clearMessageList(kPeer, 0, false);
    vm().setTargetId(kPeer, 0);
    for (int n = first; n <= last; ++n)
        vm().addMessage(message(n, n % 3 == 0), kPeer, 0);
}

inline BaseResponse pageOf(int first, int last)
{
    Json records = Json::array();
    for (int n = last; n >= first; --n)
        records.push_back(message(n, n % 3 == 0).toJson());
    BaseResponse response(10000, QStringLiteral("ok"));
    response.data = Json{{"records", records}};
    return response;
}

// Loads messages first..last through the store's paging (2: older than `anchor`, 3: newer).
inline bool loadPage(int first, int last, int anchor, int queryStatus)
{
    vm().setHistoryLoader([first, last](QString, int, QString, int) -> QCoro::Task<BaseResponse> {
        co_return pageOf(first, last);
    });
    const bool accepted = foundations_test::run(vm().getMessageList(fpOf(anchor), queryStatus));
    vm().setHistoryLoader({});
    return accepted;
}

// The model's rows as message numbers, oldest first; -1 for a row the store does not hold.
inline std::vector<int> numbers(const ChatMessageListModel &model)
{
    std::vector<int> out;
    for (int row = 0; row < model.rowCount(); ++row) {
        const ChatRecord *r = model.recordAt(row);
        out.push_back(r ? r->fingerPrintOfProtocal->mid(2).toInt() : -1);
    }
    return out;
}

// A message list as a chat screen shows it, with a fixed font and theme and no pictures to fetch.
inline std::unique_ptr<ChatMessageList> makeList(int width = 480, int height = 640,
                                                 ChatListParams params = {})
{
    auto list = std::make_unique<ChatMessageList>(kPeer, 0, std::move(params));
    list->delegate()->setEnvironment([](const QFont &, qreal) { return rows_test::env(); });
    list->delegate()->setImageSource([](const chat_rows::Element &, const QSize &) { return QImage(); });
    list->resize(width, height);
    list->show();
    ChatMessageList *shown = list.get();
    test_wait::until([shown] { return shown->hasPosition(); }, 2000);
    return list;
}

} // namespace message_list_test
