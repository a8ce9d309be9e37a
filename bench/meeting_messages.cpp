// Chat in a meeting room: 10,000 chat envelopes, as the media room hands them over, go through the
// meeting-room controller's receive handler into its chat list (strict UTF-8, the envelope and the line
// read, the sender checked, the line appended), against ordered_json::parse of the same texts alone. Prints
// both times and their ratio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include <cstdio>
#include <vector>

#include "app/views/voice_live/controller/live_controller.h"
#include "bench/support/paired_runs.h"

namespace {

using voice_live::LiveController;

constexpr int kMessages = 10000;
// Each run appends to the same controller's chat; a fixed count keeps the list's size bounded.
constexpr int kRuns = 10;
const QString kSender = QStringLiteral("20001");

const std::vector<QByteArray> &envelopes()
{
    static const std::vector<QByteArray> all = [] {
        std::vector<QByteArray> out;
        out.reserve(kMessages);
        for (int i = 0; i < kMessages; ++i) {
            const Json line{{"name", "林晓雨"},
                            {"content", "大家好，第" + std::to_string(i) + "条消息"},
                            {"userId", kSender.toStdString()},
                            {"msgType", 0},
                            {"userVip", "1"},
                            {"headFrameUrl", nullptr},
                            {"nobilityUrl", nullptr},
                            {"danUrl", nullptr},
                            {"bubble", 2}};
            const Json envelope{{"msgType", 0},
                                {"content", line.dump()},
                                {"userId", kSender.toStdString()},
                                {"nickName", "林晓雨"}};
            out.push_back(QByteArray::fromStdString(envelope.dump()));
        }
        return out;
    }();
    return all;
}

void parseOnly(benchmark::State &state)
{
    for (auto _ : state) {
        for (const QByteArray &bytes : envelopes()) {
            Json parsed = Json::parse(bytes.constData(), bytes.constData() + bytes.size());
            benchmark::DoNotOptimize(parsed);
        }
    }
}

void receiveIntoChat(benchmark::State &state)
{
    LiveController &controller = LiveController::obtain();
    MediaRoom::DataPacket packet;
    packet.senderIdentity = kSender;
    for (auto _ : state) {
        const size_t before = controller.chatList().size();
        for (const QByteArray &bytes : envelopes()) {
            packet.payload = bytes;
            controller.handleData(packet);
        }
        if (controller.chatList().size() != before + kMessages) {
            state.SkipWithError("not every line reached the chat");
            break;
        }
    }
}

BENCHMARK(parseOnly)->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(receiveIntoChat)->Unit(benchmark::kMillisecond)->Iterations(kRuns);

// The handler writes each message to the developer's console; the console is not what is measured.
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quiet);
    const auto runs = runPaired(argc, argv, "parseOnly", "receiveIntoChat");
    if (!runs)
        return 1;
    std::printf(
        "%d chat envelopes: ordered_json::parse alone %.1f ms; through the receive handler into the chat "
        "%.1f ms (ratio %.2f)\n",
        kMessages, runs->baselineNs / 1e6, runs->measuredNs / 1e6, runs->ratio());
    return 0;
}
