/*
 * Checks a widget that draws coloured rings round a face while someone speaks. The fixture puts
 * the shared clock in manual mode, so the cycle moves when a test advances it and each value can
 * be compared at a known point. Colour parsing and ring phases are tested as static functions,
 * without a widget; painting is tested by grabbing the widget and counting the pixels drawn
 * outside the face.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>

#include "app/utils/ui_clock.h"
#include "app/views/voice_live/view/speaking_animation.h"

namespace {

using namespace std::chrono_literals;

class SpeakingAnimationTest : public ::testing::Test {
protected:
    void SetUp() override { ui_clock::setManual(true); }
    void TearDown() override { ui_clock::setManual(false); }

    // A face of one solid colour, so that anything else in the box is a ring.
    static QLabel *face()
    {
        auto *label = new QLabel;
        label->setAutoFillBackground(true);
        label->setStyleSheet(QStringLiteral("background:#00FF00;"));
        return label;
    }
    // Pixels of the box outside the face that are not transparent.
    static int ringPixels(SpeakingAnimation &rings)
    {
        const QImage image = rings.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        // The child's geometry is in the box's own coordinates, which match the image's pixels as
        // long as the device pixel ratio is 1.
        const QRect faceBox = rings.child()->geometry();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (!faceBox.contains(x, y) && qAlpha(image.pixel(x, y)) > 0)
                    ++count;
        return count;
    }
};

TEST_F(SpeakingAnimationTest, BorderColourReadsSixHexDigitsElseBlue)
{
    const QColor blue = QColor::fromRgba(0xFF2196F3);
    // `#12#ab34` expects every hash to be dropped and lower case to be read. `+12AB3` is six
    // characters long and a number parser that takes a sign would accept it, so length plus a
    // successful conversion is not enough.
    const struct {
        const char *text;
        QColor expected;
    } cases[] = {
        {"#12AB34", QColor::fromRgba(0xFF12AB34)},
        {"12AB34", QColor::fromRgba(0xFF12AB34)},
        {"#12#ab34", QColor::fromRgba(0xFF12AB34)},
        {"", blue},
        {"xyz", blue},
        {"#12AB3", blue},
        {"#12AB345", blue},
        {"+12AB3", blue},
        {"12AB3G", blue},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SpeakingAnimation::ringColor(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST_F(SpeakingAnimationTest, RingPhasesFollowTheirOffsets)
{
    const auto at = [](double v) {
        const auto p = SpeakingAnimation::phases(v);
        return std::vector<double>(p.begin(), p.end());
    };
    const std::vector<double> half = at(0.5);
    // Read as shifts added to the cycle value and wrapped at 1: 0.5 + 0.7 = 1.2 gives 0.2 for the
    // second ring, 0.5 + 0.4 gives 0.9 for the third. The first and fifth rings coincide.
    const std::vector<double> expected{0.5, 0.2, 0.9, 0.7, 0.5};
    ASSERT_EQ(half.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(half[i], expected[i], 1e-9) << i;
    for (double p : at(0.0)) {
        EXPECT_GE(p, 0.0);
        EXPECT_LT(p, 1.0);
    }
}

TEST_F(SpeakingAnimationTest, SpeakingPaintsRingsFromTheFirstFrameAndSilenceOnlyTheFace)
{
    SpeakingAnimation speaking(face(), true, QStringLiteral("#12AB34"), 47);
    SpeakingAnimation silent(face(), false, QStringLiteral("#12AB34"), 47);
    for (SpeakingAnimation *rings : {&speaking, &silent}) {
        // The 47 pixel face leaves 62 - 47 = 15 for both margins, so 7 lie before it and 8 after
        // it.
        EXPECT_EQ(rings->size(), QSize(62, 62));
        EXPECT_EQ(rings->child()->geometry(), QRect(7, 7, 47, 47));
    }
    EXPECT_GT(ringPixels(speaking), 0) << "rings before any tick";
    EXPECT_EQ(ringPixels(silent), 0);
}

TEST_F(SpeakingAnimationTest, TheCycleRunsOnTheClockAndRestartsOnlyWhenTurnedOnAgain)
{
    SpeakingAnimation rings(face(), true, QString(), 47);
    EXPECT_DOUBLE_EQ(rings.value(), 0.0);
    // This frame and the eleventh below must fall within one cycle, as a wrap between them would
    // make the later value the smaller one.
    ui_clock::advance(SpeakingAnimation::framePeriod * 10);
    const double running = rings.value();
    EXPECT_GT(running, 0.0);

    rings.setSpeaking(true);
    EXPECT_DOUBLE_EQ(rings.value(), running) << "the same flag changes nothing";
    ui_clock::advance(SpeakingAnimation::framePeriod);
    EXPECT_GT(rings.value(), running);

    // Turning it off resets the value at once, without waiting for a tick.
    rings.setSpeaking(false);
    EXPECT_DOUBLE_EQ(rings.value(), 0.0);
    ui_clock::advance(SpeakingAnimation::framePeriod * 5);
    EXPECT_DOUBLE_EQ(rings.value(), 0.0) << "stopped";
    EXPECT_EQ(ringPixels(rings), 0);

    rings.setSpeaking(true);
    EXPECT_DOUBLE_EQ(rings.value(), 0.0) << "started again from 0";
    // A whole cycle comes back to its start.
    ui_clock::advance(SpeakingAnimation::cycle);
    EXPECT_NEAR(rings.value(), 0.0, 1e-9);
}

} // namespace
