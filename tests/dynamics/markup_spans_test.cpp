/*
 * The tests turn raw text with embedded markup tokens into styled spans, shown text, plain words
 * and topic ids, and also check helpers for inserting text, reading dates and recognising URLs.
 * Most tests walk a table of cases and compare the result with values written out by hand, tracing
 * the case so that a failure can be located. The sample tokens and the small functions that build
 * expected values are shared between the tests. They hold no changing state, so the tests can run
 * in any order. Offsets count UTF-16 units of the raw string, because the code measures and slices
 * QString.
 */
#include <QDateTime>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <vector>

#include "app/dynamics/utils/comment_util.h"
#include "app/dynamics/utils/extract_topic_and_at_ids.h"
#include "app/dynamics/utils/markup_span_builder.h"
#include "app/dynamics/utils/markup_tokens.h"
#include "app/dynamics/utils/text_field_config.h"
#include "app/dynamics/widgets/markup_text_layout.h"

namespace markup_spans_test {

namespace {

using Kind = SpecialTextSpan::Kind;
using Action = SpecialTextTap::Action;

// The field's own colour, deliberately different from the link and grey colours, so a span that
// falls back to the surrounding style can be told from one that was decoded.
const QColor kPlain(0x11, 0x22, 0x33);
const QColor kLink = QColor::fromRgba(0xFF234369);
const QColor kGrey = QColor::fromRgba(0xFFADADAD);
const QString kZw(QChar(0x200B));

// Size 18 differs from the 14 expected of reply markers, so a span that wrongly inherits or
// wrongly overrides the size shows up in the comparison.
SpecialTextStyle fieldStyle()
{
    return SpecialTextStyle{kPlain, 18};
}

struct Expected {
    Kind kind;
    QString raw; // the span's raw run, zero-width spaces included
    QString shown;
    QColor color;
    int size;
    // No value means the span has no tap at all. That differs from a present but default
    // SpecialTextTap, which is what a broken reply marker carries, and the comparison keeps the
    // two apart.
    std::optional<SpecialTextTap> tap;
};

// Plain text is expected to show exactly its raw run in the field's colour and size, without a
// tap.
Expected plain(const QString &raw)
{
    return {Kind::plain, raw, raw, kPlain, 18, std::nullopt};
}

// The sign-in flag is a parameter because the two users of this tap differ: a mention asks for
// sign-in, a reply marker does not.
SpecialTextTap profile(const QString &uid, bool needsSignIn)
{
    SpecialTextTap tap;
    tap.needsSignIn = needsSignIn;
    tap.action = Action::profile;
    tap.userId = uid;
    return tap;
}

SpecialTextTap topicPage(const QString &name, const QString &id, const QString &type)
{
    SpecialTextTap tap;
    tap.needsSignIn = true;
    tap.action = Action::topic;
    tap.topicName = name;
    tap.topicId = id;
    tap.topicType = type;
    return tap;
}

// Expected for a mention or topic that was closed but gave no usable target: the action keeps its
// default, yet the tap still asks for sign-in.
SpecialTextTap signInOnly()
{
    SpecialTextTap tap;
    tap.needsSignIn = true;
    return tap;
}

SpecialTextTap nothing()
{
    return SpecialTextTap{};
}

// The trailing space belongs to the token, since it is what closes a mention or a topic. Dropping
// it from these samples would leave the token open at the end of the text, and the builder would
// return it as plain.
const QString kAnn = QStringLiteral(R"(@{"name":"Ann","userId":"12"} )");
const QString kCats = QStringLiteral(R"(#{"name":"Cats","id":"5","type":"2"} )");
// A reply marker has its own closing character and needs no space after it, so the text that
// follows can start immediately.
const QString kBo = QStringLiteral(u"\u27EC{\"userId\":\"7\",\"name\":\"Bo\"}\u27ED");

// The brackets balance, so the JSON is well formed and depth is what strains the parser: a depth
// of 5000 puts 10000 brackets in the name. The name is an array instead of a string, and the final
// space closes the token.
QString deeplyNested(int depth)
{
    return QStringLiteral("@{\"name\":") + QString(QLatin1Char('[')).repeated(depth) +
           QString(QLatin1Char(']')).repeated(depth) + QStringLiteral(",\"userId\":\"1\"} ");
}

} // namespace

TEST(MarkupSpans, TheBuilderReadsEveryKindOfTokenAndItsEdgeCases)
{
    // The zero-width spaces sit in the name, in the id and between the brace and the closing
    // space, so ignoring them in just one of these places would not be enough.
    const QString zwAnn = QStringLiteral(u"@{\"name\":\"A\u200Bnn\",\"userId\":\"1\u200B2\"}\u200B ");
    const QString zwTopic = QStringLiteral(u"#\u200B{\"name\":\"Cats\",\"id\":\"5\",\"type\":\"2\"} ");
    // Well formed apart from its length: the name has 20000 characters. The expected span keeps
    // the mention kind but shows the raw text in the field's style.
    const QString huge = QStringLiteral("@{\"name\":\"") + QString(20000, QLatin1Char('x')) +
                         QStringLiteral("\",\"userId\":\"1\"} ");
    struct Case {
        const char *name;
        QString raw;
        std::vector<Expected> spans;
    };
    const std::vector<Case> cases = {
        {"mention of user 12 named Ann, then a word",
         kAnn + QStringLiteral("hi"),
         {{Kind::mention, kAnn, QStringLiteral("@Ann "), kLink, 18, profile(QStringLiteral("12"), true)},
          plain(QStringLiteral("hi"))}},
        {"a name with a space cuts the mention short",
         QStringLiteral(R"(@{"name":"A B","userId":"1"} x)"),
         {{Kind::mention, QStringLiteral(R"(@{"name":"A )"), QStringLiteral(R"(@{"name":"A )"), kPlain, 18,
           signInOnly()},
          plain(QStringLiteral(R"(B","userId":"1"} x)"))}},
        {"topic with a type",
         QStringLiteral("go ") + kCats,
         {plain(QStringLiteral("go ")),
          {Kind::topic, kCats, QStringLiteral("#Cats "), kLink, 18,
           topicPage(QStringLiteral("Cats"), QStringLiteral("5"), QStringLiteral("2"))}}},
        {"topic without a type opens as type 1",
         QStringLiteral(R"(#{"name":"Cats","id":"5"} )"),
         {{Kind::topic, QStringLiteral(R"(#{"name":"Cats","id":"5"} )"), QStringLiteral("#Cats "), kLink, 18,
           topicPage(QStringLiteral("Cats"), QStringLiteral("5"), QStringLiteral("1"))}}},
        {"topic with a numeric id shows but its tap only checks the sign-in",
         QStringLiteral(R"(#{"name":"Cats","id":5,"type":"2"} )"),
         {{Kind::topic, QStringLiteral(R"(#{"name":"Cats","id":5,"type":"2"} )"), QStringLiteral("#Cats "),
           kLink, 18, signInOnly()}}},
        {"topic name holding # shows plainly yet opens",
         QStringLiteral(R"(#{"name":"C#","id":"5","type":"2"} )"),
         {{Kind::topic, QStringLiteral(R"(#{"name":"C#","id":"5","type":"2"} )"),
           QStringLiteral(R"(#{"name":"C#","id":"5","type":"2"} )"), kPlain, 18,
           topicPage(QStringLiteral("C#"), QStringLiteral("5"), QStringLiteral("2"))}}},
        {"reply marker for user 7",
         QStringLiteral("回复 ") + kBo + QStringLiteral(": ok"),
         {plain(QStringLiteral("回复 ")),
          {Kind::reply, kBo, QStringLiteral("Bo"), kGrey, 14, profile(QStringLiteral("7"), false)},
          plain(QStringLiteral(": ok"))}},
        {"a marker without its end stays plain to the end",
         QStringLiteral(u"回复 \u27EC{\"userId\":\"7\",\"name\":\"Bo\"}: ok"),
         {plain(QStringLiteral("回复 ")),
          plain(QStringLiteral(u"\u27EC{\"userId\":\"7\",\"name\":\"Bo\"}: ok"))}},
        {"a broken marker is grey and does nothing",
         QStringLiteral(u"\u27ECBo\u27ED"),
         {{Kind::reply, QStringLiteral(u"\u27ECBo\u27ED"), QStringLiteral(u"\u27ECBo\u27ED"), kGrey, 14,
           nothing()}}},
        {"emoji token as written",
         QStringLiteral(u"好\u300E微笑\u300F啊"),
         {plain(QStringLiteral("好")),
          {Kind::emoji, QStringLiteral(u"\u300E微笑\u300F"), QStringLiteral(u"\u300E微笑\u300F"), kPlain, 18,
           std::nullopt},
          plain(QStringLiteral("啊"))}},
        {"a stray @ in an e-mail address",
         QStringLiteral("mail a@b.com now"),
         {plain(QStringLiteral("mail a")),
          {Kind::mention, QStringLiteral("@b.com "), QStringLiteral("@b.com "), kPlain, 18, signInOnly()},
          plain(QStringLiteral("now"))}},
        {"a # in running text",
         QStringLiteral("no #1 here"),
         {plain(QStringLiteral("no ")),
          {Kind::topic, QStringLiteral("#1 "), QStringLiteral("#1 "), kPlain, 18, signInOnly()},
          plain(QStringLiteral("here"))}},
        {"zero-width spaces inside tokens are ignored but stay in the raw range",
         zwAnn + zwTopic,
         {{Kind::mention, zwAnn, QStringLiteral("@Ann "), kLink, 18, profile(QStringLiteral("12"), true)},
          {Kind::topic, zwTopic, QStringLiteral("#Cats "), kLink, 18,
           topicPage(QStringLiteral("Cats"), QStringLiteral("5"), QStringLiteral("2"))}}},
        {"start characters inside a token open nothing",
         QStringLiteral(R"(@{"name":"#x@y","userId":"3"} )"),
         {{Kind::mention, QStringLiteral(R"(@{"name":"#x@y","userId":"3"} )"), QStringLiteral("@#x@y "),
           kLink, 18, profile(QStringLiteral("3"), true)}}},
        {"a token open at the end is plain",
         QStringLiteral(R"(see #{"name")"),
         {plain(QStringLiteral("see ")), plain(QStringLiteral(R"(#{"name")"))}},
        {"markup-looking user text is just text",
         QStringLiteral("<b>x</b> &lt; <img src=a.png>"),
         {plain(QStringLiteral("<b>x</b> &lt; <img src=a.png>"))}},
        {"nested objects beyond any token give the plain span",
         deeplyNested(5000),
         {{Kind::mention, deeplyNested(5000), deeplyNested(5000).remove(kZw), kPlain, 18, signInOnly()}}},
        {"a huge object gives the plain span", huge, {{Kind::mention, huge, huge, kPlain, 18, signInOnly()}}},
        {"empty text", QString(), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QList<SpecialTextSpan> spans = MySpecialTextSpanBuilder::build(c.raw, fieldStyle());
        // This has to stop the test on a mismatch, because the loop below uses the same index for
        // both lists.
        ASSERT_EQ(spans.size(), static_cast<qsizetype>(c.spans.size()));
        // The raw offset where the next span must begin. For "go " followed by a topic it moves
        // from 0 to 3, so a gap or an overlap between spans fails at the span where it occurs.
        int at = 0;
        for (qsizetype i = 0; i < spans.size(); ++i) {
            SCOPED_TRACE(i);
            const SpecialTextSpan &got = spans[i];
            const Expected &want = c.spans[static_cast<size_t>(i)];
            EXPECT_EQ(got.kind, want.kind);
            EXPECT_EQ(got.rawStart, at) << "spans cover the raw text in order";
            EXPECT_EQ(c.raw.mid(got.rawStart, got.rawLength), want.raw);
            // Zero-width spaces are taken out of the expected text for tokens alone. The mention
            // with three of them has an actualText three units shorter than its raw run, while
            // rawLength still counts them.
            EXPECT_EQ(got.actualText, QString(want.raw).remove(got.isToken() ? kZw : QString()));
            EXPECT_EQ(got.shownText, want.shown);
            EXPECT_EQ(got.color, want.color);
            EXPECT_EQ(got.size, want.size);
            EXPECT_EQ(got.tap, want.tap);
            at = got.rawEnd();
        }
        // The check inside the loop can't notice text missing after the last span, so the end is
        // compared here. For empty text the loop does not run and both sides are 0.
        EXPECT_EQ(at, c.raw.size());
    }
}

// A start character counts when it is the last one of the text collected so far: "ab@" opens a
// mention, while "@a" opens nothing.
TEST(MarkupSpans, StartCharactersAreTestedInOrderOnTheTextSinceTheLastToken)
{
    struct Case {
        QString flag;
        std::optional<Kind> kind;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ab@"), Kind::mention},
        {QStringLiteral("#"), Kind::topic},
        {QStringLiteral(u"x\u27EC"), Kind::reply},
        {QStringLiteral(u"\u300E"), Kind::emoji},
        {QStringLiteral("@a"), std::nullopt},
        {QStringLiteral(u"\u27ED"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flag.toStdString());
        const auto token = MySpecialTextSpanBuilder::createSpecialText(c.flag, fieldStyle(), 4);
        ASSERT_EQ(token != nullptr, c.kind.has_value());
        // The assertion above has already shown that a null token was expected here. Going on
        // would dereference it, and would also read a kind that is not set.
        if (!token)
            continue;
        // The position comes from the argument and not from the length of the flag, as "ab@" has
        // three characters and still gives 4.
        EXPECT_EQ(token->start(), 4);
        EXPECT_EQ(token->finishText().kind, *c.kind);
    }
}

TEST(MarkupSpans, ShownOffsetsMapToRawOffsetsWithTokensKeptWhole)
{
    // "hi " + mention (30 raw, "@Ann " shown) + "x"
    const QString raw = QStringLiteral("hi ") + kAnn + QStringLiteral("x");
    const SpecialTextLayout laid = SpecialTextLayout::of(raw, fieldStyle(), 400);
    ASSERT_EQ(laid.shownText(), QStringLiteral("hi @Ann x"));
    // The token takes raw offsets 3 to 33 and shown offsets 3 to 8, so everything after it is
    // shifted by 25 between the two texts.
    const int tokenEnd = static_cast<int>(3 + kAnn.size());
    using Snap = SpecialTextLayout::Snap;
    struct Case {
        int shown;
        Snap snap;
        int raw;
    };
    // Shown offset 4 falls inside the token, so the snap decides: start gives 3 and end gives 33.
    // Nearest compares distances in the shown text: 4 is one step from 3 and goes back, 7 is one
    // step from 8 and goes forward. Offsets on an edge need no snapping, and 99 is held to the end
    // of the raw text, 34.
    const std::vector<Case> cases = {
        {0, Snap::start, 0},
        {2, Snap::end, 2},
        {3, Snap::end, 3},
        {4, Snap::start, 3},
        {4, Snap::end, tokenEnd},
        {4, Snap::nearest, 3},
        {7, Snap::nearest, tokenEnd},
        {8, Snap::start, tokenEnd},
        {9, Snap::start, tokenEnd + 1},
        {99, Snap::start, tokenEnd + 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(laid.shownToRaw(c.shown, c.snap), c.raw);
    }
    EXPECT_EQ(laid.rawToShown(3), 3);
    EXPECT_EQ(laid.rawToShown(10), 3) << "inside the token: its shown start";
    EXPECT_EQ(laid.rawToShown(tokenEnd), 8);
    EXPECT_EQ(laid.rawToShown(tokenEnd + 1), 9);
    // The spans are plain, mention, plain, so index 1 is the mention and the plain runs around it
    // get no hit area.
    ASSERT_EQ(laid.hitAreas().size(), 1);
    EXPECT_EQ(laid.hitAreas().first().span, 1);
}

// This conversion is stricter than the span builder. A topic without a type stays raw here
// although the builder shows it as "#Cats ", and a mention needs its name before an all-digit user
// id. It is also looser in one way: a mention is converted even when no space follows it.
TEST(MarkupPlainForm, MentionsMarkersAndTopicsBecomeWordsAndNothingElseChanges)
{
    struct Case {
        const char *name;
        QString raw;
        QString plain;
    };
    const std::vector<Case> cases = {
        {"whole mention keeps its space", kAnn + QStringLiteral("hi"), QStringLiteral("@Ann hi")},
        {"reply marker gives the name alone", QStringLiteral("回复 ") + kBo + QStringLiteral(": ok"),
         QStringLiteral("回复 Bo: ok")},
        {"topic", kCats + QStringLiteral("x"), QStringLiteral("#Cats x")},
        {"zero-width spaces go first",
         QStringLiteral(u"@{\"name\":\"Ann\",\"user\u200BId\":\"12\"} a\u200Bb"), QStringLiteral("@Ann ab")},
        {"a user id that is not all digits stays raw", QStringLiteral(R"(@{"name":"Ann","userId":"u12"} )"),
         QStringLiteral(R"(@{"name":"Ann","userId":"u12"} )")},
        {"another key order stays raw", QStringLiteral(R"(@{"userId":"12","name":"Ann"} )"),
         QStringLiteral(R"(@{"userId":"12","name":"Ann"} )")},
        {"a topic without its type stays raw", QStringLiteral(R"(#{"name":"Cats","id":"5"} )"),
         QStringLiteral(R"(#{"name":"Cats","id":"5"} )")},
        {"partial JSON stays as it is", QStringLiteral(R"(@{"name":"Ann","use)"),
         QStringLiteral(R"(@{"name":"Ann","use)")},
        {"names are not unescaped", QStringLiteral(R"(@{"name":"\u00e9","userId":"1"})"),
         QStringLiteral(R"(@\u00e9)")},
        {"emoji tokens stay", QStringLiteral(u"\u300E微笑\u300F"), QStringLiteral(u"\u300E微笑\u300F")},
        {"two mentions", kAnn + kAnn, QStringLiteral("@Ann @Ann ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_field_config::parseSpecialText(c.raw), c.plain);
    }
}

// Ids are taken from the JSON whether they are strings or numbers, so 3 and "3" give the same
// text, and a missing id becomes the word null. A topic that fails to decode empties the result,
// but a good one after it fills it again: a bad topic followed by ids 3 and 9 ends as "3,9".
TEST(MarkupTopicIds, IdsOfDecodableTopicsJoinedAndABrokenOneEmptiesTheResult)
{
    struct Case {
        const char *name;
        QString text;
        QString ids;
    };
    const std::vector<Case> cases = {
        {"two topics", QStringLiteral(R"(a #{"name":"x","id":"3","type":"1"} b #{"name":"y","id":"9"} )"),
         QStringLiteral("3,9")},
        {"the second does not decode", QStringLiteral(R"(#{"name":"x","id":"3"} #{name:y} )"), QString()},
        {"a later good one sets all ids so far", QStringLiteral(R"(#{bad} #{"id":"3"} #{"id":"9"})"),
         QStringLiteral("3,9")},
        {"numeric and missing ids", QStringLiteral(R"(#{"id":3} #{"name":"n"})"), QStringLiteral("3,null")},
        {"no topics", QStringLiteral("plain # text {}"), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtractTopicAndAtIds::extractTopicIds(c.text), c.ids);
    }
}

TEST(MarkupCommentUtil, InsertTextReplacesTheSelectionAndPutsTheCaretAfterIt)
{
    struct Case {
        const char *name;
        TextEditingValue before;
        QString insert;
        QString text;
        int caret;
    };
    // The caret ends at the lower selection edge plus the inserted length: replacing 1 to 3 with
    // "XY" gives 1 + 2 = 3. Reversed edges are sorted first, and an edge of 40 in a text of two
    // characters is cut to 2. With no selection, given as -1, the text goes in at 0.
    const std::vector<Case> cases = {
        {"no selection inserts at the start",
         {QStringLiteral("abc"), -1, -1, 1, 2},
         QStringLiteral("X"),
         QStringLiteral("Xabc"),
         1},
        {"a selection is replaced",
         {QStringLiteral("abcd"), 1, 3, -1, -1},
         QStringLiteral("XY"),
         QStringLiteral("aXYd"),
         3},
        {"a caret inserts there",
         {QStringLiteral("abc"), 3, 3, -1, -1},
         QStringLiteral(" @"),
         QStringLiteral("abc @"),
         5},
        {"a reversed selection is taken in order",
         {QStringLiteral("abcd"), 3, 1, -1, -1},
         QStringLiteral("-"),
         QStringLiteral("a-d"),
         2},
        {"a selection past the end stays inside the text",
         {QStringLiteral("ab"), 1, 40, -1, -1},
         QStringLiteral("!"),
         QStringLiteral("a!"),
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const TextEditingValue after = comment_util::insertText(c.insert, c.before);
        EXPECT_EQ(after.text, c.text);
        EXPECT_EQ(after.selectionStart, c.caret);
        EXPECT_EQ(after.selectionEnd, c.caret);
        // The first case starts with a composing range of 1 to 2, so this shows that the insertion
        // clears it. Keeping it would leave offsets that refer to the text before the change.
        EXPECT_EQ(after.composingStart, -1);
        EXPECT_EQ(after.composingEnd, -1);
    }
}

TEST(MarkupCommentUtil, DateTextsUrlsAndTheirFailures)
{
    // Built in the machine's local time zone, as a date text without a zone is read that way. The
    // expectation therefore holds wherever the test runs.
    const qint64 local = QDateTime(QDate(2024, 5, 3), QTime(14, 7, 9)).toMSecsSinceEpoch();
    EXPECT_EQ(comment_util::dateStringToTimestamp(QStringLiteral("2024-05-03 14:07:09")), local);
    EXPECT_EQ(comment_util::dateStringToTimestamp(QStringLiteral("2024-05-03T14:07:09")), local);
    EXPECT_EQ(comment_util::dateStringToTimestamp(QStringLiteral("2024-05-03T14:07:09Z")),
              QDateTime(QDate(2024, 5, 3), QTime(14, 7, 9), QTimeZone::utc()).toMSecsSinceEpoch());
    // The offset is subtracted to reach UTC, 14:07 at +08:00 being 06:07, and the milliseconds are
    // kept.
    EXPECT_EQ(comment_util::dateStringToTimestamp(QStringLiteral("2024-05-03 14:07:09.250+08:00")),
              QDateTime(QDate(2024, 5, 3), QTime(6, 7, 9, 250), QTimeZone::utc()).toMSecsSinceEpoch());
    // Missing, unreadable and empty input all give no value, so a caller can tell failure from the
    // valid timestamp 0.
    EXPECT_EQ(comment_util::dateStringToTimestamp(std::nullopt), std::nullopt);
    EXPECT_EQ(comment_util::dateStringToTimestamp(QStringLiteral("yesterday")), std::nullopt);
    EXPECT_EQ(comment_util::dateStringToTimestamp(QString()), std::nullopt);

    EXPECT_EQ(comment_util::timestampToDateString(local), QStringLiteral("2024-05-03 14:07:09"));
    // The year is written without padding, while month, day and time parts are filled to two
    // digits. The timestamp is negative here, since the date lies before 1970.
    EXPECT_EQ(
        comment_util::timestampToDateString(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5)).toMSecsSinceEpoch()),
        QStringLiteral("987-01-02 03:04:05"));

    // The check looks at the very start of the text and is case sensitive: capitals or a leading
    // space make it fail, and a local path is not a URL.
    EXPECT_TRUE(comment_util::isUrl(QStringLiteral("http://a")));
    EXPECT_TRUE(comment_util::isUrl(QStringLiteral("https://a/b.mp4")));
    EXPECT_FALSE(comment_util::isUrl(QStringLiteral("HTTPS://a")));
    EXPECT_FALSE(comment_util::isUrl(QStringLiteral(" https://a")));
    EXPECT_FALSE(comment_util::isUrl(QStringLiteral("/home/a.mp4")));
}

} // namespace markup_spans_test
