/*
 * Tests a text field that keeps one text in two forms: the raw form, where a mention or topic is a
 * JSON token, and the shown form, where it reads "@Ann " or "#tea ". Text, selections and carets
 * set on the field use raw offsets, while QTextCursor and toPlainText() use shown ones, so the
 * tests move between both. Keys, clipboard and input method events go straight to the field, and
 * the results are read back at once. The rule behind most cases is that a token is passed,
 * selected or deleted whole.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QTest>

#include <gtest/gtest.h>

#include "app/dynamics/widgets/special_text_field.h"

namespace special_text_field_test {

namespace {

// The closing space is part of the token. This one has 30 raw characters and 5 shown ones, "@Ann
// ".
const QString kAnn = QStringLiteral(R"(@{"name":"Ann","userId":"12"} )");
const QString kTopic = QStringLiteral(R"(#{"name":"tea","id":"5","type":"1"} )");

struct Field {
    SpecialTextField field;
    // The caret is a raw offset. The text has to be set first, so that the offset has something to
    // point into.
    Field(const QString &raw, int caret)
    {
        field.resize(300, 120);
        field.setText(raw);
        field.setSelection(caret, caret);
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QCoreApplication::sendEvent(&field, &press);
    }
    void type(const QString &text)
    {
        for (const QChar c : text)
            key(Qt::Key_unknown, Qt::NoModifier, QString(c));
    }
    // The caret is the moving end of the selection and the anchor the fixed one. In a backward
    // selection the caret is the smaller of the two.
    int caret() const { return field.textEditingValue().selectionEnd; }
    int anchor() const { return field.textEditingValue().selectionStart; }
};

} // namespace

// What the user does with the keys around one mention "x␣@Ann␣y" (raw: "x " + kAnn + "y").
TEST(SpecialTextField, KeysTreatAMentionAsOneUnit)
{
    const QString raw = QStringLiteral("x ") + kAnn + QStringLiteral("y");
    const int mentionStart = 2;
    // Just behind the token's closing space: 2 + 30 = 32, with "y" as the last character of a
    // 33-character raw text.
    const int mentionEnd = 2 + static_cast<int>(kAnn.size());
    struct Case {
        const char *name;
        int caret;
        std::function<void(Field &)> act;
        QString text;
        int caret_after;
    };
    // For example, Backspace at 32 takes out 30 raw characters and leaves the caret at 2, while
    // Backspace at 2 takes only the space before the mention and leaves it at 1.
    const std::vector<Case> cases = {
        {"typing before it", mentionStart, [](Field &f) { f.type(QStringLiteral("ab")); },
         QStringLiteral("x ab") + kAnn + QStringLiteral("y"), mentionStart + 2},
        {"typing after it", mentionEnd, [](Field &f) { f.type(QStringLiteral("z")); },
         QStringLiteral("x ") + kAnn + QStringLiteral("zy"), mentionEnd + 1},
        {"right steps over it", mentionStart, [](Field &f) { f.key(Qt::Key_Right); }, raw, mentionEnd},
        {"left steps back over it", mentionEnd, [](Field &f) { f.key(Qt::Key_Left); }, raw, mentionStart},
        {"Backspace after it removes it whole", mentionEnd, [](Field &f) { f.key(Qt::Key_Backspace); },
         QStringLiteral("x y"), mentionStart},
        {"Delete before it removes it whole", mentionStart, [](Field &f) { f.key(Qt::Key_Delete); },
         QStringLiteral("x y"), mentionStart},
        {"Backspace before it takes the plain character", mentionStart,
         [](Field &f) { f.key(Qt::Key_Backspace); }, QStringLiteral("x") + kAnn + QStringLiteral("y"),
         mentionStart - 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Field f(raw, c.caret);
        // Both edges of the mention have to be accepted as they are. If the start were moved, the
        // case would be testing another position.
        ASSERT_EQ(f.caret(), c.caret);
        c.act(f);
        EXPECT_EQ(f.field.text(), c.text);
        EXPECT_EQ(f.caret(), c.caret_after);
        // Anchor and caret agree, so no selection is left behind by the key.
        EXPECT_EQ(f.anchor(), c.caret_after);
    }
}

TEST(SpecialTextField, ShowsTheShownTextAndKeepsTheCompactJson)
{
    Field f(QString(), 0);
    f.type(QStringLiteral("hi "));
    // Inserted as raw text in one piece; the field recognises the token by itself and shows the
    // name.
    f.field.insertText(kAnn);
    f.type(QStringLiteral("ok"));
    EXPECT_EQ(f.field.text(), QStringLiteral("hi ") + kAnn + QStringLiteral("ok"));
    EXPECT_EQ(f.field.shownText(), QStringLiteral("hi @Ann ok"));
    EXPECT_EQ(f.field.toPlainText(), QStringLiteral("hi @Ann ok"));
}

TEST(SpecialTextField, CaretPlacedInsideAMentionGoesToAnEdge)
{
    const QString raw = QStringLiteral("x ") + kAnn;
    Field f(raw, 0);
    // Shown "x @Ann ": a click after "@A" (shown 4) goes to the nearer edge, the mention's start.
    QTextCursor cursor = f.field.textCursor();
    // The mention covers shown positions 2 to 7. Position 4 is two from its start and three from
    // its end.
    cursor.setPosition(4);
    f.field.setTextCursor(cursor);
    EXPECT_EQ(f.caret(), 2);
    // The raw and the shown position are both 2 because only plain text comes before the mention.
    // Behind it they would differ.
    EXPECT_EQ(f.field.textCursor().position(), 2);
    // A raw offset inside the token goes to the nearer edge.
    f.field.setSelection(4, 4);
    EXPECT_EQ(f.caret(), 2);
    // With a raw length of 32 this is offset 29, three from the end and 27 from the start, so the
    // caret goes to the end.
    f.field.setSelection(raw.size() - 3, raw.size() - 3);
    EXPECT_EQ(f.caret(), raw.size());
}

TEST(SpecialTextField, SelectionReachingIntoAMentionTakesItWhole)
{
    const QString raw = QStringLiteral("x ") + kAnn + QStringLiteral("y");
    Field f(raw, 0);
    // Shift+Right three times from 0: "x ", then into the mention, which is taken whole.
    f.key(Qt::Key_Right, Qt::ShiftModifier);
    f.key(Qt::Key_Right, Qt::ShiftModifier);
    f.key(Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(f.anchor(), 0);
    // Two steps reach offset 2, and the third goes over all 30 raw characters to 32.
    EXPECT_EQ(f.caret(), 2 + kAnn.size());
    EXPECT_EQ(f.field.textCursor().selectedText(), QStringLiteral("x @Ann "));
    // A selection set from the end backwards into it.
    f.field.setSelection(raw.size(), 5);
    // The anchor keeps its place at 33. The caret asked for at 5 is inside the token and moves on
    // to 2, so the mention is selected whole.
    EXPECT_EQ(f.anchor(), raw.size());
    EXPECT_EQ(f.caret(), 2);
}

TEST(SpecialTextField, CopyAndCutGiveThePlainForm)
{
    const QString raw = QStringLiteral("x ") + kAnn + QStringLiteral("y");
    Field f(raw, 0);
    f.field.setSelection(2, raw.size());
    int edits = 0;
    QObject::connect(&f.field, &SpecialTextField::textEdited, [&] { ++edits; });
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Emptied so that text from before can't satisfy the check. It is emptied again before the
    // cut, which should put the same text there as the copy did.
    clipboard->clear();
    f.key(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("@Ann y"));
    EXPECT_EQ(f.field.text(), raw);
    EXPECT_EQ(edits, 0);

    clipboard->clear();
    f.key(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("@Ann y"));
    // The selection ran from the mention to the end, so only "x " remains and the caret stands
    // where the selection began.
    EXPECT_EQ(f.field.text(), QStringLiteral("x "));
    EXPECT_EQ(f.caret(), 2);
    EXPECT_EQ(f.anchor(), 2);
    EXPECT_EQ(f.field.toPlainText(), QStringLiteral("x "));
    // The cut is reported as one edit, although it removes a token and a plain character together.
    EXPECT_EQ(edits, 1);
}

TEST(SpecialTextField, PasteInsertsPlainTextOnly)
{
    Field f(QStringLiteral("ab"), 1);
    auto *data = new QMimeData; // the clipboard takes it
    // The clipboard offers both forms. Had the HTML been used, the text would read "bold" without
    // its tags.
    data->setHtml(QStringLiteral("<b>bold</b>"));
    data->setText(QStringLiteral("<b>bold</b>"));
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data, QClipboard::Clipboard);
    f.key(Qt::Key_V, Qt::ControlModifier);
    clipboard->clear();
    EXPECT_EQ(f.field.text(), QStringLiteral("a<b>bold</b>b"));
    // The caret was at 1 and the pasted text has 11 characters, tags included: 1 + 11 = 12.
    EXPECT_EQ(f.caret(), 12);
}

TEST(SpecialTextField, TopicPickedInsideAWord)
{
    // "ab|cd": the editors insert " #" + object + " ".
    Field f(QStringLiteral("abcd"), 2);
    const QString object = QStringLiteral(R"({"name":"tea","id":"5","type":"1"})");
    f.field.insertText(QStringLiteral(" #") + object + QStringLiteral(" "));
    EXPECT_EQ(f.field.text(), QStringLiteral("ab #") + object + QStringLiteral(" cd"));
    EXPECT_EQ(f.field.shownText(), QStringLiteral("ab #tea cd"));
    // Two characters before the caret, two for " #", 34 for the object and one for the closing
    // space give 39, just before "cd".
    EXPECT_EQ(f.caret(), 2 + 2 + object.size() + 1);
}

TEST(SpecialTextField, TextThatDoesNotDecodeIsEditedCharacterByCharacter)
{
    // An e-mail address opens a mention that does not decode: it stays ordinary characters.
    Field f(QStringLiteral("mail a@b.cn now"), 11);
    // The caret is at 11, behind "cn". Backspace takes the "n" and leaves it at 10, and Left moves
    // it one character to 9, not to the start of "@".
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.field.text(), QStringLiteral("mail a@b.c now"));
    f.key(Qt::Key_Left);
    EXPECT_EQ(f.caret(), 9);
}

TEST(SpecialTextField, InputMethodPreeditIsNoEditUntilCommitted)
{
    Field f(kTopic, kTopic.size());
    int edits = 0;
    QObject::connect(&f.field, &SpecialTextField::textEdited, [&] { ++edits; });
    // Composed text that is still open may be shown, but it must not reach text() or listeners, or
    // half-typed syllables would be stored.
    QInputMethodEvent preedit(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(&f.field, &preedit);
    EXPECT_EQ(f.field.text(), kTopic);
    EXPECT_EQ(edits, 0);
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你"));
    // Only the commit changes the raw text, and it counts as one edit.
    QCoreApplication::sendEvent(&f.field, &commit);
    EXPECT_EQ(f.field.text(), kTopic + QStringLiteral("你"));
    EXPECT_EQ(f.field.shownText(), QStringLiteral("#tea 你"));
    EXPECT_EQ(edits, 1);
}

TEST(SpecialTextField, CharacterLimitCountsWhatIsShown)
{
    Field f(kAnn, kAnn.size());
    f.field.setMaxLength(8); // "@Ann " is 5
    // Five of the eight characters are taken, so "abc" fits and "def" is refused. Counted in raw
    // characters, the mention alone would be over the limit.
    f.type(QStringLiteral("abcdef"));
    EXPECT_EQ(f.field.shownText(), QStringLiteral("@Ann abc"));
    EXPECT_EQ(f.field.text(), kAnn + QStringLiteral("abc"));
}

TEST(SpecialTextField, HeightFollowsTheLinesBetweenItsBounds)
{
    SpecialTextField field;
    field.resize(200, 40);
    field.setMinLines(1);
    field.setMaxLines(5);
    // An empty field shows its minimum of one line; this height is the base for the comparisons.
    const int one = field.height();
    field.setText(QStringLiteral("1\n2\n3"));
    const int three = field.height();
    field.setText(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8"));
    const int eight = field.height();
    EXPECT_GT(three, one);
    EXPECT_GT(eight, three);
    // Eight lines are capped at five, so the height equals that of exactly five lines, as checked
    // next.
    EXPECT_EQ(field.visibleLines(), 5);
    field.setText(QStringLiteral("1\n2\n3\n4\n5"));
    EXPECT_EQ(field.height(), eight);
    field.setLines(2, 3);
    // The text still has five lines, so the new upper bound of 3 applies without another text
    // change. Once emptied, the lower bound of 2 does.
    EXPECT_EQ(field.visibleLines(), 3);
    field.setText(QString());
    EXPECT_EQ(field.visibleLines(), 2);
}

TEST(SpecialTextField, ProgramChangesAreNoUserEdits)
{
    SpecialTextField field;
    int edits = 0;
    int changes = 0;
    QObject::connect(&field, &SpecialTextField::textEdited, [&] { ++edits; });
    // changed follows every change tested here, and textEdited only those that count as edits.
    // setText() raises the first alone, while insertText() raises both although code calls it.
    QObject::connect(&field, &SpecialTextField::changed, [&] { ++changes; });
    field.setText(kAnn);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(changes, 1);
    field.insertText(QStringLiteral("x"));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(changes, 2);
    // A value set with its caret inside a token: the caret goes to an edge, the insert lands outside it.
    field.setValue({QStringLiteral("a") + kAnn + QStringLiteral("b"), 3, 3});
    EXPECT_EQ(edits, 1);
    // The token starts at 1, and the caret asked for at 3 is two characters inside it, so it goes
    // back to 1. setValue() raises no textEdited either.
    EXPECT_EQ(field.value().selectionEnd, 1);
    field.insertText(QStringLiteral("-"));
    EXPECT_EQ(field.text(), QStringLiteral("a-") + kAnn + QStringLiteral("b"));
    EXPECT_EQ(edits, 2);
}

} // namespace special_text_field_test
