/*
 * Checks how circle post cards are laid out and what a tap on them opens. The first three tests
 * call the time, address and picture grid helpers directly and need no window. The others build on
 * the shared fixture: a list or a single card is put on a navigator, the named regions of its
 * layout are read back, and clicks are sent to them. Results show up as the page on top of the
 * navigator, its depth and the count of login prompts. Each test loads the Chinese texts first,
 * because expected strings are either read from S::current() or written out in Chinese.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include "app/components/image_viewer.h"
#include "app/dynamics/widgets/markup_text_view.h"
#include "app/utils/oss_image_util.h"
#include "app/video_feed/video_feed_view.h"
#include "app/views/uzone/circle_details_image.h"
#include "app/views/uzone/utils/time_format_utils.h"
#include "app/views/uzone/widget/circle_image_item.h"
#include "app/views/uzone/widget/circle_item.h"
#include "tests/circle_cards/circle_cards_fixture.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace circle_card_rows_test {

using namespace circle_cards_fixture;

// Ages go by elapsed time, not by calendar day: 47 hours before noon on 16 December is 13:00 on
// the 14th, yet it still reads as yesterday, and 48 hours gives two days. Units round down, so 59
// minutes 59 seconds shows 59 minutes and 61 minutes shows one hour. From 30 days on the date
// itself appears, here 2026-11-16.
TEST(CircleFormatTime, RelativeTextsAndTheDate)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // A fixed moment is passed to formatTime, so the expected texts do not depend on the day the
    // test runs.
    const QDateTime now(QDate(2026, 12, 16), QTime(12, 0, 0));
    // A negative argument gives a moment in the future: at(-300) is 12:05:00 on the same day.
    const auto at = [&](qint64 secondsAgo) {
        return now.addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    };
    // Besides the unit borders, the table holds the odd inputs: a future time counts as just now,
    // an empty text stays empty, and a text that is no date comes back unchanged.
    const struct {
        QString time;
        QString shown;
    } cases[] = {
        {at(59), S::current()->time_just_now()},
        {at(60), QStringLiteral("1分钟前")},
        {at(59 * 60 + 59), QStringLiteral("59分钟前")},
        {at(61 * 60), QStringLiteral("1小时前")},
        {at(24 * 3600), QStringLiteral("昨天")},
        {at(47 * 3600), QStringLiteral("昨天")},
        {at(48 * 3600), QStringLiteral("2天前")},
        {at(29 * 86400), QStringLiteral("29天前")},
        {at(30 * 86400), QStringLiteral("2026-11-16")},
        {at(-5 * 60), S::current()->time_just_now()},
        {QString(), QString()},
        {QStringLiteral("x"), QStringLiteral("x")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TimeFormatUtils::formatTime(c.time, now), c.shown) << c.time.toStdString();
}

// An address needs both an http or https scheme and a picture ending in lower case, so .JPG fails
// although .jpeg passes, and a bare "x/a.png" fails for want of a scheme.
TEST(CircleValidUrl, OnlyWebPicturesWithTheirEndingAsWritten)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const struct {
        const char *url;
        bool valid;
    } cases[] = {
        {"https://x/a.webp", true},
        {"http://x/a.jpeg", true},
        {"https://x/a.gif", true},
        {"https://x/a.JPG", false},
        {"ftp://x/a.jpg", false},
        {"https://x/a.mp4", false},
        {"", false},
        {"x/a.png", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CirclePostDelegate::_isValidUrl(QString::fromLatin1(c.url)), c.valid) << c.url;
    EXPECT_FALSE(CirclePostDelegate::_isValidCoverPicture({}));
    EXPECT_FALSE(CirclePostDelegate::_isValidCoverPicture({QStringLiteral("https://x/a.mp4")}));
    // One valid picture anywhere in the list is enough: the leading .mp4 does not rule out the
    // .png after it.
    EXPECT_TRUE(CirclePostDelegate::_isValidCoverPicture(
        {QStringLiteral("https://x/a.mp4"), QStringLiteral("https://x/b.png")}));
}

// Squares are 120 wide with gaps of 5, so neighbours start 125 apart and a full row takes 3 * 120
// + 2 * 5 = 370. A lone picture gets a 120 by 250 box instead.
TEST(CircleImageGrid, OneTallTileOrUpToNineSquaresInThreeColumns)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QPoint origin(10, 20);
    const QList<QRect> one = CircleImageItem::tiles(1, origin);
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0], QRect(10, 20, 120, 250));
    const QList<QRect> two = CircleImageItem::tiles(2, origin);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[1], QRect(10 + 125, 20, 120, 120));
    const QList<QRect> many = CircleImageItem::tiles(12, origin);
    // Twelve pictures are cut to nine tiles; the last one sits in the third column and third row,
    // two steps of 125 from the origin both ways.
    ASSERT_EQ(many.size(), 9);
    EXPECT_EQ(many[8], QRect(10 + 250, 20 + 250, 120, 120));
    EXPECT_EQ(CircleImageItem::height(12), 370);
    EXPECT_TRUE(CircleImageItem::tiles(0, origin).isEmpty());
    EXPECT_EQ(CircleImageItem::height(0), 0);
    // imgList applies the same limit of nine to the addresses, which keeps them in step with the
    // tiles.
    EXPECT_EQ(CircleImageItem::imgList(QStringList(12, QStringLiteral("u"))).size(), 9);
    // A column narrower than three tiles gets narrower squares; the lone picture keeps its box.
    const QList<QRect> narrow = CircleImageItem::tiles(3, origin, 320);
    // Two gaps leave 310 of the 320, and a third of that rounds down to 103. With the gap the step
    // is 108, so the third square starts 216 from the origin.
    EXPECT_EQ(narrow[2], QRect(10 + 2 * 108, 20, 103, 103));
    EXPECT_LE(narrow[2].right(), origin.x() + 320);
    // Four pictures need two rows, so the height is two narrowed squares and one gap, 211.
    EXPECT_EQ(CircleImageItem::height(4, 320), 2 * 103 + 5);
    EXPECT_EQ(CircleImageItem::tiles(1, origin, 320)[0].size(), QSize(120, 250));
}

// One case of a card's layout: which regions it has, which it lacks, and some texts.
struct RowCase {
    const char *name;
    Variant variant;
    Json post;
    // Regions in neither list are not checked, so a case names just the ones it is about.
    QStringList present;
    QStringList absent;
    // Pairs of region name and expected text. For pictures the text is an address or asset path,
    // and for the heart and the fold arrow it is a state such as "liked" or "down".
    QList<QPair<QString, QString>> texts;
};

// An empty subclass gives these tests a suite name of their own, since TEST_F takes the suite name
// from the fixture class.
class CircleCardRows : public CircleCards {};

TEST_F(CircleCardRows, LayoutTable)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QString video = QStringLiteral("https://pic.example.org/v.jpg");
    // Several cases work in pairs that differ in one field. An oldIsDelStatus of 0 shows the
    // deleted notice and drops the pictures, while 1 keeps both quote and grid. A circleId of "0"
    // leaves room for the topic tags, while "12" with a name shows the circle chip in their place.
    // Feed covers go through convertUrl at 480, home covers keep the address as it is, and a video
    // whose only address ends in .mp4 gets neither cover nor play button.
    const QList<RowCase> cases = {
        {"bare author",
         Variant::feed,
         post({{"userId", "10004"}, {"type", 0}}),
         {"text", "time"},
         {"avatar", "name", "more", "comment", "like"},
         {{"text", "hello"}}},
        {"feed text only",
         Variant::feed,
         post({{"type", 0}, {"likeTotal", 7}, {"commentTotal", 2}, {"distanceStr", "1.2km"}}),
         {"avatar", "name", "more", "text", "time", "comment", "like", "heart"},
         {"grid:0", "cover", "play"},
         {{"name", "张三"},
          {"like", "7"},
          {"comment", "2"},
          {"time", "2026-12-16 08:00:00  1.2km"},
          {"heart", "unliked"},
          {"avatar", "a1"}}},
        {"feed pictures",
         Variant::feed,
         post({{"type", 1}, {"fileUrls", urls(4)}, {"isLike", 1}}),
         {"grid:0", "grid:3"},
         {"grid:4", "cover"},
         {{"grid:0", OssImageUtil::convertUrl(QStringLiteral("https://pic.example.org/p0.jpg"), 720)},
          {"heart", "liked"}}},
        {"feed video",
         Variant::feed,
         post({{"type", 2}, {"fileUrls", Json::array({video.toStdString()})}}),
         {"cover", "play"},
         {"grid:0"},
         {{"cover", OssImageUtil::convertUrl(video, 480)}}},
        {"feed video without an address",
         Variant::feed,
         post({{"type", 2}}),
         {"text"},
         {"cover", "play"},
         {}},
        {"home pinned folded",
         Variant::home,
         post({{"isTop", 1}, {"type", 1}, {"fileUrls", urls(2)}, {"circleId", "12"}, {"circleName", "摄影"}}),
         {"top", "fold", "text", "avatar"},
         {"more", "grid:0", "circle", "time", "like", "comment", "share"},
         {{"top", "置顶"}, {"fold", "down"}}},
        {"home repost of a deleted post",
         Variant::home,
         post({{"oldPostId", 5}, {"oldIsDelStatus", 0}, {"type", 1}, {"fileUrls", urls(1)}}),
         {"quote.label", "quote", "more", "share"},
         {"text", "grid:0"},
         {{"quote.label", "原贴："}, {"quote", "原贴已删除"}}},
        {"home repost of a kept post",
         Variant::home,
         post({{"oldPostId", 5}, {"oldIsDelStatus", 1}, {"type", 1}, {"fileUrls", urls(1)}}),
         {"quote.label", "quote", "grid:0"},
         {"text", "grid:1"},
         {{"quote", "hello"}}},
        {"home topic tags",
         Variant::home,
         post({{"circleId", "0"}, {"tagse", Json::array({"旅行", "美食"})}}),
         {"tag:0", "tag:1"},
         {"circle", "tag:2"},
         {{"tag:0", "#旅行"}, {"tag:1", "#美食"}}},
        {"home circle chip",
         Variant::home,
         post({{"circleId", "12"}, {"circleName", "摄影"}, {"tagse", Json::array({"旅行"})}}),
         {"circle"},
         {"tag:0"},
         {{"circle", "摄影"}}},
        {"home plain author",
         Variant::home,
         post({{"vipType", 0}, {"circleMasterType", 0}}),
         {"name"},
         {"vip", "role", "level"},
         {}},
        {"home VIP leader",
         Variant::home,
         post({{"vipType", 1}, {"circleMasterType", 1}, {"circleLevel", 3}}),
         {"vip", "role", "level"},
         {},
         {{"vip", "assets/dynamics/img_vip.gif"},
          {"role", "圈主"},
          {"level", "assets/images/more/img_3denji.png"}}},
        {"home SVIP sub-leader",
         Variant::home,
         post({{"vipType", 2}, {"circleMasterType", 2}}),
         {"vip", "role"},
         {"level"},
         {{"vip", "assets/dynamics/img_svip.gif"}, {"role", "小圈主"}}},
        {"home video cover",
         Variant::home,
         post({{"type", 2}, {"fileUrls", Json::array({video.toStdString()})}}),
         {"cover", "play"},
         {},
         {{"cover", video}}},
        {"home video of no picture address",
         Variant::home,
         post({{"type", 2}, {"fileUrls", Json::array({"https://pic.example.org/v.mp4"})}}),
         {"time"},
         {"cover", "play"},
         {}},
    };
    for (const RowCase &c : cases) {
        // Puts the case name into each failure message, because the checks below share the same
        // lines for all cases.
        SCOPED_TRACE(c.name);
        // open() overwrites the window pointer and TearDown deletes just the last one, so the
        // previous case's window has to go first. On the first round the pointer is null and the
        // delete does nothing.
        delete window;
        window = nullptr;
        open(c.variant, {c.post});
        const RowLayout l = layoutOf(0);
        for (const QString &name : c.present)
            EXPECT_TRUE(l.contains(name)) << name.toStdString();
        for (const QString &name : c.absent)
            EXPECT_FALSE(l.contains(name)) << name.toStdString();
        for (const auto &[name, text] : c.texts)
            EXPECT_EQ(l.text(name), text) << name.toStdString();
    }
}

TEST_F(CircleCardRows, APinnedCardUnfoldsWithItsArrowAndKeepsNoMoreButton)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    open(
        Variant::home,
        {post(
            {{"isTop", 1}, {"type", 1}, {"fileUrls", urls(2)}, {"circleId", "12"}, {"circleName", "摄影"}})});
    // Measured before the tap, as the folded height can no longer be read once the card has
    // opened.
    const int folded = list->visualRect(model->index(0)).height();
    tap(0, QStringLiteral("fold"));
    // The tap changes the row's height, so the list is laid out again at once, before the new
    // regions and rectangle are read.
    list->doItemsLayout();
    RowLayout l = layoutOf(0);
    EXPECT_EQ(l.text(QStringLiteral("fold")), QStringLiteral("up"));
    for (const char *name : {"grid:0", "grid:1", "circle", "time", "like", "comment", "share"})
        EXPECT_TRUE(l.contains(QString::fromLatin1(name))) << name;
    // Unfolding brings back the regions that the folded card lacks, except this one: a pinned card
    // on the home list goes without it in both states.
    EXPECT_FALSE(l.contains(QStringLiteral("more")));
    EXPECT_GT(list->visualRect(model->index(0)).height(), folded);
    EXPECT_EQ(nav->depth(), 1) << "the arrow opens nothing";

    // tap() looks up the arrow's rectangle afresh, so it is hit wherever the unfolded card has put
    // it.
    tap(0, QStringLiteral("fold"));
    list->doItemsLayout();
    l = layoutOf(0);
    EXPECT_EQ(l.text(QStringLiteral("fold")), QStringLiteral("down"));
    EXPECT_FALSE(l.contains(QStringLiteral("grid:0")));
}

TEST_F(CircleCardRows, FeedTapsOpenByKindAndTheBareAuthorOpensNothing)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The four posts cover text, pictures, video and the author 10004, whose card is the bare one.
    // The height of 2000 instead of the default 800 gives them room.
    open(Variant::feed,
         {post({{"id", 1}, {"type", 0}}), post({{"id", 2}, {"type", 1}, {"fileUrls", urls(1)}}),
          post({{"id", 3}, {"type", 2}, {"fileUrls", urls(1)}}), post({{"id", 4}, {"userId", "10004"}})},
         2000);
    // Nobody is signed in: the feed card opens without asking.
    tap(0, QStringLiteral("text"));
    auto *details = topAs<CircleDetailsImage>();
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->id(), 1);
    // Back to the list before the next tap; otherwise topAs() could find this page again and the
    // following check would prove nothing.
    nav->pop();
    tap(1, QStringLiteral("time"));
    ASSERT_NE(topAs<CircleDetailsImage>(), nullptr);
    EXPECT_EQ(topAs<CircleDetailsImage>()->record().id.value_or(0), 2);
    nav->pop();
    tap(2, QStringLiteral("cover"));
    auto *videos = topAs<VideoFeedView>();
    ASSERT_NE(videos, nullptr);
    // The video page receives the tapped post alone, not the whole list.
    ASSERT_EQ(videos->posts().size(), 1);
    EXPECT_EQ(videos->posts()[0].id.value_or(0), 3);
    EXPECT_EQ(videos->mode(), 2);
    nav->pop();
    tap(3, QStringLiteral("text"));
    tap(3, QStringLiteral("time"));
    // Depth 1 is the list page by itself, so neither tap on the bare card pushed anything.
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(loginPrompts, 0);

    // The more button asks for an account first.
    tap(0, QStringLiteral("more"));
    EXPECT_EQ(loginPrompts, 1);
}

TEST_F(CircleCardRows, HomeTapsAskForAnAccountThenOpenVideosByDataTypeOrKind)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    // The second post has type 1, the kind used for pictures, but dataType 2. It must open as a
    // video, which shows that dataType counts even when type says otherwise.
    open(Variant::home, {post({{"id", 1}, {"type", 0}}), post({{"id", 2}, {"type", 1}, {"dataType", 2}})});
    tap(0, QStringLiteral("text"));
    EXPECT_EQ(loginPrompts, 1);
    EXPECT_EQ(topAs<CircleDetailsImage>(), nullptr);

    // The list stays as it was built; the account is looked up when a card is tapped, so signing
    // in now is enough to change the outcome.
    signInAs(kViewer);
    tap(0, QStringLiteral("comment"));
    ASSERT_NE(topAs<CircleDetailsImage>(), nullptr);
    EXPECT_EQ(topAs<CircleDetailsImage>()->id(), 1);
    nav->pop();
    tap(1, QStringLiteral("text"));
    ASSERT_NE(topAs<VideoFeedView>(), nullptr);
    EXPECT_EQ(topAs<VideoFeedView>()->mode(), 2);
}

TEST_F(CircleCardRows, TheGridOpensTheViewerOnTheTappedOfTheShownPictures)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    open(Variant::feed, {post({{"type", 1}, {"fileUrls", urls(12)}})});
    // Region numbers start at 0, so of twelve pictures grid:8 is the ninth and last one shown.
    const RowLayout l = layoutOf(0);
    EXPECT_TRUE(l.contains(QStringLiteral("grid:8")));
    EXPECT_FALSE(l.contains(QStringLiteral("grid:9")));
    tap(0, QStringLiteral("grid:8"));
    // The viewer may come up some time after the click, so the test waits for it before reading
    // from it.
    ASSERT_TRUE(test_wait::until([&] { return topAs<ImageViewer>() != nullptr; }));
    // The viewer gets the nine shown pictures, not all twelve, so its index matches the tile
    // number.
    EXPECT_EQ(topAs<ImageViewer>()->count(), 9);
    EXPECT_EQ(topAs<ImageViewer>()->currentIndex(), 8);
}

TEST_F(CircleCardRows, TheDetailCardHasNoMoreButtonSelectableWholeTextAndOpensNothing)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    openWindow();
    QString longText;
    // Thirty rounds of a 12-character phrase make 360 characters, long enough for the feed card
    // further down to fold them.
    for (int i = 0; i < 30; ++i)
        longText += QStringLiteral("这是一段很长的帖子内容，");
    auto *item = new CircleItem(record(post({{"type", 0}, {"content", longText.toStdString()}})));
    auto *page = nav->topWidget();
    item->setParent(page);
    // The card's height follows from its width, so it is sized for the window's 400 before its
    // regions are read.
    item->resize(400, item->heightForWidth(400));
    // Qt does not show a child by itself when it is added to a parent that is already visible.
    item->show();
    const RowLayout l = item->currentLayout();
    EXPECT_FALSE(l.contains(QStringLiteral("more")));
    EXPECT_FALSE(l.contains(QStringLiteral("text.more"))) << "the whole text";
    ASSERT_NE(item->textView(), nullptr);
    EXPECT_TRUE(item->textView()->selectionEnabled());
    EXPECT_EQ(item->textView()->text(), longText);
    QTest::mouseClick(item, Qt::LeftButton, {}, l.rect(QStringLiteral("time")).center());
    // The text is a widget of its own, so a click on the card does not cover it and it gets a
    // separate one.
    QTest::mouseClick(item->textView(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(nav->depth(), 1);

    // The same post in a feed folds its text.
    delete window;
    window = nullptr;
    open(Variant::feed, {post({{"type", 0}, {"content", longText.toStdString()}})});
    EXPECT_EQ(layoutOf(0).text(QStringLiteral("text.more")), S::current()->circle_read_more());
}

} // namespace circle_card_rows_test
