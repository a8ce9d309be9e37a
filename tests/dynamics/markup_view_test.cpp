/*
 * Drives a text view that draws tokens embedded in plain text, an editor's copy and cut, and a
 * folding text field, with simulated mouse and key events against a local test service. The main
 * fixture puts the view on a page inside a navigator, so a tap can be judged by what it leaves
 * behind: a deeper page stack, one more login prompt, or neither. The editor cases need no window
 * and go through a small fake that records edits. A second fixture builds on the first and mounts
 * the folding field at a fixed width, with texts grown word by word to an exact line count.
 * Sign-in state, font offset and clipboard are shared by the whole process, so the tests set them
 * before relying on them.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

#include "app/dynamics/utils/markup_tokens.h"
#include "app/dynamics/views/dynamic_topic_detail_view.h"
#include "app/dynamics/widgets/custom_text_selection_controls.h"
#include "app/dynamics/widgets/expandable_more_text_field.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/dynamics/widgets/text_selection_delegate.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/styles/font_size_provider.h"
#include "app/views/contact/friend_info.h"
#include "tests/contact/contact_test_support.h"
#include "l10n/s.h"

namespace markup_view_test {

namespace {

// The trailing space belongs to the token: these 30 raw characters are shown as the 5 characters
// "@Ann ". Offsets into raw and shown text therefore differ after a mention.
const QString kAnn = QStringLiteral(R"(@{"name":"Ann","userId":"12"} )");
// The second token form, framed by U+27EC and U+27ED and with the keys in the other order. It is
// copied as the bare name "Bo", without an @ or a trailing space.
const QString kBo = QStringLiteral(u"\u27EC{\"userId\":\"7\",\"name\":\"Bo\"}\u27ED");
// Looked up in the request log to prove that a tap which must not open a profile did not ask for
// one either.
const QString kProfilePath = QStringLiteral("io-im/api/friends/getFriendsInfo");

// An editor stand-in: holds a value and counts the user edits it is handed.
class FakeField : public TextSelectionDelegate {
public:
    explicit FakeField(TextEditingValue value) : m_value(std::move(value)) {}
    TextEditingValue textEditingValue() const override { return m_value; }
    void userUpdateTextEditingValue(const TextEditingValue &value) override
    {
        m_value = value;
        ++edits;
    }
    TextEditingValue m_value;
    int edits = 0;
};

} // namespace

// Shows one view on a page in a 400 by 700 window. The page is pushed on the navigator under test,
// so anything a tap opens lands on top of it and raises the depth.
class MarkupView : public ContactTest {
protected:
    void SetUp() override
    {
        ContactTest::SetUp();
        // The builder replaces the login dialog with a label and counts its calls, so a prompt can
        // be checked without a real sign-in form.
        LoginRouter::setDialogBuilder([this] {
            ++loginPrompts;
            return new QLabel(QStringLiteral("请先登录"));
        });
        person(QStringLiteral("12"), QStringLiteral("Ann"));
        person(QStringLiteral("7"), QStringLiteral("Bo"));
        Navigator::setTransitionDurationMs(0);
        window.resize(400, 700);
        // The window owns the navigator and is itself a member of the fixture, so the raw pointers
        // stay valid for the length of a test.
        nav = new Navigator(&window);
        nav->setGeometry(window.rect());
        auto *page = new QWidget();
        view = new SpecialTextView(page);
        view->setGeometry(10, 10, 380, 300);
        nav->pushPage(page, Navigator::Transition::none);
        window.show();
        // Mouse events and painting need a window that is on screen, so no test body starts before
        // the window is exposed.
        ASSERT_TRUE(test_wait::forExposed(&window));
    }

    void TearDown() override
    {
        // The builder captures this fixture, so it has to go before the fixture is destroyed.
        // Otherwise a later login prompt would call into a dead object.
        LoginRouter::setDialogBuilder(nullptr);
        ContactTest::TearDown();
    }

    void signInWithPhone(bool phone)
    {
        signInAs(QStringLiteral("u1"));
        // The phone is patched into the record of the user just signed in, so the order matters.
        // With false the user stays signed in but has no phone, which the cases below expect to
        // lead to the login dialog for a mention.
        if (phone)
            UserInfoVm::instance().patchCurrentUser(
                [](AuthedInfo &r) { r.phone = QStringLiteral("13800000000"); });
    }

    // The middle of the first rectangle of the tappable span of `kind`.
    QPoint pointOf(SpecialTextSpan::Kind kind) const
    {
        // Reads the layout of the text set last, so call it after setText. The hit areas are used
        // directly as view coordinates.
        const SpecialTextLayout &laid = view->currentLayout();
        for (const SpecialTextLayout::HitArea &area : laid.hitAreas()) {
            if (laid.spans().at(area.span).kind == kind)
                return area.rects.first().center().toPoint();
        }
        // A fatal assertion cannot be used in a function that returns a value, so this records the
        // failure and returns the point (0, 0).
        ADD_FAILURE() << "no tappable span of that kind";
        return {};
    }

    QWidget window;
    Navigator *nav = nullptr;
    SpecialTextView *view = nullptr;
    // Grows over a whole test. Compare it with a value taken before the tap, not with a fixed
    // number.
    int loginPrompts = 0;
};

TEST_F(MarkupView, TapsOpenProfilesTopicsOrTheLoginDialog)
{
    using Kind = SpecialTextSpan::Kind;
    enum class Outcome { profile, topic, login, nothing };
    struct Case {
        const char *name;
        QString text;
        Kind kind;
        std::optional<bool> phone; // none: nobody signed in; false: a record without a phone
        Outcome outcome;
        QString id;   // the user or the topic
        QString type; // the topic's type
    };
    // The sign-in check comes before the token is judged: a stray @ that names no user still
    // prompts when signed out, and does nothing when signed in. A topic without a type opens as
    // type "1", while one whose id is a number instead of a string opens nothing. The reply marker
    // opens the profile for the same phoneless record that makes a mention prompt.
    const std::vector<Case> cases = {
        {"mention, signed in",
         QStringLiteral("hi ") + kAnn + QStringLiteral("there"),
         Kind::mention,
         true,
         Outcome::profile,
         QStringLiteral("12"),
         {}},
        {"mention, nobody signed in", kAnn, Kind::mention, std::nullopt, Outcome::login, {}, {}},
        {"mention, a record without a phone", kAnn, Kind::mention, false, Outcome::login, {}, {}},
        {"topic, signed out",
         QStringLiteral(R"(#{"name":"Cats","id":"5","type":"2"} )"),
         Kind::topic,
         std::nullopt,
         Outcome::login,
         {},
         {}},
        {"stray @, signed out",
         QStringLiteral("mail a@b.com now"),
         Kind::mention,
         std::nullopt,
         Outcome::login,
         {},
         {}},
        {"stray @, signed in",
         QStringLiteral("mail a@b.com now"),
         Kind::mention,
         true,
         Outcome::nothing,
         {},
         {}},
        {"topic with a type", QStringLiteral(R"(#{"name":"Cats","id":"5","type":"2"} )"), Kind::topic, true,
         Outcome::topic, QStringLiteral("5"), QStringLiteral("2")},
        {"topic without a type", QStringLiteral(R"(#{"name":"Cats","id":"5"} )"), Kind::topic, true,
         Outcome::topic, QStringLiteral("5"), QStringLiteral("1")},
        {"topic with a numeric id",
         QStringLiteral(R"(#{"name":"Cats","id":5,"type":"2"} )"),
         Kind::topic,
         true,
         Outcome::nothing,
         {},
         {}},
        {"topic with # in its name", QStringLiteral(R"(#{"name":"C#","id":"8","type":"2"} )"), Kind::topic,
         true, Outcome::topic, QStringLiteral("8"), QStringLiteral("2")},
        {"reply marker needs no sign-in",
         QStringLiteral("回复 ") + kBo + QStringLiteral(": ok"),
         Kind::reply,
         false,
         Outcome::profile,
         QStringLiteral("7"),
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts signed out, so an empty `phone` really means nobody is signed in and no
        // record leaks from the case before.
        UserInfoVm::instance().logout();
        if (c.phone)
            signInWithPhone(*c.phone);
        // Cleared after the sign-in, so the log checked below starts just before the text is set
        // and tapped.
        dev().clearRequests();
        view->setText(c.text);
        const int depth = nav->depth();
        const int prompts = loginPrompts;
        QTest::mouseClick(view, Qt::LeftButton, {}, pointOf(c.kind));
        switch (c.outcome) {
        case Outcome::profile: {
            // The page may arrive only after a request has been answered, so the depth is polled
            // instead of read right after the click.
            ASSERT_TRUE(test_wait::until([&] { return nav->depth() == depth + 1; }));
            auto *info = qobject_cast<FriendInfo *>(nav->topPage());
            ASSERT_NE(info, nullptr);
            ASSERT_TRUE(info->userInfo().has_value());
            EXPECT_EQ(info->userInfo()->value<FriendRecord>()->uid(), c.id);
            EXPECT_EQ(loginPrompts, prompts);
            // Uncovers the text view again, so the next case can tap it and starts from the same
            // depth.
            nav->pop();
            break;
        }
        case Outcome::topic: {
            ASSERT_TRUE(test_wait::until([&] { return nav->depth() == depth + 1; }));
            auto *topic = qobject_cast<DynamicTopicDetailView *>(nav->topPage());
            ASSERT_NE(topic, nullptr);
            EXPECT_EQ(topic->id(), c.id);
            EXPECT_EQ(topic->type(), c.type);
            nav->pop();
            break;
        }
        case Outcome::login:
            ASSERT_TRUE(test_wait::until([&] { return loginPrompts == prompts + 1; }));
            EXPECT_TRUE(dev().requestsFor(kProfilePath).isEmpty());
            // Whatever the prompt put on the navigator is removed, however many pages that is, so
            // the next click reaches the view.
            while (nav->depth() > depth)
                nav->pop();
            break;
        case Outcome::nothing:
            // Pending work has to run first. Without this the checks would pass simply because a
            // late page or prompt had not come yet.
            test_wait::drain();
            EXPECT_EQ(nav->depth(), depth);
            EXPECT_EQ(loginPrompts, prompts);
            EXPECT_TRUE(dev().requestsFor(kProfilePath).isEmpty());
            break;
        }
    }
}

TEST_F(MarkupView, TapsOutsideTokensReachTheOwnerOnly)
{
    signInWithPhone(true);
    view->setText(QStringLiteral("plain words ") + kAnn);
    int taps = 0;
    QObject::connect(view, &SpecialTextView::tapped, [&] { ++taps; });
    // This point lies at the start of "plain words ", well before the mention.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(3, 5));
    EXPECT_EQ(taps, 1);
    const int depth = nav->depth();
    QTest::mouseClick(view, Qt::LeftButton, {}, pointOf(SpecialTextSpan::Kind::mention));
    EXPECT_EQ(taps, 1) << "a token's tap is the token's";
    ASSERT_TRUE(test_wait::until([&] { return nav->depth() == depth + 1; }));
}

TEST_F(MarkupView, TheTextFollowsTheFontOffsetAndItsStyle)
{
    // Splits into four spans: "hi ", the mention, "x " and the reply marker. The checks at the end
    // rely on the mention being span 1 and the marker span 3.
    view->setText(QStringLiteral("hi ") + kAnn + QStringLiteral("x ") + kBo);
    const int before = view->heightForWidth(view->width());
    FontSizeProvider::instance().setFontSize(6);
    EXPECT_GT(view->heightForWidth(view->width()), before);
    // The offset lives in a process-wide provider. Setting it back to 0 both proves that the
    // height returns and keeps the offset out of the later checks.
    FontSizeProvider::instance().setFontSize(0);
    EXPECT_EQ(view->heightForWidth(view->width()), before);

    EXPECT_EQ(view->textStyle(), SpecialTextView::defaultStyle());
    const SpecialTextStyle own{QColor(Qt::red), 12};
    view->setTextStyle(own);
    EXPECT_EQ(view->textStyle(), own);
    EXPECT_LT(view->heightForWidth(view->width()), before);
    const QList<SpecialTextSpan> &spans = view->currentLayout().spans();
    // Fatal, because the lines below index up to span 3.
    ASSERT_EQ(spans.size(), 4);
    EXPECT_EQ(spans[0].color, QColor(Qt::red));
    EXPECT_EQ(spans[1].color, QColor::fromRgba(markup_token::kLinkColor)) << "tokens keep their colour";
    EXPECT_EQ(spans[3].size, markup_token::kReplySize);
}

TEST_F(MarkupView, UserTextShowsAsTypedAndLoadsNothing)
{
    const QString picture = dev().baseUrl() + QStringLiteral("/pic.png");
    const QString body = QStringLiteral("<b>bold</b> <img src=\"") + picture +
                         QStringLiteral("\"> &lt; &amp; <a href=\"") + picture + QStringLiteral("\">x</a> ") +
                         kAnn;
    // The log is emptied before the text is set, so a fetch started by setText, by the selection
    // or by painting would be seen.
    dev().clearRequests();
    view->setText(body);
    view->setSelectionEnabled(true);
    const SpecialTextLayout &laid = view->currentLayout();
    // Tags and entities must come out character for character; the mention is the one part that
    // differs from the raw text.
    EXPECT_EQ(laid.shownText(), QString(body).replace(kAnn, QStringLiteral("@Ann ")));
    QImage shot(view->size(), QImage::Format_ARGB32);
    shot.fill(Qt::white);
    // Painting is forced here because an image might be loaded only when it is first drawn.
    view->render(&shot);
    test_wait::drain();
    EXPECT_TRUE(dev().requests().isEmpty()) << "nothing in a post body is fetched";
    EXPECT_TRUE(view->findChildren<QLabel *>().isEmpty()) << "no label guesses rich text";
    // Selections are given in raw offsets, so the raw length covers everything even though the
    // shown text is shorter.
    view->setSelection(0, static_cast<int>(body.size()));
    view->copySelection();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), laid.shownText());
}

TEST_F(MarkupView, SelectingIntoATokenInTheViewCopiesItWholeInPlainForm)
{
    const QString raw = QStringLiteral("hi ") + kAnn + QStringLiteral("and ") + kBo + QStringLiteral(" end");
    view->setText(raw);
    view->setSelectionEnabled(true);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));

    // From the first letter to the middle of the mention's shown text.
    const SpecialTextLayout &laid = view->currentLayout();
    // The mention is the first token in the text, so its hit area comes first.
    const QRectF mention = laid.hitAreas().first().rects.first();
    const QPoint from(1, qRound(mention.center().y()));
    // 40 percent of the way across the mention, so the drag ends inside the token and not at an
    // edge.
    const QPoint to(qRound(mention.left() + mention.width() * 0.4), qRound(mention.center().y()));
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    QTest::mouseMove(view, QPoint(from.x() + 10, from.y()));
    QTest::mouseMove(view, to);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    EXPECT_EQ(view->selectionStart(), 0);
    // Raw offsets again: "hi " takes 3 characters and the mention 30, so the end is 33 although
    // the pointer stopped inside the name.
    EXPECT_EQ(view->selectionEnd(), 3 + kAnn.size()) << "the mention is taken whole";
    view->setFocus();
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hi @Ann "));
    EXPECT_EQ(view->text(), raw) << "copy changes nothing";

    // A raw range that cuts into the marker is widened; the context menu's copy gives its name.
    view->setSelection(static_cast<int>(raw.indexOf(QStringLiteral("and"))),
                       static_cast<int>(raw.indexOf(kBo) + 4));
    // The event is sent straight to the view, and the menu is then found by its object name among
    // the view's children.
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(5, 5), view->mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(view, &menuEvent);
    auto *menu = view->findChild<QMenu *>(QStringLiteral("specialTextMenu"));
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions().first()->text(), QStringLiteral("复制"));
    menu->actions().first()->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("and Bo"));
    menu->close();

    // Selection off: no menu, no copy.
    view->setSelectionEnabled(false);
    // A marker text: if the key still copied, it would be overwritten.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(MarkupView, CopyAndCutOfAnEditorPutThePlainFormOnTheClipboard)
{
    const QString raw = QStringLiteral("hi ") + kAnn + QStringLiteral("x");
    const int mentionStart = 3;
    // 3 + 30 = 33, one past the mention's trailing space. The "x" after it is the last of the 34
    // characters.
    const int mentionEnd = static_cast<int>(3 + kAnn.size());
    struct Case {
        const char *name;
        int start;
        int end;
        QString copied;
    };
    // Unlike the view, the editor does not widen a selection: 10 characters from offset 3 give the
    // fragment @{"name":" unchanged. The reversed case runs from 34 down to 0 and must copy the
    // same as 0 to 34.
    const std::vector<Case> cases = {
        {"whole mention", mentionStart, mentionEnd, QStringLiteral("@Ann ")},
        {"part of the object stays raw", mentionStart, mentionStart + 10, raw.mid(mentionStart, 10)},
        {"reversed selection", mentionEnd + 1, 0, QStringLiteral("hi @Ann x")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeField field(TextEditingValue{raw, c.start, c.end, -1, -1});
        CustomTextSelectionControls::handleCopy(field);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.copied);
        EXPECT_EQ(field.edits, 0);
        EXPECT_EQ(field.m_value.text, raw);
    }

    FakeField field(TextEditingValue{raw, mentionStart, mentionEnd, -1, -1});
    CustomTextSelectionControls::handleCut(field);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("@Ann "));
    // One edit carries both the shortened text and the new caret; the field is not updated twice.
    EXPECT_EQ(field.edits, 1);
    EXPECT_EQ(field.m_value.text, QStringLiteral("hi x"));
    // Start and end both fall back to 3, where the mention began, so the selection is collapsed
    // between "hi " and "x".
    EXPECT_EQ(field.m_value.selectionStart, mentionStart);
    EXPECT_EQ(field.m_value.selectionEnd, mentionStart);

    // Nothing selected: nothing copied, nothing cut.
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    FakeField empty(TextEditingValue{raw, 2, 2, -1, -1});
    CustomTextSelectionControls::handleCut(empty);
    EXPECT_EQ(empty.edits, 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// Adds the folding field to the fixture. The inherited view stays on its page beneath the pages
// pushed here.
class ExpandableText : public MarkupView {
protected:
    // The longest text of words that needs exactly `lines` lines at the measuring width.
    static QString textOfLines(int lines, qreal width)
    {
        // Words are added one at a time, and `longest` is overwritten for as long as the line
        // count matches. The result is the fullest text that still fits, one word short of the
        // next line.
        QString text;
        QString longest;
        for (int words = 1; words < 2000; ++words) {
            text += QStringLiteral("word%1 ").arg(words);
            const int needed = ExpandableMoreTextField::measureLines(text, width);
            if (needed == lines)
                longest = text;
            else if (needed > lines)
                break;
        }
        // Fails if the count was never hit exactly, for example when the 2000-word limit ends the
        // search too early.
        EXPECT_FALSE(longest.isEmpty()) << "no text of " << lines << " lines";
        return longest;
    }

    // Each call pushes another page over the last one, so check a field before mounting the next.
    // Without a style, the field uses its default.
    ExpandableMoreTextField *mount(const QString &text, std::optional<SpecialTextStyle> style = std::nullopt)
    {
        auto *page = new QWidget();
        auto *layout = new QVBoxLayout(page);
        // The text gets the measuring width, as the callers lay it out.
        const int side = (400 - static_cast<int>(kMeasuringWidth)) / 2;
        // (400 - 330) / 2 = 35 on each side, which leaves the field exactly 330 wide.
        layout->setContentsMargins(side, 0, side, 0);
        auto *field = new ExpandableMoreTextField([this] { ++textTaps; }, text, style, page);
        layout->addWidget(field);
        // The stretch takes the spare height, so the field keeps the height it asks for.
        layout->addStretch(1);
        nav->pushPage(page, Navigator::Transition::none);
        // Lets the pending layout work finish, so callers can read widths, line counts and
        // visibility at once.
        test_wait::drain();
        return field;
    }

    // The window is 400 wide: the text is measured at 330.
    static constexpr qreal kMeasuringWidth = 330;
    int textTaps = 0;
};

TEST_F(ExpandableText, ThreeLinesShowNoLinkFourFoldAndOpen)
{
    const QString three = textOfLines(3, kMeasuringWidth);
    ExpandableMoreTextField *short3 = mount(three);
    EXPECT_FALSE(short3->needsMore());
    EXPECT_FALSE(short3->moreLink()->isVisible());
    // All three lines are laid out, so a text exactly at the limit is not cut.
    EXPECT_EQ(short3->textView()->currentLayout().lineCount(), 3);

    const QString four = textOfLines(4, kMeasuringWidth);
    ExpandableMoreTextField *field = mount(four);
    EXPECT_TRUE(field->needsMore());
    // Fatal, since the clicks below need a visible link.
    ASSERT_TRUE(field->moreLink()->isVisible());
    EXPECT_EQ(field->moreLink()->text(), S::current()->circle_read_more());
    EXPECT_EQ(field->moreLink()->palette().color(QPalette::WindowText), QColor(0x00, 0x63, 0xFF));
    EXPECT_FALSE(field->moreLink()->font().underline());
    // Folded, the view lays out 3 of the 4 lines and reports the cut; opening it brings the count
    // to 4.
    EXPECT_EQ(field->textView()->currentLayout().lineCount(), 3);
    EXPECT_TRUE(field->textView()->currentLayout().truncated());

    QTest::mouseClick(field->moreLink(), Qt::LeftButton);
    EXPECT_TRUE(field->expanded());
    EXPECT_EQ(field->moreLink()->text(), S::current()->dynamics_fold());
    EXPECT_EQ(field->textView()->currentLayout().lineCount(), 4);
    QTest::mouseClick(field->moreLink(), Qt::LeftButton);
    EXPECT_EQ(field->moreLink()->text(), S::current()->circle_read_more());
    EXPECT_EQ(field->textView()->currentLayout().lineCount(), 3);

    // A tap on the text is the owner's; the text cannot be selected.
    QTest::mouseClick(field->textView(), Qt::LeftButton, {}, QPoint(2, 4));
    // Exactly one, although the link was clicked twice before: taps on the link must not reach the
    // owner's callback.
    EXPECT_EQ(textTaps, 1);
    EXPECT_FALSE(field->textView()->selectionEnabled());
}

TEST_F(ExpandableText, MeasuringTakesThePlainFormInTheDefaultStyle)
{
    // Three lines in the default style are more at size 20, yet no link shows.
    const QString three = textOfLines(3, kMeasuringWidth);
    ExpandableMoreTextField *big = mount(three, SpecialTextStyle{QColor(Qt::darkGreen), 20});
    // Guards the premise: the line counts compare only if the view is really as wide as the width
    // used for measuring.
    EXPECT_EQ(big->textView()->width(), static_cast<int>(kMeasuringWidth));
    EXPECT_FALSE(big->needsMore());
    EXPECT_FALSE(big->moreLink()->isVisible());
    EXPECT_TRUE(big->textView()->currentLayout().truncated()) << "the larger text is cut at 3 lines";

    // Measured on the plain form: a long raw mention that shows short needs no link.
    QString mentions;
    for (int i = 0; i < 6; ++i)
        mentions += QStringLiteral(R"(@{"name":"Al","userId":"1234567890123456"} )");
    // With @ replaced by x the tokens are no longer recognised, so this measures the raw
    // characters: 6 mentions of 43 make 258, which needs at least 4 lines.
    EXPECT_GE(ExpandableMoreTextField::measureLines(
                  QString(mentions).replace(QLatin1Char('@'), QLatin1Char('x')), kMeasuringWidth),
              4);
    ExpandableMoreTextField *marked = mount(mentions);
    // The same mentions show as "@Al " six times, 24 characters, so the plain form stays within
    // three lines and no link is needed.
    EXPECT_FALSE(marked->needsMore());
}

} // namespace markup_view_test
