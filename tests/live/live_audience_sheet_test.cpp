// The live room's audience sheet against the devservice: the people ranked by their gifts, twenty to a
// page, refreshed and loaded on, and a refused page that keeps the rows and is asked again.
#include "tests/live/live_room_fixture.h"

#include <QImage>
#include <QPainter>
#include <QPushButton>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/views/live/view/live_audience_sheet.h"
#include "app/views/live/view/live_room_screen.h"

namespace live_audience_sheet_test {
namespace {

using live::AudienceRankDelegate;
using live::DialogAudienceListView;

const QString kAudiencePath = QStringLiteral("io-live/api/live/queryAudienceList");

class LiveAudienceSheetTest : public LiveRoomFixture {
protected:
    // `count` more people join the room; the n-th of all gave n coins, so the last to join ranks first.
    void peopleJoin(int count)
    {
        for (int i = 0; i < count; ++i) {
            const int n = ++m_people;
            const QByteArray uid = "a" + QByteArray::number(n);
            const QByteArray phone = "139000000" + QByteArray::number(10 + n);
            const QByteArray name = "观众" + QByteArray::number(n);
            const account_users::User who =
                account_users::add(dev(), uid.constData(), phone.constData(), name.constData());
            joins(who);
            LiveEndpoints::of(dev()).setGiftIncome(kCode, who.uid, double(n));
        }
    }
    std::unique_ptr<DialogAudienceListView> openSheet()
    {
        auto sheet = std::make_unique<DialogAudienceListView>(kCode, kNo);
        sheet->resize(375, DialogAudienceListView::kHeight);
        sheet->show();
        EXPECT_TRUE(idle(*sheet));
        return sheet;
    }
    static bool idle(const DialogAudienceListView &sheet)
    {
        return test_wait::until([&] { return !sheet.model()->isLoading(); });
    }
    // The page number of each audience request, in order.
    QList<qint64> pagesAsked()
    {
        QList<qint64> pages;
        for (const DevService::Request &request : dev().requestsFor(kAudiencePath))
            pages << request.params().value("pageNo", qint64(-1));
        return pages;
    }
    static QString regionText(const DialogAudienceListView &sheet, int row, const QString &region)
    {
        const QModelIndex index = sheet.model()->index(row);
        return sheet.delegate()->layoutInView(sheet.list(), index).text(region);
    }
    // Whether the rank of `row` is painted in red.
    static bool rankIsRed(const DialogAudienceListView &sheet, int row)
    {
        const QModelIndex index = sheet.model()->index(row);
        const QRect box = sheet.delegate()->layoutInView(sheet.list(), index).rect(QStringLiteral("rank"));
        QImage image(sheet.list()->viewport()->size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        sheet.list()->viewport()->render(&image);
        for (int y = box.top(); y <= box.bottom(); ++y) {
            for (int x = box.left(); x <= box.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.red() > 200 && c.green() < 120 && c.blue() < 120)
                    return true;
            }
        }
        return false;
    }

    int m_people = 0;
};

} // namespace

// Seven people: seven rows in the order of their gifts, ranks from 1 with the first three in red, the
// income at the right, and no more to load.
TEST_F(LiveAudienceSheetTest, SevenPeopleRankedByGiftsWithTheFirstThreeRed)
{
    peopleJoin(7);
    const auto sheet = openSheet();
    ASSERT_EQ(sheet->model()->size(), 7);
    EXPECT_FALSE(sheet->model()->hasMore());
    EXPECT_EQ(pagesAsked(), QList<qint64>{1});
    for (int row = 0; row < 7; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(regionText(*sheet, row, QStringLiteral("rank")), QString::number(row + 1));
        EXPECT_EQ(regionText(*sheet, row, QStringLiteral("name")), QStringLiteral("观众%1").arg(7 - row));
        EXPECT_EQ(regionText(*sheet, row, QStringLiteral("avatar")), QStringLiteral("a%1").arg(7 - row));
        EXPECT_EQ(regionText(*sheet, row, QStringLiteral("income")), QString::number(7 - row) + ".0");
        EXPECT_EQ(rankIsRed(*sheet, row), row < 3);
    }
    EXPECT_FALSE(sheet->list()->startLoadMore()) << "a short first page ends the list";
    EXPECT_EQ(pagesAsked(), QList<qint64>{1});
}

// A full first page lets the list load on; an empty second page ends it. A refresh after two pages shows
// the first page alone.
TEST_F(LiveAudienceSheetTest, FullPagesLoadOnAndARefreshStartsAgain)
{
    peopleJoin(20);
    const auto sheet = openSheet();
    ASSERT_EQ(sheet->model()->size(), 20);
    EXPECT_TRUE(sheet->model()->hasMore());
    ASSERT_TRUE(sheet->list()->startLoadMore());
    ASSERT_TRUE(idle(*sheet));
    EXPECT_EQ(pagesAsked(), (QList<qint64>{1, 2}));
    EXPECT_EQ(sheet->model()->size(), 20);
    EXPECT_FALSE(sheet->model()->hasMore()) << "the empty second page ends paging";

    peopleJoin(5);
    ASSERT_TRUE(sheet->list()->startRefresh());
    ASSERT_TRUE(idle(*sheet));
    ASSERT_TRUE(sheet->list()->startLoadMore());
    ASSERT_TRUE(idle(*sheet));
    EXPECT_EQ(sheet->model()->size(), 25);
    EXPECT_EQ(regionText(*sheet, 20, QStringLiteral("rank")), QStringLiteral("21"));
    ASSERT_TRUE(sheet->list()->startRefresh());
    ASSERT_TRUE(idle(*sheet));
    EXPECT_EQ(sheet->model()->size(), 20) << "the first page alone";
    EXPECT_EQ(pagesAsked(), (QList<qint64>{1, 2, 1, 2, 1}));
}

// A refused second page: the service's message shows, the rows stay, and the next load asks page 2 again.
TEST_F(LiveAudienceSheetTest, ARefusedPageKeepsTheRowsAndIsAskedAgain)
{
    peopleJoin(25);
    const auto sheet = openSheet();
    ASSERT_EQ(sheet->model()->size(), 20);
    dev().queueReply(kAudiencePath,
                     dev().envelopeReply(10001, std::nullopt, QStringLiteral("观众列表暂不可用")));
    ASSERT_TRUE(sheet->list()->startLoadMore());
    ASSERT_TRUE(idle(*sheet));
    EXPECT_EQ(sheet->model()->size(), 20);
    EXPECT_TRUE(test_wait::until([] { return toastText() == QStringLiteral("观众列表暂不可用"); }))
        << toastText().toStdString();
    ASSERT_TRUE(sheet->list()->startLoadMore());
    ASSERT_TRUE(idle(*sheet));
    EXPECT_EQ(pagesAsked(), (QList<qint64>{1, 2, 2}));
    EXPECT_EQ(sheet->model()->size(), 25);
    EXPECT_FALSE(sheet->model()->hasMore());
}

// The room screen's audience pill opens the sheet over the room; a tap on a row's avatar opens that
// person's profile.
TEST_F(LiveAudienceSheetTest, ThePillOpensTheSheetAndAnAvatarOpensTheProfile)
{
    peopleJoin(3);
    LiveRoomPage *page = openPage();
    page->screen()->audiencePill()->click();
    QPointer<DialogAudienceListView> sheet = qobject_cast<DialogAudienceListView *>(top());
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->height(), DialogAudienceListView::kHeight);
    ASSERT_TRUE(
        test_wait::until([&] { return sheet->model()->hasLoaded() && !sheet->model()->isLoading(); }));
    ASSERT_GE(sheet->model()->size(), 3);
    EXPECT_EQ(sheet->model()->at(0).userId, QStringLiteral("a3"));
    sheet->tapRow(0, QStringLiteral("name"));
    test_wait::drain();
    EXPECT_EQ(top(), sheet.data()) << "only the avatar opens the profile";
    sheet->tapRow(0, QStringLiteral("avatar"));
    OtherDynamicsPeopleInfo *profile = nullptr;
    ASSERT_TRUE(test_wait::until([&] { return (profile = qobject_cast<OtherDynamicsPeopleInfo *>(top())); }));
    EXPECT_EQ(profile->userId(), QStringLiteral("a3"));
}

} // namespace live_audience_sheet_test
