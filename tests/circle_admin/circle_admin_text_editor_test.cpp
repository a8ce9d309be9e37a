// The editors of a circle's texts against the devservice: the loaded value and its counter, the 200
// character limit, and what "发布" sends.
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "app/components/f_nav_bar.h"
#include "app/utils/im_toast.h"
#include "app/views/circle/circle_admin_text_editor.h"
#include "devservice/circle_endpoints.h"
#include "tests/circle_cards/circle_cards_fixture.h"
#include "l10n/s.h"

namespace circle_admin_text_editor_test {

using namespace circle_cards_fixture;

// Opens the editors of one circle's texts on a navigator and drives them as a user would, by
// filling the box and pressing the publish button, against a devservice that holds circle 5. The
// helpers find the box, the counter and the button by object name, so one set of them serves both
// editor classes. An editor must be pushed and done loading before a test touches its box.
// Outcomes are read from the last edit request, the current toast and the page that is on top.
const QString kEditPath = QStringLiteral("io-note/api/circle/edit");

// Circle 5 led by the signed-in author, with a 12-character notice and no profile.
class CircleAdminTextEditorTest : public CircleCards {
protected:
    void SetUp() override
    {
        CircleCards::SetUp();
        // The circle is stored before the window opens, so an editor pushed later has its texts to
        // load. It carries no "profile" key, which gives the tests their empty box.
        CircleEndpoints::of(dev()).setCircles({Json{{"id", 5},
                                                    {"name", "摄影"},
                                                    {"circleMasterId", kAuthor.toStdString()},
                                                    {"notice", "周六早上八点集合拍日出"},
                                                    {"description", "拍照的人"}}});
        signInAs(kAuthor);
        openWindow();
    }

    template <class Editor> Editor *push(Editor *editor)
    {
        // Waits out the load, so that a test does not type into a box that is still being filled.
        // The wait uses EXPECT because gtest's ASSERT macros need a function that returns void;
        // the editor is handed back even when the wait runs out.
        nav->pushPage(editor, Navigator::Transition::none);
        EXPECT_TRUE(test_wait::until([editor] { return !editor->loading(); }));
        return editor;
    }

    static QString counter(QWidget *editor)
    {
        return editor->findChild<QLabel *>(QStringLiteral("circleTextCounter"))->text();
    }

    static QPlainTextEdit *box(QWidget *editor)
    {
        return editor->findChild<QPlainTextEdit *>(QStringLiteral("circleTextBox"));
    }

    static void publish(QWidget *editor)
    {
        QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("circleTextPublish")),
                          Qt::LeftButton);
    }
};

// The values are read right after push(), with no further wait, so box and counter must be filled
// by the time loading() turns false. The notice has 11 characters, hence "11/200"; the missing
// profile reads as empty text and "0/200".
TEST_F(CircleAdminTextEditorTest, TheLoadedTextFillsTheBoxAndTheCounterAtOnce)
{
    auto *notice = push(new CircleLeaderAdminNoticeView(QString(), 5));
    EXPECT_EQ(box(notice)->toPlainText(), QStringLiteral("周六早上八点集合拍日出"));
    EXPECT_EQ(counter(notice), QStringLiteral("11/200"));
    auto *profile = push(new CircleLeaderAdminEditView(5, EditType::profile));
    EXPECT_EQ(profile->findChild<FNavBar *>()->title(), S::current()->circle_edit_profile());
    EXPECT_EQ(box(profile)->toPlainText(), QString()) << "the circle has no profile";
    EXPECT_EQ(counter(profile), QStringLiteral("0/200"));
}

TEST_F(CircleAdminTextEditorTest, LongInputIsCutAt200CharactersWithoutSplittingAPair)
{
    auto *editor = push(new CircleLeaderAdminEditView(5, EditType::description));
    struct Case {
        const char *name;
        QString pasted;
        QString kept;
    };
    // The emoji takes two QChars, a surrogate pair. 199 letters and two emoji are 203 QChars but
    // 201 characters; the cut keeps the letters and one whole emoji, which is 201 QChars, and the
    // counter still says 200. A limit counted in QChars would cut through the first pair.
    const QString emoji = QString::fromUtf8("😀");
    const Case cases[] = {
        {"250 letters", QString(250, QLatin1Char('a')), QString(200, QLatin1Char('a'))},
        {"a pair across the limit", QString(199, QLatin1Char('b')) + emoji + emoji,
         QString(199, QLatin1Char('b')) + emoji},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole text, so no case builds on the one before. Box, text() and counter
        // must then agree on the cut value.
        box(editor)->setPlainText(c.pasted);
        EXPECT_EQ(box(editor)->toPlainText(), c.kept);
        EXPECT_EQ(editor->text(), c.kept);
        EXPECT_EQ(counter(editor), QStringLiteral("200/200"));
    }
}

TEST_F(CircleAdminTextEditorTest, AnEmptyBoxSendsNothingAndASavedTextClosesThePage)
{
    auto *profile = push(new CircleLeaderAdminEditView(5, EditType::profile));
    // Forgets the requests made while loading, so a missing edit request below speaks for this
    // press alone.
    dev().clearRequests();
    publish(profile);
    ASSERT_TRUE(test_wait::until([] { return IMToast::currentToast() != nullptr; }));
    EXPECT_EQ(IMToast::currentText(), QStringLiteral("请输入内容"));
    EXPECT_FALSE(dev().lastRequest(kEditPath).has_value());

    // Two spaces count as input: they are not trimmed before the empty check, nor in the body that
    // is sent.
    box(profile)->setPlainText(QStringLiteral("  "));
    publish(profile);
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminEditView>() == nullptr; }))
        << "a text of spaces is sent";
    ASSERT_TRUE(dev().lastRequest(kEditPath).has_value());
    // Comparing the whole dump also proves that no other text of the circle travels along with the
    // edited one.
    EXPECT_EQ(json_util::dump(*dev().lastRequest(kEditPath)->json), R"({"id":5,"profile":"  "})");
}

TEST_F(CircleAdminTextEditorTest, TheNoticeSendsOnlyTheNoticeAndARefusalKeepsThePage)
{
    auto *notice = push(new CircleLeaderAdminNoticeView(QString(), 5));
    box(notice)->setPlainText(QStringLiteral("新公告"));
    // The refusal answers one request. The second press below has nothing queued and is answered
    // from the stored circle, which the signed-in author leads, so it succeeds and the page
    // closes.
    dev().queueReply(kEditPath,
                     DevService::plainReply(10001, nullptr, QStringLiteral("只有圈主可以修改公告")));
    publish(notice);
    ASSERT_TRUE(test_wait::until([this] { return dev().lastRequest(kEditPath).has_value(); }));
    ASSERT_TRUE(test_wait::until([] { return IMToast::currentToast() != nullptr; }));
    // The same page is still on top with the typed text in it, so the user can press again without
    // retyping.
    EXPECT_EQ(topAs<CircleLeaderAdminNoticeView>(), notice);
    EXPECT_EQ(box(notice)->toPlainText(), QStringLiteral("新公告"));

    publish(notice);
    ASSERT_TRUE(test_wait::until([&] { return topAs<CircleLeaderAdminNoticeView>() == nullptr; }));
    EXPECT_EQ(json_util::dump(*dev().lastRequest(kEditPath)->json), R"({"id":5,"notice":"新公告"})");
}

} // namespace circle_admin_text_editor_test
