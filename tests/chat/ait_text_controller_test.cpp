// The group composer's mention model: typing, deleting, clicking and selecting around mentions, inserting
// them, and drawing the text in pieces.
#include <gtest/gtest.h>

#include <QSet>

#include <functional>

#include "app/views/chat/widget/ait_text_editing_controller.h"
#include "app/views/chat/widget/emotion_data.h"

namespace ait_text_controller_test {

namespace {

using Selection = AitTextEditingController::Selection;
using Piece = AitTextEditingController::Piece;
const QColor kMention = QColor::fromRgba(0xFF0063FF);

// "abc@nick xy": eleven units with a mention "@nick " over 3..9, the caret at the end.
void withNick(AitTextEditingController &c)
{
    c.setValue(QStringLiteral("abc"), Selection{3, 3});
    c.insertSpan(SpanEntity::create(QStringLiteral("@nick "), QStringLiteral("u1")));
    c.setValue(QStringLiteral("abc@nick xy"), Selection{11, 11});
}

QString spansOf(const AitTextEditingController &c)
{
    QStringList out;
    for (const SpanEntity &s : c.spans())
        out << QStringLiteral("%1..%2").arg(s.start).arg(s.end);
    return out.join(QLatin1Char(' '));
}

struct EditCase {
    const char *name;
    // What the field does to the eleven-unit text.
    std::function<void(AitTextEditingController &)> edit;
    QString text;
    Selection selection;
    QString spans;
};

class MentionEdits : public ::testing::TestWithParam<EditCase> {};

TEST_P(MentionEdits, LeaveTextSelectionAndSpansAsAPersonExpects)
{
    const EditCase &c = GetParam();
    AitTextEditingController controller;
    withNick(controller);
    ASSERT_EQ(spansOf(controller), QStringLiteral("3..9"));
    c.edit(controller);
    EXPECT_EQ(controller.text(), c.text);
    EXPECT_EQ(controller.selection().start(), c.selection.start());
    EXPECT_EQ(controller.selection().end(), c.selection.end());
    EXPECT_EQ(spansOf(controller), c.spans);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MentionEdits,
    ::testing::Values(
        // Backspace at the mention's end takes the whole mention.
        EditCase{"BackspaceAtTheEnd",
                 [](auto &c) {
                     c.setValue(QStringLiteral("abc@nickxy"), Selection{8, 8});
                 },
                 QStringLiteral("abcxy"), Selection{3, 3}, QString()},
        // Typing in front moves the mention along.
        EditCase{"TypingAtZero",
                 [](auto &c) {
                     c.setValue(QStringLiteral("Zabc@nick xy"), Selection{1, 1});
                 },
                 QStringLiteral("Zabc@nick xy"), Selection{1, 1}, QStringLiteral("4..10")},
        // A word deletion of "nick " leaves the at sign but not the mention.
        EditCase{"WordDeletionLeavingTheAtSign",
                 [](auto &c) {
                     c.setValue(QStringLiteral("abc@xy"), Selection{4, 4});
                 },
                 QStringLiteral("abc@xy"), Selection{4, 4}, QString()},
        // A deleted selection that covers the mention takes it.
        EditCase{"RangeOverTheMention",
                 [](auto &c) {
                     c.setValue(QStringLiteral("abxy"), Selection{2, 2});
                 },
                 QStringLiteral("abxy"), Selection{2, 2}, QString()},
        // A deletion that cuts only the mention's head keeps the span; it began before the change, so it
        // stays where it was (now reaching past the text).
        EditCase{"PartialCutKeepsTheSpan",
                 [](auto &c) {
                     c.setValue(QStringLiteral("ick xy"), Selection{0, 0});
                 },
                 QStringLiteral("ick xy"), Selection{0, 0}, QStringLiteral("3..9")},
        // Clicks: inside go to the nearer edge (the middle to the end); the edges stay.
        EditCase{"ClickAt3", [](auto &c) { c.setSelection(3, 3); }, QStringLiteral("abc@nick xy"),
                 Selection{3, 3}, QStringLiteral("3..9")},
        EditCase{"ClickAt5", [](auto &c) { c.setSelection(5, 5); }, QStringLiteral("abc@nick xy"),
                 Selection{3, 3}, QStringLiteral("3..9")},
        EditCase{"ClickAt6", [](auto &c) { c.setSelection(6, 6); }, QStringLiteral("abc@nick xy"),
                 Selection{9, 9}, QStringLiteral("3..9")},
        EditCase{"ClickAt7", [](auto &c) { c.setSelection(7, 7); }, QStringLiteral("abc@nick xy"),
                 Selection{9, 9}, QStringLiteral("3..9")},
        EditCase{"ClickAt9", [](auto &c) { c.setSelection(9, 9); }, QStringLiteral("abc@nick xy"),
                 Selection{9, 9}, QStringLiteral("3..9")},
        // Selections reaching into the mention grow over it.
        EditCase{"Select1To5", [](auto &c) { c.setSelection(1, 5); }, QStringLiteral("abc@nick xy"),
                 Selection{1, 9}, QStringLiteral("3..9")},
        EditCase{"Select5To10", [](auto &c) { c.setSelection(5, 10); }, QStringLiteral("abc@nick xy"),
                 Selection{3, 10}, QStringLiteral("3..9")}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AitTextEditingController, TwoMentionsInTurnShiftOnlyWhatFollowsTheInsertionPoint)
{
    AitTextEditingController c;
    c.setValue(QStringLiteral("hi "), Selection{3, 3});
    c.insertSpan(SpanEntity::create(QStringLiteral("@bob "), QStringLiteral("u2")));
    EXPECT_EQ(c.text(), QStringLiteral("hi @bob "));
    EXPECT_EQ(c.selection(), (Selection{8, 8}));
    EXPECT_EQ(spansOf(c), QStringLiteral("3..8"));
    // The second one goes in front of the first: the first moves by its length, the new one stays put.
    c.setSelection(0, 0);
    c.insertSpan(SpanEntity::create(QStringLiteral("@所有人 "), SpanEntity::kEveryone));
    EXPECT_EQ(c.text(), QStringLiteral("@所有人 hi @bob "));
    EXPECT_EQ(spansOf(c), QStringLiteral("0..5 8..13"));
    EXPECT_EQ(c.spans().first().userId, SpanEntity::kEveryone);
    EXPECT_EQ(c.selection(), (Selection{5, 5}));
    // Both stay coloured.
    const QList<Piece> drawn = c.formatInputText();
    ASSERT_EQ(drawn.size(), 3);
    EXPECT_EQ(drawn[0], (Piece{QStringLiteral("@所有人 "), kMention}));
    EXPECT_EQ(drawn[1], (Piece{QStringLiteral("hi "), std::nullopt}));
    EXPECT_EQ(drawn[2], (Piece{QStringLiteral("@bob "), kMention}));
}

TEST(AitTextEditingController, ASelectionAcrossTwoMentionsGrowsInTwoSteps)
{
    AitTextEditingController c;
    c.setValue(QStringLiteral("x"), Selection{1, 1});
    c.insertSpan(SpanEntity::create(QStringLiteral("@aa "), QStringLiteral("a")));
    c.setValue(QStringLiteral("x@aa y"), Selection{6, 6});
    c.insertSpan(SpanEntity::create(QStringLiteral("@bb "), QStringLiteral("b")));
    c.setValue(QStringLiteral("x@aa y@bb z"), Selection{11, 11});
    ASSERT_EQ(spansOf(c), QStringLiteral("1..5 6..10"));
    int changes = 0;
    QObject::connect(&c, &AitTextEditingController::changed, [&] { ++changes; });
    c.setSelection(3, 8);
    EXPECT_EQ(c.selection().start(), 1);
    EXPECT_EQ(c.selection().end(), 10);
    // The field's change, then the widening into the first mention, then into the second.
    EXPECT_EQ(changes, 3);
}

TEST(AitTextEditingController, DrawsThreePiecesAndOverlappingSpansWithoutShowingAbsentText)
{
    AitTextEditingController c;
    c.setValue(QStringLiteral("abc"), Selection{3, 3});
    c.insertSpan(SpanEntity::create(QStringLiteral("@nick "), QStringLiteral("u1")));
    c.setValue(QStringLiteral("abc@nick xy"), Selection{11, 11});
    EXPECT_EQ(c.formatInputText(), (QList<Piece>{{QStringLiteral("abc"), std::nullopt},
                                                 {QStringLiteral("@nick "), kMention},
                                                 {QStringLiteral("xy"), std::nullopt}}));
    // A partial cut leaves the span over 3..9 of a six-unit text; a second mention inserted in front
    // moves it further past the end. The pieces still add up to the text exactly.
    c.setValue(QStringLiteral("ick xy"), Selection{0, 0});
    c.setSelection(2, 2);
    ASSERT_EQ(spansOf(c), QStringLiteral("3..9"));
    c.setValue(QStringLiteral("ick xy"), Selection{1, 1});
    c.insertSpan(SpanEntity::create(QStringLiteral("@zo "), QStringLiteral("u3")));
    QString joined;
    for (const Piece &piece : c.formatInputText())
        joined += piece.text;
    EXPECT_EQ(joined, c.text());
    // With no spans the text is one plain piece; an empty text draws nothing.
    AitTextEditingController plain;
    plain.setValue(QStringLiteral("你好 👋"), Selection{4, 4});
    EXPECT_EQ(plain.formatInputText(), (QList<Piece>{{QStringLiteral("你好 👋"), std::nullopt}}));
    plain.clear();
    EXPECT_TRUE(plain.formatInputText().isEmpty());
    EXPECT_EQ(plain.selection(), (Selection{0, 0}));
}

TEST(AitTextEditingController, GetRangeOfNearbySpanIsStrictlyInside)
{
    AitTextEditingController c;
    withNick(c);
    EXPECT_FALSE(c.getRangeOfNearbySpan(3, 3));
    EXPECT_FALSE(c.getRangeOfNearbySpan(9, 9));
    EXPECT_FALSE(c.getRangeOfNearbySpan(0, 11));
    ASSERT_TRUE(c.getRangeOfNearbySpan(0, 4));
    EXPECT_EQ(c.getRangeOfNearbySpan(8, 10)->start, 3);
}

TEST(EmotionData, HoldsTheFourCategoriesAndTheSeventyFiveEntriesAsTheyStand)
{
    const QList<EmotionCategory> &data = emotionData();
    ASSERT_EQ(data.size(), 4);
    EXPECT_EQ(data[0].type, QStringLiteral("emoj"));
    EXPECT_TRUE(data[0].selected);
    EXPECT_EQ(data[0].pathLabel, QStringLiteral("😎"));
    ASSERT_EQ(data[0].nodes.size(), 75);
    EXPECT_EQ(data[0].nodes[0], QStringLiteral("😲"));
    // The 14th and 26th are the same character; the 30th, 31st and 63rd are two code points.
    EXPECT_EQ(data[0].nodes[13], data[0].nodes[25]);
    for (int i : {29, 30, 62})
        EXPECT_EQ(data[0].nodes[i].toUcs4().size(), 2) << i;
    EXPECT_EQ(data[0].nodes[30], QStringLiteral("\U0001F468\uFE0F"));
    EXPECT_EQ(data[0].nodes[74], QStringLiteral("🍌"));
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(data[i].index, i);
        EXPECT_EQ(data[i].type, QStringLiteral("gif"));
        EXPECT_FALSE(data[i].selected);
        ASSERT_EQ(data[i].nodes.size(), 16);
        EXPECT_EQ(data[i].nodes[15], QStringLiteral("assets/images/emotion/face0%1/15.gif").arg(i + 1));
    }
}

} // namespace

namespace {

TEST(AitTextEditingController, ACaretBetweenOverlappingSpansSettlesInsteadOfBouncing)
{
    AitTextEditingController c;
    withNick(c);
    // Cutting "c@ni" leaves the mention's span over 3..9 of "abck xy"; a caret at the end is inside it but
    // its far edge is past the text, so it stays; a long mention typed there overlaps the old span.
    c.setValue(QStringLiteral("abck xy"), Selection{2, 2});
    c.setSelection(7, 7);
    ASSERT_EQ(c.selection(), (Selection{7, 7}));
    c.insertSpan(SpanEntity::create(QStringLiteral("@verylongname "), QStringLiteral("v")));
    ASSERT_EQ(spansOf(c), QStringLiteral("3..9 7..21"));
    // Each span hands a caret at 8 to an edge inside the other: it moves once and stays.
    c.setSelection(8, 8);
    EXPECT_TRUE(c.selection().isCollapsed());
    EXPECT_EQ(c.selection().start(), 9);
    QString joined;
    for (const Piece &piece : c.formatInputText())
        joined += piece.text;
    EXPECT_EQ(joined, c.text());
}

TEST(SpanEntity, StampsDifferEvenWithinOneMillisecond)
{
    QSet<QString> stamps;
    for (int i = 0; i < 50; ++i)
        stamps.insert(SpanEntity::create(QStringLiteral("@x "), QStringLiteral("x")).createdAt);
    EXPECT_EQ(stamps.size(), 50);
}

} // namespace

} // namespace ait_text_controller_test
