// The chat composer's text field: its height, its caret (or the lack of one), inserting at the caret, and
// the group composer's mentions kept in step with the mention controller through real key, mouse and
// input-method events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QMap>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QVBoxLayout>

#include <functional>
#include <memory>

#include "app/views/chat/composer/composer_text_edit.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/wait_until.h"

// Selections print as {base, extent} in failure messages.
static std::ostream &operator<<(std::ostream &os, const AitTextEditingController::Selection &s)
{
    // The pair prints raw, so a field without a caret shows as {-1, -1} in a failed comparison.
    return os << "{" << s.base << ", " << s.extent << "}";
}

namespace composer_text_edit_test {

namespace {

using Selection = AitTextEditingController::Selection;
// Alpha comes first and is fully opaque. The comparisons use rgba(), so a mention drawn in the
// right hue but half transparent would fail too.
constexpr QRgb kMentionColour = 0xFF0063FF;
const QString kEmoji = QStringLiteral("😀"); // two UTF-16 units

// The field exposes its paste entry for the clipboard-free paste test.
class PasteableField : public ComposerTextEdit {
public:
    using ComposerTextEdit::insertFromMimeData;
};

// A window holding the field at the top of a column, so the layout gives the field its size hint.
struct Host {
    QWidget window;
    // The window owns the field: adding it to the window's layout makes it a child of the window,
    // so nothing here deletes it.
    PasteableField *field = nullptr;
    // Stays null when the host is built without a controller; tests that run in both modes branch
    // on that.
    std::unique_ptr<AitTextEditingController> controller;

    explicit Host(bool withController, bool show = true)
    {
        auto *column = new QVBoxLayout(&window);
        column->setContentsMargins(0, 0, 0, 0);
        field = new PasteableField;
        column->addWidget(field);
        // The stretch takes the height left over in the 700 pixel window, so the field's own
        // height can be read as the result of its size hint.
        column->addStretch(1);
        window.resize(320, 700);
        if (withController) {
            controller = std::make_unique<AitTextEditingController>();
            // The field gets a plain pointer; ownership stays with the host's unique_ptr.
            field->setMentionController(controller.get());
        }
        if (show) {
            window.show();
            // EXPECT and not ASSERT, because gtest's ASSERT macros return from the function, which
            // a constructor does not allow.
            EXPECT_TRUE(test_wait::forExposed(&window));
        }
    }

    // A failed ASSERT in here leaves only this helper, and the calling test runs on. The window
    // has to be active first, since a widget in an inactive window does not report the focus.
    void focus()
    {
        QApplication::setActiveWindow(&window);
        field->setFocus();
        test_wait::drain();
        ASSERT_TRUE(field->hasFocus());
    }

    // The viewport point of the caret place at `offset`.
    QPoint pointAt(int offset) const
    {
        // A cursor of its own over the same document, so looking up a point does not move the
        // field's caret.
        QTextCursor cursor(field->document());
        cursor.setPosition(offset);
        return field->cursorRect(cursor).center();
    }

    // The click goes to the viewport, because pointAt() answers in viewport coordinates and a
    // scroll area takes its mouse events there.
    void click(int offset) { QTest::mouseClick(field->viewport(), Qt::LeftButton, {}, pointAt(offset)); }

    // The cursor Qt itself holds, with the anchor as base and the position as extent. It always
    // has a place in the text, whereas the field's selection() reports {-1, -1} when there is no
    // caret, so many tests check both.
    Selection cursor() const
    {
        const QTextCursor c = field->textCursor();
        return Selection{c.anchor(), c.position()};
    }

    // Each round is a full press and release: Key_Left twice takes the caret from 11 to 9.
    void key(Qt::Key key, int times = 1)
    {
        for (int i = 0; i < times; ++i)
            QTest::keyClick(field, key);
    }
};

// Every coloured range drawn in the field, in document offsets, with its colour.
struct Drawn {
    // The start is included and the end is not: the mention "@Anna " after "abc" is 3..9, its
    // trailing blank being part of it.
    int start;
    int end;
    QRgb colour;
    bool operator==(const Drawn &) const = default;
};

// Reads the formats laid over each block's layout, not the character formats stored in the
// document. A colour written into the document itself would not turn up here.
QList<Drawn> drawnColours(const QTextEdit &field)
{
    QList<Drawn> out;
    for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            // Overlay ranges that set no text colour are not of interest.
            if (!range.format.hasProperty(QTextFormat::ForegroundBrush))
                continue;
            // Layout ranges count from the start of their block. In "zabc@Anna xy\nq@所有人 " the
            // second block starts at 13, so a range starting at 1 with length 5 becomes 14..19.
            const int start = block.position() + range.start;
            out.append(Drawn{start, start + range.length, range.format.foreground().color().rgba()});
        }
    }
    // Ranges come out block by block from the top, and the expected lists have to be written in
    // that order.
    return out;
}

// The stream goes back to decimal at the end; otherwise the offsets of the next range in a list
// would print in hex.
std::ostream &operator<<(std::ostream &os, const Drawn &d)
{
    return os << d.start << ".." << d.end << " #" << std::hex << d.colour << std::dec;
}

QString lines(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("line %1").arg(i + 1);
    return out.join(QLatin1Char('\n'));
}

// "ab@Ann cd@Bob ef": mentions over 2..7 and 9..14, put in as the group screen does.
void twoMentions(AitTextEditingController &c)
{
    // The caret in each setValue() decides where the following insertSpan() lands. "@Ann " goes in
    // at 2 and fills 2..7, "cd" takes the text to 9, and "@Bob " then fills 9..14.
    c.setValue(QStringLiteral("ab"), Selection{2, 2});
    c.insertSpan(SpanEntity::create(QStringLiteral("@Ann "), QStringLiteral("u1")));
    c.setValue(QStringLiteral("ab@Ann cd"), Selection{9, 9});
    c.insertSpan(SpanEntity::create(QStringLiteral("@Bob "), QStringLiteral("u2")));
    // Text set again with more behind it keeps the mentions already there, so both are still in
    // place once "ef" is added.
    c.setValue(QStringLiteral("ab@Ann cd@Bob ef"), Selection{16, 16});
}

// "abc@Anna xy": eleven units with the mention over 3..9.
void annaMention(AitTextEditingController &c)
{
    // "@Anna " goes in at 3 and is six units long, hence 3..9; the two letters after it bring the
    // caret to 11.
    c.setValue(QStringLiteral("abc"), Selection{3, 3});
    c.insertSpan(SpanEntity::create(QStringLiteral("@Anna "), QStringLiteral("u1")));
    c.setValue(QStringLiteral("abc@Anna xy"), Selection{11, 11});
}

TEST(ComposerTextEdit, PlainTextAtSixteenPixelsWithoutFrameOrHint)
{
    ComposerTextEdit field;
    EXPECT_EQ(field.font().pixelSize(), ComposerTextEdit::kFontPixelSize);
    EXPECT_EQ(field.frameShape(), QFrame::NoFrame);
    EXPECT_FALSE(field.acceptRichText());
    EXPECT_TRUE(field.placeholderText().isEmpty());
    EXPECT_EQ(field.lineWrapMode(), QTextEdit::WidgetWidth);
    // With a fully transparent base colour, whatever lies behind the field shows through.
    EXPECT_EQ(field.palette().color(QPalette::Base).alpha(), 0);
}

TEST(ComposerTextEdit, GrowsFromOneToTenLinesThenScrolls)
{
    Host host(false);
    // Sets a text, lets the layout settle and returns the resulting height. Without the wait, the
    // height read would still be that of the previous text.
    auto heightFor = [&](const QString &text) {
        host.field->setComposerText(text);
        test_wait::drain();
        // The layout follows the hint.
        EXPECT_EQ(host.field->height(), host.field->sizeHint().height()) << text.count(QLatin1Char('\n'));
        return host.field->height();
    };
    // An empty field must be as high as one with a single line, or it would jump at the first
    // letter.
    const int one = heightFor(QStringLiteral("a"));
    EXPECT_EQ(heightFor(QString()), one);
    EXPECT_FALSE(host.field->verticalScrollBar()->isVisible());
    int previous = one;
    QMap<int, int> heights;
    for (int count = 2; count <= ComposerTextEdit::kMaxLines; ++count) {
        const int height = heightFor(lines(count));
        // Kept by line count, so that shrinking later can be checked against the height reached
        // while growing.
        heights[count] = height;
        EXPECT_GT(height, previous) << count << " lines";
        previous = height;
        EXPECT_FALSE(host.field->verticalScrollBar()->isVisible()) << count << " lines";
    }
    const int ten = previous;
    // One line more is about one line's height: the whole text shows, nothing is cut.
    const int lineHeight = (ten - one) / (ComposerTextEdit::kMaxLines - 1);
    // There are kMaxLines - 1 steps between the lowest and the highest field. The integer division
    // drops any fraction, so one pixel below the font's height is allowed.
    EXPECT_GE(lineHeight, QFontMetrics(host.field->font()).height() - 1);
    // The document's size includes its margins, so at the limit the field still has room for all
    // of it without scrolling.
    EXPECT_GE(ten, host.field->document()->size().height());

    // One count a little over the limit and one far over it: the height must stay put for both,
    // and the scroll bar takes over.
    for (int count : {11, 25}) {
        EXPECT_EQ(heightFor(lines(count)), ten) << count << " lines";
        EXPECT_TRUE(host.field->verticalScrollBar()->isVisible()) << count << " lines";
    }
    // Shrinks back, and the scroll bar goes.
    EXPECT_EQ(heightFor(lines(3)), heights[3]);
    EXPECT_FALSE(host.field->verticalScrollBar()->isVisible());
    // Going from a scrolled text back to one line must leave no height behind.
    EXPECT_EQ(heightFor(QStringLiteral("b")), one);
}

TEST(ComposerTextEdit, ALongLineWrapsAndGrowsTheField)
{
    Host host(false);
    host.field->setComposerText(QStringLiteral("short"));
    test_wait::drain();
    const int one = host.field->height();
    // No blanks: the line still wraps at the field's width instead of scrolling sideways.
    host.field->setComposerText(QString(120, QLatin1Char('w')));
    test_wait::drain();
    EXPECT_GT(host.field->height(), one);
    EXPECT_EQ(host.field->height(), host.field->sizeHint().height());
    EXPECT_FALSE(host.field->horizontalScrollBar()->isVisible());
    // A narrower window wraps into more lines.
    const int wide = host.field->height();
    // Only the width changes here, not the text, so the field has to work out its height anew on a
    // resize as well as on an edit.
    host.window.resize(160, 700);
    test_wait::drain();
    EXPECT_GT(host.field->height(), wide);
}

TEST(ComposerTextEdit, TypingGrowsTheFieldLineByLine)
{
    Host host(false);
    host.focus();
    const int one = host.field->height();
    host.key(Qt::Key_A);
    // Return leaves an empty second line, which must count for the height just as one with text
    // does.
    host.key(Qt::Key_Return);
    test_wait::drain();
    const int two = host.field->height();
    EXPECT_GT(two, one);
    // Removes the line break again, leaving just "a".
    host.key(Qt::Key_Backspace);
    test_wait::drain();
    EXPECT_EQ(host.field->height(), one);
}

TEST(ComposerTextEdit, NoCaretUntilFocusOrClickAndNoneAgainAfterAReEdit)
{
    // Not shown yet, so the field cannot have the focus and its state before the first focus can
    // be checked.
    Host host(false, false);
    EXPECT_FALSE(host.field->hasCaret());
    EXPECT_EQ(host.field->selection(), (Selection{-1, -1}));
    EXPECT_EQ(host.field->cursorWidth(), 0) << "no caret drawn";

    host.window.show();
    ASSERT_TRUE(test_wait::forExposed(&host.window));
    host.focus();
    EXPECT_TRUE(host.field->hasCaret());
    // The first focus of an empty field puts the caret at 0.
    EXPECT_EQ(host.field->selection(), (Selection{0, 0}));

    // The re-edit: the text replaced, no caret, even though the field keeps the focus.
    host.field->setComposerText(QStringLiteral("你好世界"));
    EXPECT_TRUE(host.field->hasFocus());
    EXPECT_FALSE(host.field->hasCaret());
    EXPECT_EQ(host.field->selection(), (Selection{-1, -1}));
    EXPECT_EQ(host.field->cursorWidth(), 0);

    // The field already has the focus, so no focus event comes with this click; the caret has to
    // come back from the click itself. Each of the four characters is one unit, so offset 2 is the
    // middle of the text.
    host.click(2);
    EXPECT_TRUE(host.field->hasCaret());
    EXPECT_EQ(host.field->selection(), (Selection{2, 2}));
    EXPECT_GT(host.field->cursorWidth(), 0);
}

TEST(ComposerTextEdit, AClickIntoAnUnfocusedFieldGivesTheCaretWhereItLands)
{
    Host host(false);
    host.field->setComposerText(QStringLiteral("abcdef"));
    // Only the window is made active. The field gets its focus from the click below, and the caret
    // must end up at the clicked 4 and not at either end of the text.
    QApplication::setActiveWindow(&host.window);
    ASSERT_FALSE(host.field->hasCaret());
    host.click(4);
    EXPECT_TRUE(host.field->hasCaret());
    EXPECT_EQ(host.field->selection(), (Selection{4, 4}));
}

TEST(ComposerTextEdit, TypingAfterAReEditWhileFocusedGoesToTheEnd)
{
    Host host(false);
    host.focus();
    host.field->setComposerText(QStringLiteral("abc"));
    ASSERT_FALSE(host.field->hasCaret());
    // The key arrives while the field has the focus but no caret. The letter goes behind "abc",
    // and the caret then stands at 4.
    host.key(Qt::Key_X);
    EXPECT_EQ(host.field->text(), QStringLiteral("abcx"));
    EXPECT_TRUE(host.field->hasCaret());
    EXPECT_EQ(host.field->selection(), (Selection{4, 4}));
}

struct InsertCase {
    const char *name;
    QString text;
    Selection caret; // {-1, -1}: the field has no caret
    QString expected;
    // Counted in UTF-16 units, so the inserted emoji moves it by two.
    int caretAfter;
};

// The bool says whether a mention controller is bound: the same table must hold with and without
// one.
class ComposerInsertAtCursor : public ::testing::TestWithParam<std::tuple<InsertCase, bool>> {};

TEST_P(ComposerInsertAtCursor, LandsAtTheCaretAndPutsTheCaretAfterIt)
{
    const auto &[c, withController] = GetParam();
    Host host(withController, false);
    host.field->setComposerText(c.text);
    // A newly set text has no caret, so a case without one simply makes no selection.
    if (c.caret.isValid())
        host.field->setSelection(c.caret.base, c.caret.extent);
    ASSERT_EQ(host.field->hasCaret(), c.caret.isValid());
    // The spies start after the setup, so they count the insertion alone.
    QSignalSpy edited(host.field, &ComposerTextEdit::edited);
    QSignalSpy changed(host.field, &ComposerTextEdit::composerTextChanged);

    host.field->insertTextAtCursor(kEmoji);

    EXPECT_EQ(host.field->text(), c.expected);
    // The insertion leaves a caret even where there was none before.
    EXPECT_TRUE(host.field->hasCaret());
    EXPECT_EQ(host.field->selection(), (Selection{c.caretAfter, c.caretAfter}));
    EXPECT_EQ(host.cursor(), (Selection{c.caretAfter, c.caretAfter}));
    // With a controller bound, both sides take on the new text, yet the change may be reported
    // only once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(edited.count(), 0) << "an insertion by the program is no edit of the user";
    if (withController) {
        EXPECT_EQ(host.controller->text(), c.expected);
        EXPECT_EQ(host.controller->selection(), (Selection{c.caretAfter, c.caretAfter}));
    }
}

// Seven cases, each run in both modes, make fourteen tests. A selection is replaced whichever way
// it was made: with {1, 3} or {3, 1} in "abcd", "bc" goes, the emoji lands at 1 and the caret ends
// at 1 + 2 = 3. Without a caret the text goes to the end: 4 + 2 = 6.
INSTANTIATE_TEST_SUITE_P(
    Table, ComposerInsertAtCursor,
    ::testing::Combine(
        ::testing::Values(
            InsertCase{"CaretBetweenSecondAndThird", QStringLiteral("abcd"), {2, 2}, "ab" + kEmoji + "cd", 4},
            InsertCase{"SecondAndThirdSelected", QStringLiteral("abcd"), {1, 3}, "a" + kEmoji + "d", 3},
            InsertCase{"SelectedBackwards", QStringLiteral("abcd"), {3, 1}, "a" + kEmoji + "d", 3},
            InsertCase{"CaretAtTheStart", QStringLiteral("abcd"), {0, 0}, kEmoji + "abcd", 2},
            InsertCase{"AfterAnEmoji", kEmoji + "x", {2, 2}, kEmoji + kEmoji + "x", 4},
            InsertCase{"EmptyWithoutCaret", QString(), {-1, -1}, kEmoji, 2},
            InsertCase{"TextWithoutCaretGoesToTheEnd", QStringLiteral("abcd"), {-1, -1}, "abcd" + kEmoji, 6}),
        ::testing::Bool()),
    [](const auto &info) {
        // Combine yields each case twice and gtest wants unique names, so the mode is part of the
        // name.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_Group" : "_OneToOne");
    });

// The parameter is true for the group composer with a mention controller and false for the
// one-to-one composer without.
class ComposerTextEditModes : public ::testing::TestWithParam<bool> {};

TEST_P(ComposerTextEditModes, ProgramChangesAreNoEditsButAreChanges)
{
    Host host(GetParam(), false);
    QSignalSpy edited(host.field, &ComposerTextEdit::edited);
    QSignalSpy changed(host.field, &ComposerTextEdit::composerTextChanged);

    host.field->setComposerText(QStringLiteral("hello"));
    EXPECT_EQ(changed.count(), 1);
    host.field->setComposerText(QStringLiteral("hello"));
    EXPECT_EQ(changed.count(), 1) << "the same text again changes nothing";
    host.field->setSelection(1, 4);
    EXPECT_EQ(changed.count(), 1) << "a selection is no change of the text";
    // Replaces the selected "ell" of "hello", which leaves "hio". Removing and inserting together
    // count as one change.
    host.field->insertTextAtCursor(QStringLiteral("i"));
    EXPECT_EQ(host.field->text(), QStringLiteral("hio"));
    EXPECT_EQ(changed.count(), 2);
    // Clearing puts the caret at 0, unlike setComposerText(), which leaves the field without one.
    host.field->clearComposer();
    EXPECT_EQ(host.field->text(), QString());
    EXPECT_EQ(host.field->selection(), (Selection{0, 0}));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(edited.count(), 0);
    if (host.controller) {
        EXPECT_EQ(host.controller->text(), QString());
        EXPECT_EQ(host.controller->selection(), (Selection{0, 0}));
    }
}

TEST_P(ComposerTextEditModes, UserEditsAreEditsWithTheirText)
{
    Host host(GetParam());
    host.focus();
    QSignalSpy edited(host.field, &ComposerTextEdit::edited);
    QSignalSpy changed(host.field, &ComposerTextEdit::composerTextChanged);
    QTest::keyClicks(host.field, QStringLiteral("ab"));
    host.key(Qt::Key_Backspace);
    // An ASSERT, because the lines below read entries 0 to 2 and must not run when fewer were
    // recorded.
    ASSERT_EQ(edited.count(), 3);
    EXPECT_EQ(edited.at(0).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(edited.at(1).at(0).toString(), QStringLiteral("ab"));
    EXPECT_EQ(edited.at(2).at(0).toString(), QStringLiteral("a"));
    EXPECT_EQ(changed.count(), 3);
    // Moving the caret is no edit.
    host.key(Qt::Key_Left);
    EXPECT_EQ(edited.count(), 3);
    EXPECT_EQ(changed.count(), 3);
    if (host.controller) {
        EXPECT_EQ(host.controller->text(), QStringLiteral("a"));
        // The controller's selection follows the caret from 1 to 0, although neither signal of the
        // field fired for the move.
        EXPECT_EQ(host.controller->selection(), (Selection{0, 0}));
    }
}

TEST_P(ComposerTextEditModes, APreEditIsNoChangeItsCommitIs)
{
    Host host(GetParam());
    host.focus();
    QTest::keyClicks(host.field, QStringLiteral("a"));
    QSignalSpy edited(host.field, &ComposerTextEdit::edited);
    QSignalSpy changed(host.field, &ComposerTextEdit::composerTextChanged);
    // Held by pointer because there is a controller to spy on only in group mode.
    std::unique_ptr<QSignalSpy> model;
    if (host.controller)
        model = std::make_unique<QSignalSpy>(host.controller.get(), &AitTextEditingController::changed);

    // Each event replaces the pre-edit before it. Qt shows such text in the layout only and keeps
    // it out of the document until it is committed.
    for (const QString &preedit : {QStringLiteral("n"), QStringLiteral("ni"), QStringLiteral("nih")}) {
        QInputMethodEvent composing(preedit, {});
        QCoreApplication::sendEvent(host.field, &composing);
    }
    test_wait::drain();
    EXPECT_EQ(host.field->text(), QStringLiteral("a"));
    EXPECT_EQ(edited.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    if (model) {
        EXPECT_EQ(model->count(), 0);
        EXPECT_EQ(host.controller->text(), QStringLiteral("a"));
    }

    // A commit string with no pre-edit ends the composing and inserts the text in one go: two
    // characters, one edit, and the caret at 1 + 2 = 3.
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("你好"));
    QCoreApplication::sendEvent(host.field, &commit);
    EXPECT_EQ(host.field->text(), QStringLiteral("a你好"));
    ASSERT_EQ(edited.count(), 1);
    EXPECT_EQ(edited.at(0).at(0).toString(), QStringLiteral("a你好"));
    EXPECT_EQ(changed.count(), 1);
    if (model) {
        EXPECT_EQ(host.controller->text(), QStringLiteral("a你好"));
        EXPECT_EQ(host.controller->selection(), (Selection{3, 3}));
    }
}

TEST_P(ComposerTextEditModes, PastingRichTextInsertsItsPlainText)
{
    Host host(GetParam());
    host.focus();
    QTest::keyClicks(host.field, QStringLiteral("x"));
    QSignalSpy edited(host.field, &ComposerTextEdit::edited);

    // Offers both forms, as a browser would; the field must take the plain one and drop the bold
    // and the link.
    QMimeData html;
    html.setHtml(QStringLiteral("<b>bold</b> <a href=\"https://e.invalid\">link</a>"));
    html.setText(QStringLiteral("bold link"));
    host.field->insertFromMimeData(&html);
    QMimeData markdown;
    markdown.setData(QStringLiteral("text/markdown"), QByteArrayLiteral("**md**"));
    markdown.setText(QStringLiteral("**md**"));
    host.field->insertFromMimeData(&markdown);
    // Holds an image and no text, so it must insert nothing and count as no edit.
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_ARGB32));
    host.field->insertFromMimeData(&picture);

    EXPECT_EQ(host.field->text(), QStringLiteral("xbold link**md**"));
    // QTextCursor::charFormat() describes the character before the position, so the loop runs from
    // 1 up to and including the size to see every character.
    for (int at = 1; at <= host.field->text().size(); ++at) {
        QTextCursor cursor(host.field->document());
        cursor.setPosition(at);
        EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Normal) << at;
        EXPECT_FALSE(cursor.charFormat().isAnchor()) << at;
    }
    // One edit for each of the two pastes that brought text.
    EXPECT_EQ(edited.count(), 2);
    if (host.controller) {
        EXPECT_EQ(host.controller->text(), QStringLiteral("xbold link**md**"));
    }
}

INSTANTIATE_TEST_SUITE_P(Both, ComposerTextEditModes, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Group" : "OneToOne"; });

TEST(ComposerTextEditMentions, BackspaceOnAMentionDeletesItWholeInTheFieldToo)
{
    Host host(true);
    host.focus();
    QSignalSpy edited(host.field, &ComposerTextEdit::edited);
    QTest::keyClicks(host.field, QStringLiteral("abc"));
    // The controller must have followed the typing, since insertSpan() puts the mention at its
    // caret, here 3.
    ASSERT_EQ(host.controller->text(), QStringLiteral("abc"));
    ASSERT_EQ(host.controller->selection(), (Selection{3, 3}));
    // The picker's answer, as the group screen puts it in.
    host.controller->insertSpan(SpanEntity::create(QStringLiteral("@Anna "), QStringLiteral("u1")));
    EXPECT_EQ(host.field->text(), QStringLiteral("abc@Anna "));
    EXPECT_EQ(host.cursor(), (Selection{9, 9}));
    EXPECT_EQ(edited.count(), 3) << "the inserted mention is no edit of the user";
    QTest::keyClicks(host.field, QStringLiteral("xy"));
    ASSERT_EQ(host.field->text(), QStringLiteral("abc@Anna xy"));
    ASSERT_EQ(host.controller->spans().size(), 1);
    EXPECT_EQ(host.controller->spans().at(0).start, 3);
    EXPECT_EQ(host.controller->spans().at(0).end, 9);

    // From 11 back to 9, the end edge of the mention.
    host.key(Qt::Key_Left, 2);
    ASSERT_EQ(host.controller->selection(), (Selection{9, 9}));
    // The key by itself would take only the blank and leave "abc@Annaxy". The controller gives up
    // the whole of 3..9, and the field has to follow it to "abcxy" with the caret at 3.
    host.key(Qt::Key_Backspace);

    EXPECT_EQ(host.field->text(), QStringLiteral("abcxy"));
    EXPECT_EQ(host.cursor(), (Selection{3, 3}));
    EXPECT_EQ(host.field->selection(), (Selection{3, 3}));
    EXPECT_EQ(host.controller->text(), QStringLiteral("abcxy"));
    EXPECT_EQ(host.controller->selection(), (Selection{3, 3}));
    EXPECT_TRUE(host.controller->spans().isEmpty());
    EXPECT_TRUE(drawnColours(*host.field).isEmpty());
    // The signal must not carry the halfway text "abc@Annaxy".
    EXPECT_EQ(edited.last().at(0).toString(), QStringLiteral("abcxy")) << "the text after the controller";

    // Undo brings the text back (the rest of the mention, then the deleted blank) and the controller
    // follows the field; the mention itself is gone for good.
    QTest::keyClick(host.field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(host.field->text(), QStringLiteral("abc@Annaxy"));
    EXPECT_EQ(host.controller->text(), host.field->text());
    QTest::keyClick(host.field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(host.field->text(), QStringLiteral("abc@Anna xy"));
    EXPECT_EQ(host.controller->text(), host.field->text());
    EXPECT_EQ(host.controller->selection(), host.cursor());
    // The letters are back, but as ordinary text.
    EXPECT_TRUE(host.controller->spans().isEmpty());

    // Typing goes on at the caret.
    host.key(Qt::Key_End);
    QTest::keyClicks(host.field, QStringLiteral("Z"));
    EXPECT_EQ(host.field->text(), QStringLiteral("abc@Anna xyZ"));
    EXPECT_EQ(host.controller->text(), host.field->text());
}

TEST(ComposerTextEditMentions, MentionsAreDrawnInTheirColourWhereverTheyMove)
{
    Host host(true);
    host.focus();
    // Filled through the controller and not by typing, so the field has to take over text, caret
    // and colour from it.
    annaMention(*host.controller);
    EXPECT_EQ(host.field->text(), QStringLiteral("abc@Anna xy"));
    EXPECT_EQ(drawnColours(*host.field), (QList<Drawn>{{3, 9, kMentionColour}}));

    // A character typed in front moves the mention, and its colour with it.
    host.key(Qt::Key_Home);
    // Typed at 0, it shifts the mention from 3..9 to 4..10.
    QTest::keyClicks(host.field, QStringLiteral("z"));
    ASSERT_EQ(host.field->text(), QStringLiteral("zabc@Anna xy"));
    EXPECT_EQ(drawnColours(*host.field), (QList<Drawn>{{4, 10, kMentionColour}}));

    // On a later line: the block's own offsets map back to the text.
    host.key(Qt::Key_End);
    host.key(Qt::Key_Return);
    QTest::keyClicks(host.field, QStringLiteral("q"));
    host.controller->insertSpan(SpanEntity::create(QStringLiteral("@所有人 "), SpanEntity::kEveryone));
    ASSERT_EQ(host.field->text(), QStringLiteral("zabc@Anna xy\nq@所有人 "));
    // Makes sure the newline really began a second block; otherwise the mapping of block offsets
    // would go untested below.
    EXPECT_EQ(host.field->document()->blockCount(), 2);
    EXPECT_EQ(drawnColours(*host.field), (QList<Drawn>{{4, 10, kMentionColour}, {14, 19, kMentionColour}}));
    // Colouring is no edit: nothing to undo but the typing.
    EXPECT_EQ(host.field->text(), host.controller->text());
}

struct ClickCase {
    const char *name;
    // The offset clicked, followed by the one where the caret must end up.
    int at;
    int caret;
};

class ComposerClickInMention : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ComposerClickInMention, TheCaretGoesToTheNearerEdge)
{
    const ClickCase &c = GetParam();
    Host host(true);
    annaMention(*host.controller);
    QApplication::setActiveWindow(&host.window);
    host.click(c.at);
    EXPECT_EQ(host.field->selection(), (Selection{c.caret, c.caret}));
    EXPECT_EQ(host.cursor(), (Selection{c.caret, c.caret}));
    EXPECT_EQ(host.controller->selection(), (Selection{c.caret, c.caret}));
    EXPECT_EQ(host.field->text(), QStringLiteral("abc@Anna xy"));
}

// The mention covers 3..9. Offset 5 is two from the start and four from the end, so the caret goes
// to 3; 7 goes to 9 the same way. Offset 6 is three from both, and such a tie goes to the end. The
// edges themselves and places outside stay as clicked.
INSTANTIATE_TEST_SUITE_P(Table, ComposerClickInMention,
                         ::testing::Values(ClickCase{"NearTheStart", 5, 3}, ClickCase{"TheMiddle", 6, 9},
                                           ClickCase{"NearTheEnd", 7, 9}, ClickCase{"OnTheStartEdge", 3, 3},
                                           ClickCase{"OnTheEndEdge", 9, 9}, ClickCase{"Outside", 10, 10}),
                         [](const auto &info) { return std::string(info.param.name); });

struct SelectCase {
    const char *name;
    // The selection requested, followed by the one that field, Qt cursor and controller must all
    // agree on.
    Selection asked;
    Selection widened;
};

class ComposerSelectionInMentions : public ::testing::TestWithParam<SelectCase> {};

TEST_P(ComposerSelectionInMentions, WidensOverTheMentionsInTheField)
{
    const SelectCase &c = GetParam();
    Host host(true, false);
    twoMentions(*host.controller);
    host.field->setSelection(c.asked.base, c.asked.extent);
    EXPECT_EQ(host.controller->selection(), c.widened);
    EXPECT_EQ(host.cursor(), c.widened);
    EXPECT_EQ(host.field->selection(), c.widened);
}

// With mentions over 2..7 and 9..14, an end inside one moves outwards to its edge: 4 goes down to
// 2 and 11 up to 14. In {7, 9} both ends only touch a mention, so nothing widens.
INSTANTIATE_TEST_SUITE_P(Table, ComposerSelectionInMentions,
                         ::testing::Values(SelectCase{"IntoBothMentions", {4, 11}, {2, 14}},
                                           SelectCase{"EndInTheSecond", {8, 11}, {8, 14}},
                                           SelectCase{"StartInTheFirst", {4, 8}, {2, 8}},
                                           SelectCase{"OverNoMention", {7, 9}, {7, 9}}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ComposerTextEditMentions, DraggingIntoAMentionWidensTheSelection)
{
    Host host(true);
    twoMentions(*host.controller);
    QApplication::setActiveWindow(&host.window);
    // Press between "c" and "d", drag to 11 inside "@Bob " and let go there. The start lies
    // outside any mention and stays at 8, while the end moves out to 14.
    QTest::mousePress(host.field->viewport(), Qt::LeftButton, {}, host.pointAt(8));
    QTest::mouseMove(host.field->viewport(), host.pointAt(11));
    QTest::mouseRelease(host.field->viewport(), Qt::LeftButton, {}, host.pointAt(11));
    EXPECT_EQ(host.controller->selection(), (Selection{8, 14}));
    EXPECT_EQ(host.cursor(), (Selection{8, 14}));
    // Typing over the widened selection deletes the whole mention with it.
    QTest::keyClicks(host.field, QStringLiteral("!"));
    // The "!" replaces 8..14, that is "d@Bob ". The first mention ends at 7, before the change,
    // and keeps its place and colour.
    EXPECT_EQ(host.field->text(), QStringLiteral("ab@Ann c!ef"));
    EXPECT_EQ(host.controller->text(), host.field->text());
    ASSERT_EQ(host.controller->spans().size(), 1);
    EXPECT_EQ(drawnColours(*host.field), (QList<Drawn>{{2, 7, kMentionColour}}));
}

TEST(ComposerTextEditMentions, AReEditReplacesTheTextWithoutTheOldMentions)
{
    Host host(true, false);
    annaMention(*host.controller);
    // Without this check, the empty list further down would prove nothing.
    ASSERT_FALSE(drawnColours(*host.field).isEmpty());
    host.field->setComposerText(QStringLiteral("hello world"));
    EXPECT_EQ(host.field->text(), QStringLiteral("hello world"));
    EXPECT_EQ(host.controller->text(), QStringLiteral("hello world"));
    EXPECT_TRUE(host.controller->spans().isEmpty());
    EXPECT_TRUE(drawnColours(*host.field).isEmpty());
    EXPECT_FALSE(host.field->hasCaret());
    // The controller loses its selection together with the field's caret.
    EXPECT_FALSE(host.controller->selection().isValid());
}

TEST(ComposerTextEditMentions, ClearingEmptiesTextMentionsAndColours)
{
    Host host(true, false);
    twoMentions(*host.controller);
    host.field->clearComposer();
    EXPECT_EQ(host.field->text(), QString());
    EXPECT_TRUE(host.controller->spans().isEmpty());
    EXPECT_TRUE(drawnColours(*host.field).isEmpty());
    // The caret is at 0 here, where a re-edit would have left none.
    EXPECT_EQ(host.field->selection(), (Selection{0, 0}));
    EXPECT_EQ(host.controller->selection(), (Selection{0, 0}));
}

TEST(ComposerTextEditMentions, BindingShowsWhatTheControllerHolds)
{
    ComposerTextEdit field;
    AitTextEditingController controller;
    // Filled before the field knows it, so whatever the field shows later can only come from the
    // binding.
    twoMentions(controller);
    QSignalSpy changed(&field, &ComposerTextEdit::composerTextChanged);
    field.setMentionController(&controller);
    EXPECT_EQ(field.mentionController(), &controller);
    EXPECT_EQ(field.text(), QStringLiteral("ab@Ann cd@Bob ef"));
    // The caret comes over too: 16 is where the last setValue() left it.
    EXPECT_EQ(field.selection(), (Selection{16, 16}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(drawnColours(field), (QList<Drawn>{{2, 7, kMentionColour}, {9, 14, kMentionColour}}));
    // Unbound, the field is plain again.
    field.setMentionController(nullptr);
    EXPECT_TRUE(drawnColours(field).isEmpty());
    // After the unbinding an insertion stays in the field, and the controller keeps the text it
    // had.
    field.insertTextAtCursor(QStringLiteral("!"));
    EXPECT_EQ(controller.text(), QStringLiteral("ab@Ann cd@Bob ef"));
}

} // namespace

} // namespace composer_text_edit_test
