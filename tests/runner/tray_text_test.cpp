#include "runner/tray_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace tray_text_test {

namespace {

TEST(RunnerTrayText, TooltipForCounts)
{
    struct Case {
        qint64 count;
        QString expected;
    };
    const Case cases[] = {
        {0, QStringLiteral("Telvi")},
        {-4, QStringLiteral("Telvi")},
        {3, QStringLiteral("Telvi - 3 条未读")},
        {5000000000LL, QStringLiteral("Telvi - 5000000000 条未读")},
        {std::numeric_limits<qint64>::max(), QStringLiteral("Telvi - 9223372036854775807 条未读")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(tray_text::tooltipFor(c.count), c.expected) << c.count;
}

TEST(RunnerTrayText, CutKeepsWithinCapacityWithoutSplittingACharacter)
{
    const QString ascii(200, QLatin1Char('x'));
    EXPECT_EQ(tray_text::cutToCapacity(ascii, 128).size(), 127);
    EXPECT_EQ(tray_text::cutToCapacity(QStringLiteral("abc"), 4), QStringLiteral("abc"));
    EXPECT_EQ(tray_text::cutToCapacity(QStringLiteral("abcd"), 4), QStringLiteral("abc"));
    EXPECT_EQ(tray_text::cutToCapacity(QStringLiteral("abc"), 1), QString());

    // 126 units, then a character outside the basic plane (two units) that would straddle the limit.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    ASSERT_EQ(emoji.size(), 2);
    const QString straddling = QString(126, QLatin1Char('a')) + emoji + QStringLiteral("tail");
    const QString cut = tray_text::cutToCapacity(straddling, 128);
    EXPECT_EQ(cut, QString(126, QLatin1Char('a')));
    EXPECT_FALSE(cut.back().isHighSurrogate());

    // The same character ending exactly at the limit stays whole.
    const QString fitting = QString(125, QLatin1Char('a')) + emoji + QStringLiteral("tail");
    EXPECT_EQ(tray_text::cutToCapacity(fitting, 128), QString(125, QLatin1Char('a')) + emoji);

    // Chinese text is one unit per character and is cut at the unit count.
    const QString chinese = QString(130, QChar(0x672A));
    EXPECT_EQ(tray_text::cutToCapacity(chinese, 128).size(), 127);
}

} // namespace

} // namespace tray_text_test
