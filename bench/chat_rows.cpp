// Laying out and painting 1,000 mixed message rows at one width: cold (layout and paint), then cached
// (paint from the kept view-models, as the delegate does while nothing changes), against QPainter::drawText
// of the same texts in fixed rectangles. One run; prints the three times and the ratios to drawText.
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <vector>

#include "app/generated/toolkit_locale.h"
#include "app/views/chat/rows/chat_item_type.h"
#include "app/views/chat/rows/chat_row_painter.h"
#include "l10n/s.h"

namespace {

constexpr int kRows = 1000;
constexpr int kWidth = 600;

ChatRecord makeRecord(int i)
{
    static const std::vector<std::pair<std::int64_t, QString>> kinds = {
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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
    std::vector<ChatRecord> records;
    for (int i = 0; i < kRows; ++i)
        records.push_back(makeRecord(i));
    ChatRowEnv env;
    env.font = QApplication::font();
    env.selfId = QStringLiteral("me");
    env.fileExists = [](const QString &) { return false; };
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

    std::printf("rows: %d at width %d\n", kRows, kWidth);
    std::printf("cold layout + paint: %8.2f ms  (%.2fx drawText)\n", cold, cold / plain);
    std::printf("cached paint:        %8.2f ms  (%.2fx drawText)\n", cached, cached / plain);
    std::printf("drawText only:       %8.2f ms\n", plain);
    return 0;
}
