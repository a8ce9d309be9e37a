// Laying out and painting 1,000 message rows at one width: cold (layout and paint), then cached (paint from
// the kept view-models, as the delegate does while nothing changes), against QPainter::drawText of the same
// texts in fixed rectangles. Twice: the mix of the user-made kinds, then only the service's rows and quotes
// (red packets, pay and notice cards, claimed, group-event and revoke lines, replies quoting a voice, a file
// and a merged forward). One run; prints the times and the ratios to drawText. Then a chat of five shared
// cards (live rooms, dramas, circles) opened as the chat does it, the cards stored and their rows laid out
// and painted: with short descriptions and with 3 MB ones, and the ratio of the two.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "app/generated/toolkit_locale.h"
#include "app/views/chat/entity/chat_card_body.h"
#include "app/views/chat/rows/chat_item_type.h"
#include "app/views/chat/rows/chat_row_painter.h"
#include "l10n/s.h"

namespace {

constexpr int kRows = 1000;
constexpr int kWidth = 600;

using Kinds = std::vector<std::pair<std::int64_t, QString>>;

const Kinds &userKinds()
{
    static const Kinds kinds = {
        {0, QStringLiteral("今天下午三点开会，记得带上电脑 and the slides 😀")},
        {0, QStringLiteral("好的")},
        {1, QStringLiteral("https://example.com/p.jpg")},
        {2, QStringLiteral(R"({"voiceUrl":"https://example.com/v.aac","voiceDuration":12})")},
        {5,
         QStringLiteral(
             R"({"fileName":"季度报告.pdf","fileLength":"1048576","fileUrl":"https://example.com/f.pdf"})")},
        {7, QStringLiteral(R"({"userId":"u9","nickName":"老张"})")},
        {9, QStringLiteral(R"({"reply":"原来的话","msg":"我同意","replyName":"小李","replyType":0})")},
        {13, QStringLiteral(R"({"mode":2,"fromUserId":"peer","toUserId":"me","type":4,"time":"03:12"})")},
        {14, QStringLiteral(
                 R"({"name":"绿茶","price":"19.90","orderNo":"N1","image":"https://example.com/i.jpg"})")},
        {20, QStringLiteral("本周五下午团建，请大家准时参加。")},
    };
    return kinds;
}

const Kinds &serviceKinds()
{
    static const Kinds kinds = {
        {12, QStringLiteral(R"({"id":"r1","srcUid":"peer","title":"恭喜发财，大吉大利","type":"3",)"
                            R"("exclusiveNames":"小王","isClick":false})")},
        {12, QStringLiteral(R"({"id":"r2","srcUid":"me","title":"新年快乐","type":"2","isClick":true})")},
        {89,
         QStringLiteral(R"({"data0":"3","data2":"您的红包已过期退回","data3":"零钱","data4":"24小时未领取",)"
                        R"("data5":"1709626026000","data6":"无"})")},
        {15, QStringLiteral(
                 R"({"id":3,"title":"系统维护通知","introduce":"今晚零点至两点维护","time":1700000000000})")},
        {16, QStringLiteral(R"({"fromId":"peer","fromName":"小李","toId":"me","toName":"我"})")},
        {92, QStringLiteral(R"({"userId":"ua","nickname":"阿甲","groupId":"g1","cGroup":0,"members":[)"
                            R"({"user_uid":"ub","nickname":"阿乙"},{"user_uid":"uc","nickname":"阿丙"}]})")},
        {91, QStringLiteral(R"({"operatorUserId":"me","operatorName":"我","operatorMsgSendUserId":"me",)"
                            R"("operatorMsgType":0,"operatorContent":"写错了"})")},
        {9, QStringLiteral(R"({"reply":"{\"voiceUrl\":\"https://example.com/v.aac\",\"voiceDuration\":8}",)"
                           R"("msg":"听听这个","replyName":"小李","replyType":2})")},
        {9, QStringLiteral(R"({"reply":"{\"fileName\":\"报告.pdf\",\"fileLength\":\"2048\"}","msg":"收到",)"
                           R"("replyName":"老张","replyType":5})")},
        {9, QStringLiteral(R"({"reply":"{\"type\":2,\"chatType\":2,\"message\":[{\"senderDisplayName\":)"
                           R"(\"甲\",\"text\":\"第一条\",\"msgType\":0}]}","msg":"看记录",)"
                           R"("replyName":"小王","replyType":11})")},
    };
    return kinds;
}

ChatRecord makeRecord(const Kinds &kinds, int i)
{
    const auto &[type, text] = kinds[std::size_t(i) % kinds.size()];
    ChatRecord r;
    r.msgType = type;
    r.text = text;
    r.senderId = i % 3 == 0 ? QStringLiteral("me") : QStringLiteral("peer");
    r.senderDisplayName = QStringLiteral("成员%1").arg(i % 7);
    r.chatType = i % 2 == 0 ? 2 : 0;
    r.showTopTime = i % 10 == 0;
    r.time = QStringLiteral("2026-12-15 09:30");
    return r;
}

// The rows' environment: the application font, "me" signed in, no local files.
ChatRowEnv rowEnv()
{
    ChatRowEnv env;
    env.font = QApplication::font();
    env.selfId = QStringLiteral("me");
    env.fileExists = [](const QString &) { return false; };
    return env;
}

void measure(const Kinds &kinds, const char *label)
{
    std::vector<ChatRecord> records;
    for (int i = 0; i < kRows; ++i)
        records.push_back(makeRecord(kinds, i));
    const ChatRowEnv env = rowEnv();
    const ChatListParams params;
    QImage canvas(kWidth, 900, QImage::Format_ARGB32_Premultiplied);
    const ChatRowPainter::ImageSource noImages;

    auto paintAll = [&](const std::vector<chat_rows::RowViewModel> &vms) {
        QPainter painter(&canvas);
        int y = 0;
        for (const chat_rows::RowViewModel &vm : vms) {
            if (y + vm.height > canvas.height())
                y = 0;
            ChatRowPainter::paint(painter, vm, QPointF(0, y), noImages);
            y += vm.height;
        }
    };

    QElapsedTimer timer;
    timer.start();
    std::vector<chat_rows::RowViewModel> vms;
    vms.reserve(records.size());
    for (const ChatRecord &r : records)
        vms.push_back(ChatItemType::layout(r, params, env, kWidth));
    paintAll(vms);
    const double cold = timer.nsecsElapsed() / 1e6;

    timer.restart();
    paintAll(vms);
    const double cached = timer.nsecsElapsed() / 1e6;

    // The same texts drawn plainly, each in a fixed 400 x 40 rectangle.
    timer.restart();
    {
        QPainter painter(&canvas);
        painter.setFont(env.font);
        int y = 0;
        for (const chat_rows::RowViewModel &vm : vms) {
            for (const QString &text : vm.texts) {
                if (y + 40 > canvas.height())
                    y = 0;
                painter.drawText(QRect(10, y, 400, 40), Qt::AlignLeft | Qt::TextWordWrap, text);
                y += 40;
            }
        }
    }
    const double plain = timer.nsecsElapsed() / 1e6;

    std::printf("%s: %d rows at width %d\n", label, kRows, kWidth);
    std::printf("  cold layout + paint: %8.2f ms  (%.2fx drawText)\n", cold, cold / plain);
    std::printf("  cached paint:        %8.2f ms  (%.2fx drawText)\n", cached, cached / plain);
    std::printf("  drawText only:       %8.2f ms\n", plain);
}

// Five cards whose descriptions (and a drama's intro and tags) are `descriptionBytes` long.
std::vector<ChatRecord> cardChat(int descriptionBytes)
{
    const std::string text(std::size_t(descriptionBytes), 'd');
    const std::vector<std::pair<std::int64_t, Json>> bodies = {
        {17, Json{{"liveRoomTitle", "晚间直播"}, {"liveDescription", text}, {"liveRoomCode", "RC"}, {"liveRoomNo", "42"}}},
        {18, Json{{"id", 7}, {"name", "短剧"}, {"intro", text}, {"tags", text}}},
        {19, Json{{"id", 3}, {"name", "读书会"}, {"description", text}}},
        {17, Json{{"liveRoomTitle", "白天直播"}, {"liveDescription", text}, {"liveRoomCode", "RD"}, {"liveRoomNo", "43"}}},
        {19, Json{{"id", 4}, {"name", "跑步"}, {"description", text}}},
    };
    std::vector<ChatRecord> records;
    for (const auto &[type, body] : bodies) {
        ChatRecord r;
        r.msgType = type;
        r.text = QString::fromStdString(body.dump());
        r.senderId = QStringLiteral("peer");
        r.time = QStringLiteral("2026-12-15 09:30");
        records.push_back(std::move(r));
    }
    return records;
}

// The chat's store: each card read once, as it comes in or is paged in.
std::vector<ChatRecord> stored(std::vector<ChatRecord> records)
{
    for (ChatRecord &r : records)
        chat_card_body::settle(r);
    return records;
}

// Opens the chat of the stored `records` `times` times over: every row laid out for its size and again to be
// painted, as the list does on opening. Answers the ms of one opening, the best of the runs.
double openCardChat(const std::vector<ChatRecord> &records, int times)
{
    const ChatRowEnv env = rowEnv();
    const ChatListParams params;
    QImage canvas(kWidth, 900, QImage::Format_ARGB32_Premultiplied);
    const ChatRowPainter::ImageSource noImages;
    double best = 0;
    for (int run = 0; run < times; ++run) {
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&canvas);
        int y = 0;
        for (int pass = 0; pass < 2; ++pass) {
            for (const ChatRecord &r : records) {
                const chat_rows::RowViewModel vm = ChatItemType::layout(r, params, env, kWidth);
                ChatRowPainter::paint(painter, vm, QPointF(0, y % 800), noImages);
                y += vm.height;
            }
        }
        const double ms = timer.nsecsElapsed() / 1e6;
        best = run == 0 ? ms : std::min(best, ms);
    }
    return best;
}

void measureCards()
{
    QElapsedTimer timer;
    timer.start();
    const std::vector<ChatRecord> small = stored(cardChat(40));
    const double storeSmall = timer.nsecsElapsed() / 1e6;
    const std::vector<ChatRecord> hugeIn = cardChat(3 * 1024 * 1024);
    timer.restart();
    const std::vector<ChatRecord> huge = stored(hugeIn);
    const double storeHuge = timer.nsecsElapsed() / 1e6;
    const double openSmall = openCardChat(small, 20);
    const double openHuge = openCardChat(huge, 20);
    // The same cards laid out as they came, unread: what every opening cost when each layout read them.
    const double openUnread = openCardChat(hugeIn, 1);
    std::printf("a chat of five cards: stored once, then opened (rows laid out and painted)\n");
    std::printf("  short descriptions:  store %8.2f ms, open %8.2f ms\n", storeSmall, openSmall);
    std::printf("  3 MB descriptions:   store %8.2f ms, open %8.2f ms  (open %.2fx the short ones)\n", storeHuge,
                openHuge, openHuge / openSmall);
    std::printf("  3 MB descriptions laid out unread, as each layout once read them: open %8.2f ms\n", openUnread);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    measure(userKinds(), "user-made kinds");
    measure(serviceKinds(), "service rows and quotes");
    measureCards();
    return 0;
}
