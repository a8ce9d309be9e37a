// The audience strip of a meeting as people arrive: 500 participants join one by one and the audience is
// rebuilt from the media room's participants at each arrival (the owner and eight seated users left out),
// against building the same 500 audience records once. Prints both times and their ratio.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "app/views/voice_live/controller/live_controller.h"
#include "bench/support/paired_runs.h"

namespace {

using voice_live::AudienceDetailEntity;
using voice_live::LiveController;
using voice_live::MicInformation;

constexpr int kPeople = 500;
const QString kOwner = QStringLiteral("u0");

QList<MediaRoom::Participant> participants()
{
    QList<MediaRoom::Participant> out;
    out.append({kOwner, QStringLiteral("主持人_1"), QStringLiteral("PA_0")});
    for (int i = 1; i <= kPeople; ++i)
        out.append({QStringLiteral("u%1").arg(i), QStringLiteral("参会者%1_%2").arg(i).arg(i % 2),
                    QStringLiteral("PA_%1").arg(i)});
    return out;
}

// The first eight participants hold the seats.
std::vector<MicInformation> seats()
{
    std::vector<MicInformation> out;
    for (int i = 1; i <= LiveController::kPlaceholderSeats; ++i) {
        MicInformation seat;
        seat.micId = QString::number(i);
        seat.userId = QStringLiteral("u%1").arg(i);
        out.push_back(seat);
    }
    return out;
}

const LiveController::Me kMe{QStringLiteral("me"), QStringLiteral("我"), QStringLiteral("1")};

void buildOnce(benchmark::State &state)
{
    const QList<MediaRoom::Participant> all = participants();
    for (auto _ : state) {
        std::vector<AudienceDetailEntity> list;
        list.reserve(size_t(all.size()));
        for (const MediaRoom::Participant &p : all) {
            const auto [nickname, sex] = LiveController::splitParticipantName(p.name);
            AudienceDetailEntity person;
            person.nickname = nickname;
            person.userSex = sex;
            person.userId = p.identity;
            list.push_back(std::move(person));
        }
        benchmark::DoNotOptimize(list);
    }
}

void rebuildPerArrival(benchmark::State &state)
{
    const QList<MediaRoom::Participant> all = participants();
    const std::vector<MicInformation> seated = seats();
    for (auto _ : state) {
        QList<MediaRoom::Participant> inRoom;
        std::vector<AudienceDetailEntity> list;
        for (const MediaRoom::Participant &p : all) {
            inRoom.append(p);
            list = LiveController::audienceOf(kMe, kOwner, seated, inRoom);
        }
        // Me, and everyone but the owner and the eight seated.
        if (list.size() != size_t(1 + kPeople - LiveController::kPlaceholderSeats)) {
            state.SkipWithError("the audience is not what it should be");
            break;
        }
        benchmark::DoNotOptimize(list);
    }
}

BENCHMARK(buildOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(rebuildPerArrival)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    const auto runs = runPaired(argc, argv, "buildOnce", "rebuildPerArrival");
    if (!runs)
        return 1;
    std::printf(
        "%d participants: the audience built once %.1f us; rebuilt at each of the %d arrivals %.1f us "
        "in all (ratio %.1f)\n",
        kPeople, runs->baselineNs / 1e3, kPeople + 1, runs->measuredNs / 1e3, runs->ratio());
    return 0;
}
