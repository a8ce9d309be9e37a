/*
 * Checks the group notices shown in a chat, such as a revoked message or removed members: their
 * layout, colours, cursor and taps. JSON is turned into a line of grey and name spans, which is
 * laid out for a width and then painted to an image or clicked. The fixture swaps the profile
 * opener for one that records calls, so taps can be checked without opening pages. The signed-in
 * user must be set before the text is built, and the last test follows a real tap through to the
 * navigator.
 */
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/router/navigator.h"
#include "app/views/chat/group/group_event_line.h"
#include "app/views/chat/group/rich_text_group_invite.h"
#include "tests/chat/chat_model_fixture.h"
#include "tests/support/wait_until.h"

namespace group_event_line_test {

using namespace chat_model_test;

namespace {

// One recorded call of the profile opener. The context is only compared by address, and gId is
// optional so that no group differs from an empty one.
struct Opened {
    QWidget *context;
    QString uid;
    int srcFrom;
    std::optional<QString> gId;
};

// The owner A revokes B's message in group g1, read by C: 群主 [A] 撤回了 [B] 的一条消息.
GroupEventRichLine ownerRevokesB()
{
    // The reader is neither the operator nor the sender, so both appear by name. The result has
    // five spans, with names at 1 and 3 and grey words at 0, 2 and 4.
    signIn(QStringLiteral("uc"));
    return RichTextGroupInvite::getRichTextRevoke(QStringLiteral(
        R"({"identity":1,"operatorUserId":"ua","operatorName":"A","operatorMsgSendUserId":"ub",)"
        R"("operatorMsgSendName":"B","chatType":2,"gId":"g1"})"));
}

// Uses the first rectangle, since a span may have several. A span without any fails the test and
// gives (-1, -1), a point outside the line, instead of calling front() on an empty vector.
QPointF centreOf(const GroupEventLine &line, int span)
{
    const std::vector<QRectF> rects = line.spanRects(span);
    EXPECT_FALSE(rects.empty()) << "span " << span << " is not laid out";
    return rects.empty() ? QPointF(-1, -1) : rects.front().center();
}

// Wants blue clearly above red, so neither white nor grey passes: red 50 with blue 200 does (200 >
// 130 and 200 > 150), while white fails because 255 is not above 335.
bool isBlue(QRgb p)
{
    return qBlue(p) > qRed(p) + 80 && qBlue(p) > 150;
}

// Needs nearly equal channels and a red below 235, which keeps out the white ground. Pale
// anti-aliased edges above that limit are not counted.
bool isGrey(QRgb p)
{
    return qRed(p) < 235 && qAbs(qRed(p) - qBlue(p)) < 12 && qAbs(qRed(p) - qGreen(p)) < 12;
}

// Counts the pixels of `rect` in `image` that pass `test`.
int countIn(const QImage &image, const QRectF &rect, bool (*test)(QRgb))
{
    int n = 0;
    // Widens the rectangle to whole pixels and clips it to the image, so pixel() is never asked
    // for a point outside. If nothing is left, the loops do not run and the count is 0.
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(image.pixel(x, y)) ? 1 : 0;
    }
    return n;
}

QImage render(const GroupEventLine &line)
{
    QImage image(line.size().toSize(), QImage::Format_ARGB32);
    // White fails both colour tests, so only painted text is counted.
    image.fill(Qt::white);
    QPainter painter(&image);
    line.paint(&painter, QPointF(0, 0));
    return image;
}

} // namespace

class GroupEventLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useSimplifiedChinese();
        // The opener is set on the class, not on one line, so it covers every line a test creates.
        GroupEventLine::setProfileOpener(
            [this](QWidget *context, const QString &uid, int srcFrom, const std::optional<QString> &gId) {
                m_opened.push_back(Opened{context, uid, srcFrom, gId});
            });
    }

    void click(QWidget *view, QPointF at)
    {
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at.toPoint());
    }

    std::vector<Opened> m_opened;
};

TEST_F(GroupEventLineTest, AClickOnANameOpensThatProfileFromTheTappedWidgetAndGreyDoesNothing)
{
    QWidget window;
    window.resize(400, 80);
    auto *view = new GroupEventLineView(&window);
    view->setLine(ownerRevokesB());
    // The line has to be set first, because the height is worked out from its text at this width.
    view->setGeometry(0, 0, 400, view->heightForWidth(400));
    window.show();
    ASSERT_TRUE(test_wait::forExposed(&window));

    const GroupEventLine &line = view->laidOut();
    ASSERT_EQ(line.line().spans.size(), 5u);
    // Grey words and the blank beside the centred words open nothing.
    click(view, centreOf(line, 0));
    click(view, centreOf(line, 2));
    click(view, centreOf(line, 4));
    // Only 2 pixels in from each edge of the 400 wide view, outside the centred words but level
    // with them.
    click(view, QPointF(2, line.size().height() / 2));
    click(view, QPointF(398, line.size().height() / 2));
    EXPECT_TRUE(m_opened.empty());

    // Fetches the layout again for each click instead of relying on the earlier reference.
    click(view, centreOf(view->laidOut(), 1));
    click(view, centreOf(view->laidOut(), 3));
    ASSERT_EQ(m_opened.size(), 2u);
    EXPECT_EQ(m_opened[0].context, view);
    EXPECT_EQ(m_opened[0].uid, QStringLiteral("ua"));
    EXPECT_EQ(m_opened[0].srcFrom, 1);
    EXPECT_EQ(m_opened[0].gId, QStringLiteral("g1"));
    EXPECT_EQ(m_opened[1].context, view);
    EXPECT_EQ(m_opened[1].uid, QStringLiteral("ub"));

    // A press that leaves the name before the release is no click.
    QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, centreOf(view->laidOut(), 1).toPoint());
    // Pressed on span 1 and released on span 2, so the count must stay at the two clicks above.
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, centreOf(view->laidOut(), 2).toPoint());
    EXPECT_EQ(m_opened.size(), 2u);
}

TEST_F(GroupEventLineTest, ThePointingHandShowsOverNamesOnly)
{
    GroupEventLineView view;
    view.setLine(ownerRevokesB());
    view.resize(400, view.heightForWidth(400));
    // Sends a hand-made move event straight to the view, so neither a shown window nor the real
    // pointer is involved, then reads the cursor that the view has set.
    const auto moveTo = [&](QPointF at) {
        QMouseEvent move(QEvent::MouseMove, at, view.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&view, &move);
        return view.cursor().shape();
    };
    EXPECT_EQ(moveTo(centreOf(view.laidOut(), 1)), Qt::PointingHandCursor);
    EXPECT_EQ(moveTo(centreOf(view.laidOut(), 2)), Qt::ArrowCursor);
    EXPECT_EQ(moveTo(centreOf(view.laidOut(), 3)), Qt::PointingHandCursor);
    EXPECT_EQ(moveTo(QPointF(1, 1)), Qt::ArrowCursor);
}

TEST_F(GroupEventLineTest, MarkupInANicknameShowsLiterally)
{
    signIn(QStringLiteral("ua"));
    const GroupEventRichLine quit =
        RichTextGroupInvite::getRichTextQuitGroup(QStringLiteral(R"({"userId":"ux","nickname":"<b>x</b>"})"));
    ASSERT_EQ(quit.spans.size(), 2u);
    EXPECT_EQ(quit.spans[0].text, QStringLiteral("<b>x</b>"));
    const GroupEventLine line(quit, 400);
    const std::vector<QRectF> name = line.spanRects(0);
    // A single rectangle means the name sits on one row, so its width can be compared with the
    // measured text.
    ASSERT_EQ(name.size(), 1u);
    // Laid out as its eight characters, not as a bold "x".
    const QFontMetricsF metrics(GroupEventLine::defaultFont());
    EXPECT_NEAR(name[0].width(), metrics.horizontalAdvance(QStringLiteral("<b>x</b>")), 1.5);
    // Rules out rendered markup, which would leave one bold letter not much wider than a plain x.
    EXPECT_GT(name[0].width(), 3 * metrics.horizontalAdvance(QStringLiteral("x")));
    // Painted in the link colour across its whole width, and a tap on its last character names it.
    const QImage image = render(line);
    // The outer quarters are checked separately, because blue found anywhere in the name would not
    // prove that both ends are coloured.
    const QRectF left(name[0].left(), name[0].top(), name[0].width() / 4, name[0].height());
    const QRectF right(name[0].right() - name[0].width() / 4, name[0].top(), name[0].width() / 4,
                       name[0].height());
    EXPECT_GT(countIn(image, left, isBlue), 0);
    EXPECT_GT(countIn(image, right, isBlue), 0);
    // One pixel inside the right edge falls on the closing bracket. The 0 is the index of the name
    // span, not a failure value.
    EXPECT_EQ(line.nameAt(QPointF(name[0].right() - 1, name[0].center().y())), 0);
}

TEST_F(GroupEventLineTest, NamesPaintBlueGreyPaintsGreyAndTheWordsAreCentred)
{
    const GroupEventLine line(ownerRevokesB(), 500);
    const QImage image = render(line);
    for (int span = 0; span < 5; ++span) {
        SCOPED_TRACE(span);
        // At a width of 500 the short line fits on one row, so the first rectangle covers the
        // whole span.
        const QRectF rect = line.spanRects(span).front();
        if (line.line().spans[static_cast<std::size_t>(span)].isName()) {
            EXPECT_GT(countIn(image, rect, isBlue), 0);
        } else {
            // Anti-aliasing of a neighbouring name may touch the border pixel column.
            EXPECT_EQ(countIn(image, rect.adjusted(1.5, 0, -1.5, 0), isBlue), 0);
            EXPECT_GT(countIn(image, rect, isGrey), 0);
        }
    }
    const qreal leftMargin = line.spanRects(0).front().left();
    // Space left after the last span. It should match the left margin to within 1.5 pixels, and
    // the check for more than 50 shows that the text does not simply fill the width.
    const qreal rightMargin = 500 - line.spanRects(4).front().right();
    EXPECT_GT(leftMargin, 50);
    EXPECT_NEAR(leftMargin, rightMargin, 1.5);
}

TEST_F(GroupEventLineTest, ANarrowWidthWrapsAndNamesStayTappableOnEveryRow)
{
    // The reader is neither the operator ua nor one of the members m0 to m11.
    signIn(QStringLiteral("ud"));
    QString members = QStringLiteral(R"({"userId":"ua","nickname":"A","groupId":"g1","members":[)");
    // Appends twelve members, with a comma before each but the first: i = 0 gives user_uid m0 and
    // i = 11 gives m11.
    for (int i = 0; i < 12; ++i)
        members += QStringLiteral(R"(%1{"user_uid":"m%2","nickname":"成员%2","isAdmin":"0"})")
                       .arg(i ? QStringLiteral(",") : QString())
                       .arg(i);
    members += QStringLiteral("]}");
    const GroupEventRichLine removed = RichTextGroupInvite::getRichTextRemoveGroupMember(members);
    // Wide enough to serve as the height of an unwrapped line, against which the narrow layout is
    // measured.
    const GroupEventLine wide(removed, 2000);
    const GroupEventLine narrow(removed, 160);
    EXPECT_GT(narrow.size().height(), 2 * wide.size().height());
    // The last member's name lies on a later row and still opens that member.
    const int last = static_cast<int>(removed.spans.size()) - 4; // 成员11, 已被, A, 移出群聊
    // Confirms that the index counted from the end really is the last member before it is used for
    // the tap.
    ASSERT_EQ(removed.spans[static_cast<std::size_t>(last)].uid, QStringLiteral("m11"));
    const QPointF at = centreOf(narrow, last);
    // Lower than the whole unwrapped line, so the name is not on the first row.
    EXPECT_GT(at.y(), wide.size().height());
    EXPECT_TRUE(narrow.tap(nullptr, at));
    ASSERT_EQ(m_opened.size(), 1u);
    EXPECT_EQ(m_opened[0].uid, QStringLiteral("m11"));
}

TEST_F(GroupEventLineTest, EmptyAndServiceRevokeLinesHaveNothingToTap)
{
    // Text that cannot be parsed gives an empty line of height 0, and a tap on it reports false.
    const GroupEventLine empty(RichTextGroupInvite::getRichTextGroupMute(QStringLiteral("not json")), 300);
    EXPECT_TRUE(empty.line().isEmpty());
    EXPECT_EQ(empty.size().height(), 0);
    EXPECT_FALSE(empty.tap(nullptr, QPointF(150, 0)));

    const GroupEventLine service(
        RichTextGroupInvite::getRichTextRevoke(QStringLiteral(R"({"systemRevoke":true})")), 300);
    // This notice is one grey text rather than a set of spans, so even its middle belongs to no
    // span, though it has a height and is painted.
    ASSERT_TRUE(service.line().greyText);
    EXPECT_GT(service.size().height(), 0);
    const QPointF middle(150, service.size().height() / 2);
    EXPECT_FALSE(service.spanAt(middle).has_value());
    EXPECT_EQ(service.cursorAt(middle), Qt::ArrowCursor);
    EXPECT_FALSE(service.tap(nullptr, middle));
    const QImage image = render(service);
    EXPECT_GT(countIn(image, image.rect(), isGrey), 0);
    EXPECT_EQ(countIn(image, image.rect(), isBlue), 0);
    EXPECT_TRUE(m_opened.empty());
}

TEST(GroupEventLineRouting, WithoutAFakeATapGoesThroughTheFriendRouter)
{
    // The signed-in user's own name opens the own profile on the navigator holding the tapped line.
    useSimplifiedChinese();
    signIn(QStringLiteral("ua"));
    // No animation, so pushing a page does not have to wait for a transition.
    Navigator::setTransitionDurationMs(0);
    QWidget window;
    window.resize(400, 300);
    auto *nav = new Navigator(&window);
    nav->setGeometry(window.rect());
    auto *page = new QWidget();
    nav->pushPage(page, Navigator::Transition::none);
    // Made a child of the page, so the navigator can be found from the tapped widget.
    auto *view = new GroupEventLineView(page);
    view->setLine(
        RichTextGroupInvite::getRichTextQuitGroup(QStringLiteral(R"({"userId":"ua","nickname":"A"})")));
    view->setGeometry(0, 0, 400, view->heightForWidth(400));
    window.show();
    ASSERT_TRUE(test_wait::forExposed(&window));
    // Taken before the click, so the wait below looks for exactly one more page.
    const int depth = nav->depth();
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, centreOf(view->laidOut(), 0).toPoint());
    ASSERT_TRUE(test_wait::until([&] { return nav->depth() == depth + 1; }));
    EXPECT_EQ(nav->topPage()->objectName(), QStringLiteral("MyInfo"));
}

} // namespace group_event_line_test
