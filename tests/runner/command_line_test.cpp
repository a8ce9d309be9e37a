/*
 * Checks how a C argument vector becomes a QStringList: the program path is dropped, the rest is
 * decoded as UTF-8, and an undecodable argument turns into an empty string without shifting its
 * neighbours.
 */
#include "runner/platform/command_line.h"

#include <gtest/gtest.h>

namespace command_line_test {

namespace {

TEST(RunnerCommandLine, ArgumentsWithoutProgramPathAsUtf8)
{
    const char *argv[] = {"/opt/telvi/pelorin", "a", "b c",       "\xE4\xB8\xAD\xE6\x96\x87",
                          "\xFF\xFE bad",       "",  "-platform", "offscreen"};
    const QStringList arguments = command_line::GetCommandLineArguments(8, argv);
    // Eight entries give seven results. The malformed fifth entry and the genuinely empty sixth
    // both come out empty, so "-platform" keeps its position.
    const QStringList expected = {
        QStringLiteral("a"), QStringLiteral("b c"),       QStringLiteral("中文"),     QString(),
        QString(),           QStringLiteral("-platform"), QStringLiteral("offscreen")};
    EXPECT_EQ(arguments, expected);
}

TEST(RunnerCommandLine, InvalidUtf8BecomesEmptyInPlace)
{
    struct Case {
        const char *bytes;
        QString expected;
    };
    // One bad sequence empties the whole argument: the valid "ok" before the cut character is lost
    // too.
    const Case cases[] = {
        {"plain", QStringLiteral("plain")},
        {"\xED\xA0\x80", QString()}, // an encoded lone surrogate
        {"\xC0\xAF", QString()},     // an overlong encoding
        {"ok\xE4\xB8", QString()},   // cut inside a character
        {"\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {nullptr, QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(command_line::argumentFromUtf8(c.bytes), c.expected);
}

TEST(RunnerCommandLine, OnlyTheProgramPathGivesNoArguments)
{
    const char *argv[] = {"pelorin"};
    EXPECT_TRUE(command_line::GetCommandLineArguments(1, argv).isEmpty());
    // With a count of 0 the null vector must not be read.
    EXPECT_TRUE(command_line::GetCommandLineArguments(0, nullptr).isEmpty());
}

} // namespace

} // namespace command_line_test
