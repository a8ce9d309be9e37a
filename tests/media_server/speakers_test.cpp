/*
 * Checks the arithmetic behind speaker levels, from decibel readings to outgoing reports.
 * Per-channel dBFS values become one linear level, a window remembers recent loudness, and a
 * reporter decides which changes are worth sending. The window and the reporter keep state between
 * calls, so their steps depend on the order in which they run.
 */
#include "devservice/media/speakers.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace devservice::media;

TEST(SpeakerLevels, LinearRmsOfAMeasurementAveragesTheChannelsPower)
{
    struct Case {
        std::vector<double> db;
        double expected;
    };
    // Powers are averaged, not decibels or amplitudes: half scale is power 0.25, and with a silent
    // second channel the mean is 0.125, so about 0.354.
    const std::vector<Case> cases = {
        {{0.0}, 1.0},
        {{-20.0}, 0.1},
        {{-40.0, -40.0}, 0.01},
        {{-6.0206, -200.0}, std::sqrt(0.25 / 2)}, // one channel at half scale, the other silent
        {{-INFINITY}, 0.0},                       // level's reading of digital silence
        {{}, 0.0},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(linearRms(c.db), c.expected, 1e-4) << c.db.size() << " channels";
}

TEST(SpeakerLevels, TheWindowAnswersTheLoudestMeasurementOfTheLast300Ms)
{
    LevelWindow window;
    EXPECT_EQ(window.loudest(0), 0.0);
    window.add(100, 0.4);
    window.add(200, 0.1);
    window.add(300, 0.2);
    EXPECT_EQ(window.loudest(300), 0.4);
    EXPECT_EQ(window.loudest(399), 0.4);
    // An entry counts while its age is below 300 ms: at 399 the 0.4 is 299 ms old, at 400 it is
    // out.
    EXPECT_EQ(window.loudest(400), 0.2) << "the measurement of 100 ms is 300 ms old";
    window.add(400, 0.05);
    EXPECT_EQ(window.loudest(500), 0.2);
    EXPECT_EQ(window.loudest(1000), 0.0) << "nothing measured lately: silent";
}

TEST(SpeakerLevels, ReportsGoOutWhenASpeakerTurnsActiveOrInactiveOrMovesBy005)
{
    SpeakerReporter reporter;
    using L = std::vector<SpeakerLevel>;
    struct Step {
        std::map<std::string, double> levels;
        L expected;
        const char *what;
    };
    // One reporter runs through all steps. A is compared with its last reported level, so 0.34
    // leaves 0.3 as the reference. In doubles 0.35 - 0.3 lands just under 0.05, so a bare >= 0.05
    // on that difference would miss the fourth step.
    const std::vector<Step> steps = {
        {{{"PA", 0.0}, {"PB", 0.005}}, {}, "silence and below -40 dBFS: nothing to report"},
        {{{"PA", 0.3}, {"PB", 0.005}}, {{"PA", 0.3, true}}, "A turns active"},
        {{{"PA", 0.34}, {"PB", 0.01}}, {{"PB", 0.01, true}}, "A moved by less than 0.05; B reaches 0.01"},
        {{{"PA", 0.35}, {"PB", 0.01}}, {{"PA", 0.35, true}}, "A moved by 0.05 since its last report"},
        {{{"PA", 0.35}, {"PB", 0.009}}, {{"PB", 0.009, false}}, "B below 0.01 again"},
        {{{"PB", 0.0}}, {{"PA", 0.0, false}}, "A no longer measured (left or muted)"},
        {{{"PB", 0.0}}, {}, "nothing changed"},
    };
    for (const Step &step : steps) {
        const L got = reporter.update(step.levels);
        // ASSERT ends the test on a wrong count, which keeps the indexing below within both
        // vectors.
        ASSERT_EQ(got.size(), step.expected.size()) << step.what;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].sid, step.expected[i].sid) << step.what;
            EXPECT_NEAR(got[i].level, step.expected[i].level, 1e-9) << step.what;
            EXPECT_EQ(got[i].active, step.expected[i].active) << step.what;
        }
    }
}
