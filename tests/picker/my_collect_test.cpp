/*
 * Drives the collections page end to end: records are seeded into the dev service, the page is
 * pushed on the navigator, mouse events are sent to it, and its record lists, card layouts and
 * recorded open calls are compared. The fixture seeds before each of its tests, and the page loads
 * when it is opened, so extra records have to be added before that. Helpers go from a record's
 * content to a model index, then to a layout, then to a click position, which makes the content
 * string the key to a card. One test speaks HTTP to the control side without a page, and the last
 * checks the record parser alone.
 */
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/api/api_chat.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/utils/other_utils.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/chat/select_people.h"
#include "app/views/chat/widget/grid_menu_layout.h"
#include "app/views/chat/widget/menu_item_widget.h"
#include "app/views/chat/widget/popup_menu.h"
#include "app/views/my/collect_cards.h"
#include "app/views/my/entity/collect_message_entity.h"
#include "app/views/my/my_collect.h"
#include "devservice/control_endpoints.h"
#include "devservice/message_endpoints.h"
#include "tests/picker/picker_test_support.h"

namespace my_collect_test {

namespace {

using picker_test::kOwn;

const QString kLink = QStringLiteral("https://example.com/page");
// Contains an address but does not begin with one, so the links filter leaves it out and the texts
// filter keeps it.
const QString kWordsThenLink = QStringLiteral("see https://example.com later");
const QString kImage = QStringLiteral("https://img.example/pic.png");
// For videos and files the content is itself a JSON text, and the address to open is read out of
// it. A search runs over this raw text, which is why "https" also finds both of them.
const QString kVideo =
    QStringLiteral(R"({"videoUrl":"https://v.example/v.mp4","videoUrlCover":"https://v.example/c.png"})");
const QString kFile = QStringLiteral(
    R"({"fileName":"report.pdf","fileLength":"2048","fileUrl":"https://f.example/report.pdf"})");
const QString kReportText = QStringLiteral("report due friday");
const QString kIdless = QStringLiteral("kept without an id");

// What a card's taps reach.
class RecordingActions : public ChatRowActions {
public:
    // Kept in tap order with a prefix for the kind, so comparing the whole list also catches a
    // surplus call or one sent to the wrong opener.
    QStringList calls;
    void openImageViewer(QWidget *, const QString &url) override { calls << QStringLiteral("image:") + url; }
    void openVideo(QWidget *, const QString &url) override { calls << QStringLiteral("video:") + url; }
    void openFile(QWidget *, const QString &url) override { calls << QStringLiteral("file:") + url; }
    void openLink(const QString &url) override { calls << QStringLiteral("link:") + url; }
};

// Returns the whole log as text, or an empty string when the folder or the file is unavailable.
// Waiting for the write in flight and then flushing, before the file is opened, lets the text
// include what was logged just before the call.
QString diagnosticsLog()
{
    DesktopDiagnostics &diagnostics = DesktopDiagnostics::instance();
    std::optional<QString> folder;
    // The lambda needs a name: a coroutine's captures live in the lambda object, which has to
    // exist for as long as the coroutine can resume.
    auto fetch = [&]() -> QCoro::Task<void> {
        auto asked = diagnostics._diagnosticsDirectory();
        folder = co_await std::move(asked);
    };
    auto running = fetch();
    EXPECT_TRUE(test_wait::until([&] { return folder.has_value(); }));
    EXPECT_TRUE(test_wait::until([&] { return !diagnostics.isWriteInFlight(); }));
    diagnostics.flushNow();
    QFile log(
        QDir(folder.value_or(QString())).filePath(QString::fromLatin1(DesktopDiagnostics::kLogFileName)));
    // A failed EXPECT does not leave the function, so folder may still be empty here. Testing it
    // first keeps a log file in the current directory from being read instead.
    return folder && log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// Gives one string per record, with a marker where the content is absent, so positions and counts
// still match the record list.
QStringList contents(const QList<CollectMessageEntity> &records)
{
    QStringList out;
    for (const CollectMessageEntity &r : records)
        out << r.content.value_or(QStringLiteral("<none>"));
    return out;
}

} // namespace

// The user's collections on the service, collected through the app's API (oldest first here; the service
// lists them newest first), plus records written raw through the service's control side.
class MyCollectTest : public picker_test::PickerTest {
protected:
    void SetUp() override
    {
        PickerTest::SetUp();
        collect(kLink, 0);
        collect(kWordsThenLink, 0);
        collect(kImage, 1);
        collect(kVideo, 6);
        collect(kFile, 5);
        collect(kReportText, 0);
        // These three raw records have a type that is text but no number, no type, and a
        // fractional type. Reading fails for each of them, and they account for the three drops
        // counted in the filter test.
        control().addCollection(kOwn, Json{{"content", "type is no integer"}, {"type", "abc"}, {"id", 900}});
        control().addCollection(kOwn, Json{{"content", "no type at all"}, {"id", 901}});
        control().addCollection(kOwn, Json{{"content", "a fraction"}, {"type", 1.5}, {"id", 902}});
        // This one reads, since "0" is accepted as an integer, but it carries no id. Being added
        // last, it comes first in the newest-first list.
        control().addCollection(kOwn,
                                Json{{"content", kIdless.toStdString()}, {"type", "0"}, {"fromName", "Pia"}});
    }

    ControlEndpoints &control() { return ControlEndpoints::of(dev()); }

    // The counter is static, so fingerprints stay distinct across all the tests of one run, not
    // just within one fixture. The ASSERT leaves only this helper: SetUp goes on after a failure,
    // though the test is marked as failed.
    void collect(const QString &content, int type)
    {
        static int n = 0;
        const BaseResponse r = run(ApiChat::instance().addCollectMessage(
            QStringLiteral("fp-%1").arg(++n), content, type, QStringLiteral("p1"), QStringLiteral("Pia")));
        ASSERT_TRUE(r.isSuccess());
    }

    // The spy is attached before the page is pushed, so a load that finishes early is still seen.
    // The recorder is set before that too, so that it is in place for the first tap.
    MyCollect *openPage()
    {
        auto *page = new MyCollect;
        QSignalSpy loaded(page, &MyCollect::loadFinished);
        page->setActions(&actions);
        nav().pushPage(page, Navigator::Transition::none);
        EXPECT_TRUE(test_wait::forSpy(loaded));
        return page;
    }

    // Searches the records currently shown, so a card hidden by a filter or a search counts as a
    // failure and gives an invalid index. The first match wins when contents repeat. indexOfRecord
    // accounts for the header row, which makes a model row differ from a record's position.
    QModelIndex cardIndex(MyCollect *page, const QString &content)
    {
        const QList<CollectMessageEntity> &shown = page->shownRecords();
        for (int i = 0; i < shown.size(); ++i) {
            if (shown.at(i).content == content)
                return page->cardModel()->indexOfRecord(i);
        }
        ADD_FAILURE() << "no card for " << content.toStdString();
        return {};
    }

    // Scrolls first because the rectangles are in viewport coordinates: a layout's positions hold
    // only until the next scroll, while its sizes and texts stay usable afterwards.
    RowLayout layoutOf(MyCollect *page, const QString &content)
    {
        const QModelIndex index = cardIndex(page, content);
        page->list()->scrollTo(index, QAbstractItemView::PositionAtTop);
        return page->cardDelegate()->layoutInView(page->list(), index);
    }

    // Takes a fresh layout for each click, so earlier scrolling cannot make the point stale. If
    // the region is absent, nothing is clicked and only this helper returns, so the caller carries
    // on.
    void clickRegion(MyCollect *page, const QString &content, const QString &region, Qt::MouseButton button)
    {
        const RowLayout layout = layoutOf(page, content);
        ASSERT_TRUE(layout.contains(region)) << region.toStdString();
        QTest::mouseClick(page->list()->viewport(), button, Qt::NoModifier, layout.rect(region).center());
    }

    // An empty list means that no menu is open, so comparing titles also proves that the menu is
    // there.
    static QStringList menuTitles(MyCollect *page)
    {
        QStringList out;
        if (PopupMenu *menu = page->openMenu()) {
            for (const MenuItemProvider &item : menu->items())
                out << item.title;
        }
        return out;
    }

    // The page gets a pointer to this, so it is a fixture member, which outlasts the test body.
    RecordingActions actions;
};

TEST_F(MyCollectTest, FiltersAndSearchShowWhatTheyShould)
{
    // The log may already hold drop lines from earlier loads, so the count is taken before and
    // after, and only the difference is compared.
    const QString logBefore = diagnosticsLog();
    MyCollect *page = openPage();
    EXPECT_EQ(page->navBar()->title(), QStringLiteral("收藏"));
    EXPECT_EQ(page->searchField()->placeholderText(), QStringLiteral("搜索内容"));
    const QStringList everything{kIdless, kReportText, kFile, kVideo, kImage, kWordsThenLink, kLink};
    EXPECT_EQ(contents(page->allRecords()), everything) << "malformed records are left out, the rest stay";
    EXPECT_EQ(contents(page->shownRecords()), everything);
    EXPECT_EQ(page->cardModel()->rowCount(), everything.size() + 1) << "the header row, then the cards";
    const QString log = diagnosticsLog();
    EXPECT_EQ(log.count(QStringLiteral("collect.record.dropped")) -
                  logBefore.count(QStringLiteral("collect.record.dropped")),
              3);
    EXPECT_TRUE(log.contains(QStringLiteral("collect.record.dropped typeNotInteger")));
    EXPECT_TRUE(log.contains(QStringLiteral("collect.record.dropped typeMissing")));

    struct Step {
        const char *what;
        int tap;            // a filter label to click, 0 none
        // An empty string is not the same as nullptr here: "" clears the field, while nullptr
        // leaves its text alone.
        const char *typing; // the search field's new text, nullptr unchanged
        int filter;
        QStringList shown;
    };
    // The steps share one page and each starts from the state the one before left, so their order
    // matters. With filter 3 active, typing "report" shows the text and the file, whose JSON holds
    // "report.pdf", yet the filter stays 3. Clearing the field brings back the file alone, and
    // tapping 3 again sets the filter to 0. With "https" typed, tapping 3 then changes the filter
    // value but not the five records shown.
    const Step steps[] = {
        {"links: a text that begins with an address", 4, nullptr, 4, {kLink}},
        {"texts", 1, nullptr, 1, {kIdless, kReportText, kWordsThenLink, kLink}},
        {"pictures and videos", 2, nullptr, 2, {kVideo, kImage}},
        {"files", 3, nullptr, 3, {kFile}},
        {"a search while files are active matches every type", 0, "report", 3, {kReportText, kFile}},
        {"the search is case-sensitive", 0, "Report", 3, {}},
        {"clearing the search shows the files again", 0, "", 3, {kFile}},
        {"the active filter tapped again shows all", 3, nullptr, 0, everything},
        {"a filter tap keeps the search text", 0, "https", 0, {kFile, kVideo, kImage, kWordsThenLink, kLink}},
        {"files with a search text: the search wins",
         3,
         nullptr,
         3,
         {kFile, kVideo, kImage, kWordsThenLink, kLink}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        if (s.tap)
            QTest::mouseClick(page->filterLabel(s.tap), Qt::LeftButton);
        if (s.typing)
            page->searchField()->setText(QString::fromUtf8(s.typing));
        EXPECT_EQ(page->filter(), s.filter);
        EXPECT_EQ(contents(page->shownRecords()), s.shown);
        EXPECT_EQ(page->cardModel()->rowCount(), s.shown.size() + 1);
        // Exactly the active label is blue. With filter 0 no label matches, so all four have to be
        // grey.
        for (int f = 1; f <= 4; ++f)
            EXPECT_EQ(page->filterLabel(f)->palette().color(QPalette::WindowText).rgba(),
                      f == s.filter ? 0xFF0063FFu : 0xFF999999u);
    }
}

TEST_F(MyCollectTest, CardsShowEachKindAndOpenIt)
{
    // All three types are integers, so the records are read and get cards. The first two bodies do
    // not parse as their type needs and type 13 has no card of its own, so each ends up with the
    // "empty" region.
    control().addCollection(kOwn, Json{{"content", "not a video body"}, {"type", "6"}, {"id", 950}});
    control().addCollection(kOwn, Json{{"content", "{\"fileName\":3"}, {"type", "5"}, {"id", 951}});
    control().addCollection(kOwn, Json{{"content", "a red packet"}, {"type", "13"}, {"id", 952}});
    MyCollect *page = openPage();

    const RowLayout text = layoutOf(page, kReportText);
    EXPECT_TRUE(text.contains(QStringLiteral("text")));
    EXPECT_EQ(text.text(QStringLiteral("name")), QStringLiteral("Pia"));
    EXPECT_FALSE(text.text(QStringLiteral("time")).isEmpty());

    const RowLayout image = layoutOf(page, kImage);
    EXPECT_EQ(image.rect(QStringLiteral("image")).size(), QSize(120, 220));
    const RowLayout video = layoutOf(page, kVideo);
    EXPECT_EQ(video.rect(QStringLiteral("video")).size(), QSize(100, 200));
    EXPECT_EQ(video.rect(QStringLiteral("play")).center(), video.rect(QStringLiteral("video")).center());
    const RowLayout file = layoutOf(page, kFile);
    EXPECT_EQ(file.rect(QStringLiteral("file")).width(), 258);
    EXPECT_EQ(file.text(QStringLiteral("file.name")), QStringLiteral("report.pdf"));
    // The expected text comes from the app's own formatter, so this checks that the card passes on
    // fileLength, not how a size is worded.
    EXPECT_EQ(file.text(QStringLiteral("file.size")), OtherUtils::formatFileSize(QStringLiteral("2048")));
    for (const char *content : {"not a video body", "{\"fileName\":3", "a red packet"}) {
        SCOPED_TRACE(content);
        const RowLayout other = layoutOf(page, QString::fromUtf8(content));
        EXPECT_TRUE(other.contains(QStringLiteral("empty")));
        for (const char *region : {"text", "image", "video", "file"})
            EXPECT_FALSE(other.contains(QString::fromLatin1(region))) << region;
    }

    clickRegion(page, kImage, QStringLiteral("image"), Qt::LeftButton);
    clickRegion(page, kVideo, QStringLiteral("play"), Qt::LeftButton);
    clickRegion(page, kFile, QStringLiteral("file.name"), Qt::LeftButton);
    // Adds no call: the list compared below has no entry for it.
    clickRegion(page, QStringLiteral("not a video body"), QStringLiteral("card"), Qt::LeftButton);
    const RowLayout link = layoutOf(page, kLink);
    // The click lands 10 right and 8 down from the corner of the text, on the start of the
    // address. The centre of the box could lie beside the words.
    const QRect linkBox = link.rect(QStringLiteral("text"));
    QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier,
                      linkBox.topLeft() + QPoint(10, 8));
    EXPECT_EQ(
        actions.calls,
        (QStringList{QStringLiteral("image:") + kImage, QStringLiteral("video:https://v.example/v.mp4"),
                     QStringLiteral("file:https://f.example/report.pdf"), QStringLiteral("link:") + kLink}));
}

TEST_F(MyCollectTest, TheMenuDeletesUnderAFilterAndOffersNoDeleteWithoutAnId)
{
    MyCollect *page = openPage();
    clickRegion(page, kIdless, QStringLiteral("card"), Qt::RightButton);
    EXPECT_EQ(menuTitles(page), QStringList{QStringLiteral("转发")}) << "no id, no delete";
    page->openMenu()->dismiss();
    // Lets the dismissed menu finish closing before another one is opened.
    test_wait::drain();

    QTest::mouseClick(page->filterLabel(2), Qt::LeftButton);
    page->searchField()->setText(QString());
    ASSERT_EQ(contents(page->shownRecords()), (QStringList{kVideo, kImage}));
    clickRegion(page, kImage, QStringLiteral("card"), Qt::RightButton);
    ASSERT_EQ(menuTitles(page), (QStringList{QStringLiteral("转发"), QStringLiteral("删除")}));
    // Created after the first load, so the signal it waits for can only come from the reload that
    // follows the deletion.
    QSignalSpy reloaded(page, &MyCollect::loadFinished);
    // Index 1 is the delete item, as the titles asserted above show. The grid's itemClicked is
    // called directly, without a mouse position.
    page->openMenu()->grid()->itemClicked(page->openMenu()->items().at(1));
    ASSERT_TRUE(test_wait::forSpy(reloaded));
    EXPECT_FALSE(contents(page->allRecords()).contains(kImage));
    EXPECT_EQ(page->shownRecords().size(), page->allRecords().size()) << "a reload shows every record";
    EXPECT_EQ(page->filter(), 2) << "the filter keeps its value";
    // Looks at the service's own records, since the page's list alone could not tell a real
    // deletion from a local one.
    for (const Json &r : MessageEndpoints::of(dev()).collections(kOwn))
        EXPECT_NE(json_util::text(r, "content"), kImage) << "the service deleted it";
}

TEST_F(MyCollectTest, ALongPressOpensTheMenuAndADragDoesNot)
{
    // With the manual clock, time for the long press moves only through advance(), so the limit
    // can be tested to the millisecond without sleeping.
    ui_clock::setManual(true);
    MyCollect *page = openPage();
    const RowLayout layout = layoutOf(page, kReportText);
    const QPoint at = layout.rect(QStringLiteral("card")).center();
    QTest::mousePress(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // One millisecond short of the interval nothing opens; the next advance reaches it exactly and
    // the menu appears while the button is still down.
    ui_clock::advance(MyCollect::longPressInterval - std::chrono::milliseconds(1));
    EXPECT_EQ(page->openMenu(), nullptr);
    ui_clock::advance(std::chrono::milliseconds(1));
    EXPECT_EQ(menuTitles(page), (QStringList{QStringLiteral("转发"), QStringLiteral("删除")}));
    QTest::mouseRelease(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    page->openMenu()->dismiss();
    test_wait::drain();

    QTest::mousePress(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    // Built by hand so that the event states the left button as held, which makes it a drag. The
    // changed button is NoButton, as is usual for a move.
    QMouseEvent move(QEvent::MouseMove, QPointF(at + QPoint(0, 30)),
                     page->list()->viewport()->mapToGlobal(QPointF(at + QPoint(0, 30))), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(page->list()->viewport(), &move);
    // Twice the interval passes, so a press that was merely delayed by the drag, not cancelled,
    // would show its menu here.
    ui_clock::advance(MyCollect::longPressInterval * 2);
    EXPECT_EQ(page->openMenu(), nullptr);
    QTest::mouseRelease(page->list()->viewport(), Qt::LeftButton, Qt::NoModifier, at + QPoint(0, 30));
}

TEST_F(MyCollectTest, ForwardingACollectedImageSendsAnImageMessage)
{
    // Friend and conversation have to exist on the service before the session list is fetched and
    // the picker looks for "p1".
    befriend(QStringLiteral("p1"), QStringLiteral("Pia"));
    ConversationEndpoints::of(dev()).putConversation(
        kOwn, Json{{"id", "p1"}, {"chatType", 0}, {"nickName", "Pia"}});
    connect();
    run(SessionVm::instance().getNewSessionList(false));
    MyCollect *page = openPage();
    clickRegion(page, kImage, QStringLiteral("card"), Qt::RightButton);
    ASSERT_NE(page->openMenu(), nullptr);
    page->openMenu()->grid()->itemClicked(page->openMenu()->items().at(0));
    ASSERT_TRUE(test_wait::until([&] { return qobject_cast<SelectPeople *>(nav().topPage()); }));
    auto *picker = qobject_cast<SelectPeople *>(nav().topPage());
    // Being the top page is not enough: the rows have to be loaded before one can be tapped.
    ASSERT_TRUE(test_wait::until([&] { return picker->isLoaded(); }));
    tapRow(picker, QStringLiteral("p1"));
    picker->completeButton()->click();
    ASSERT_TRUE(test_wait::until([&] { return !dev().im().framesOfType(Protocol::kData).isEmpty(); }));
    QList<Protocol> chats;
    // Data frames can have other kinds, so the wait is for one with typeu 3. The list is cleared
    // on each poll because all recorded frames are walked again; without that, one message could
    // be counted several times and break the size check below.
    ASSERT_TRUE(test_wait::until([&] {
        chats.clear();
        for (const ImService::RecordedFrame &f : dev().im().framesOfType(Protocol::kData))
            if (f.frame && f.frame->typeu == 3)
                chats << *f.frame;
        return !chats.isEmpty();
    }));
    ASSERT_EQ(chats.size(), 1);
    // A missing or unreadable body becomes an empty object, so the checks below fail with a
    // message and nothing is dereferenced. The default of -1 keeps an absent "ty" apart from a
    // real value.
    const Json body = json_util::parse(chats.at(0).dataContent.value_or(QString())).value_or(Json::object());
    EXPECT_EQ(json_util::integer(body, "ty", -1), 1);
    EXPECT_EQ(json_util::text(body, "m"), kImage);
    EXPECT_TRUE(test_wait::until([&] { return toast() == QStringLiteral("操作成功"); }));
}

TEST_F(MyCollectTest, TheControlSideKeepsARawRecordOverHttp)
{
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(dev().baseUrl() + QStringLiteral("/devservice/collections")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // The type "x" would make the page drop this record, but the control side stores it without
    // judging the type.
    const Json raw{{"uid", "u1"}, {"content", "raw"}, {"type", "x"}};
    std::unique_ptr<QNetworkReply> reply(
        network.post(request, json_util::dumpUtf8(Json{{"uid", "u1"}, {"record", raw}})));
    ASSERT_TRUE(test_wait::until([&] { return reply->isFinished(); }));
    const Json answer = json_util::parse(reply->readAll()).value_or(Json::object());
    EXPECT_EQ(json_util::integer(answer, "status"), 10000);
    ASSERT_FALSE(MessageEndpoints::of(dev()).collections(kOwn).isEmpty());
    // The new record is first, ahead of those from SetUp, because the service lists the newest
    // first.
    EXPECT_EQ(MessageEndpoints::of(dev()).collections(kOwn).first(), raw) << "kept exactly as given";

    // A record that is a string and not an object is turned down. The verdict is in the body's
    // status: 10001 here against 10000 above.
    std::unique_ptr<QNetworkReply> refused(
        network.post(request, json_util::dumpUtf8(Json{{"uid", "u1"}, {"record", "x"}})));
    ASSERT_TRUE(test_wait::until([&] { return refused->isFinished(); }));
    EXPECT_EQ(json_util::integer(json_util::parse(refused->readAll()).value_or(Json::object()), "status"),
              10001);
}

TEST(CollectMessageEntityTest, TheTypeDecidesWhetherARecordReads)
{
    struct Case {
        const char *json;
        std::optional<std::int64_t> type; // none: refused
        const char *reason;
    };
    // An integer may come as a number or as text, with spaces around it allowed: " 5 " reads as 5.
    // A boolean or a fraction is refused, not converted, and null counts as missing. The reason is
    // compared only for refused cases, so the empty ones are placeholders.
    const Case cases[] = {
        {R"({"type":"1"})", 1, ""},
        {R"({"type":6})", 6, ""},
        {R"({"type":" 5 "})", 5, ""},
        {R"({"type":"abc"})", std::nullopt, "typeNotInteger"},
        {R"({"type":"1.5"})", std::nullopt, "typeNotInteger"},
        {R"({"type":1.5})", std::nullopt, "typeNotInteger"},
        {R"({"type":true})", std::nullopt, "typeNotInteger"},
        {R"({"type":null})", std::nullopt, "typeMissing"},
        {R"({})", std::nullopt, "typeMissing"},
        {R"([1])", std::nullopt, "notAnObject"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        QString reason;
        // The parse result is dereferenced unchecked, so every case has to be valid JSON, even
        // those the entity refuses.
        const auto e = CollectMessageEntity::fromJson(*json_util::parse(QByteArray(c.json)), &reason);
        EXPECT_EQ(e.has_value(), c.type.has_value());
        if (e)
            EXPECT_EQ(e->type, *c.type);
        else
            EXPECT_EQ(reason, QString::fromLatin1(c.reason));
    }

    // Optional keys: mistyped ones are absent; an id may come as text; toJson writes the eight keys in order.
    const auto e = CollectMessageEntity::fromJson(
        *json_util::parse(QByteArray(R"({"fromName":5,"type":"0","id":"12","content":"hi","uid":"u1"})")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->id, 12);
    EXPECT_FALSE(e->fromName.has_value());
    // Compared as text, so key order counts. Absent values are written as null, not left out, and
    // the type "0" and the id "12" come back as numbers.
    EXPECT_EQ(
        json_util::dump(e->toJson()),
        QStringLiteral(
            R"({"id":12,"uid":"u1","content":"hi","fingerprint":null,"fromUid":null,"createTime":null,"type":0,"fromName":null})"));
}

} // namespace my_collect_test
