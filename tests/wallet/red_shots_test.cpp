// The claim dialog (open and taken), the detail page and the records with the year picker, light and dark:
// the pages take the theme's colours. With TELVI_SHOT_DIR set the windows are kept there as pictures.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListView>
#include <QPushButton>

#include "app/components/year_month_picker.h"
#include "app/http/http_request.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_clock.h"
#include "app/views/chat/red/dialog_grab_red.h"
#include "app/views/chat/red/red_packet_detail_view.h"
#include "app/views/chat/red/view/red_packet_record_view.h"
#include "devservice/red_notice_endpoints.h"
#include "tests/wallet/red_wallet_fixture.h"

namespace red_shots_test {

namespace {

// Each picture is also a check: one pixel is compared with what the theme or the red panel should
// give, so the test has a result even when no pictures are kept.
class RedShotsTest : public RedWalletFixture {
protected:
    // `dialog`: a dialog is open, its panel red over the barrier; else the window's bottom corner shows
    // the page's own background.
    void shoot(const QString &name, bool dark, QWidget *dialog = nullptr)
    {
        // Queued layout and paint work has to run first, or the grab could show the state before
        // the last change.
        test_wait::drain(4);
        const QImage shot = window->grab().toImage();
        if (dialog) {
            // The sample lies on the dialog's middle line, 120 below its top edge, mapped to
            // window coordinates because the picture is of the whole window. Strong red with
            // little green counts as the panel in both themes.
            const QColor panel =
                shot.pixelColor(dialog->mapTo(window.get(), QPoint(dialog->width() / 2, 120)));
            EXPECT_GT(panel.red(), 200) << name.toStdString() << " " << panel.name().toStdString();
            EXPECT_LT(panel.green(), 120) << name.toStdString() << " " << panel.name().toStdString();
        } else {
            const QColor corner = shot.pixelColor(shot.width() - 3, shot.height() - 3);
            // Checks both directions: a lightness under 128 is required in the dark round and
            // forbidden in the light one.
            EXPECT_EQ(corner.lightness() < 128, dark)
                << name.toStdString() << " " << corner.name().toStdString();
        }
        // An unset or empty variable writes nothing. The name gets the theme as its ending, such
        // as red-detail-dark.png, so the two rounds don't overwrite each other; the folder must
        // exist, as save() creates none.
        if (const QString dir = qEnvironmentVariable("TELVI_SHOT_DIR"); !dir.isEmpty())
            shot.save(QDir(dir).filePath(
                name + (dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png"))));
    }

    void settle()
    {
        EXPECT_TRUE(test_wait::until([] { return http_request::_requestingList().isEmpty(); }));
        test_wait::drain();
    }
};

// One entry of a packet's claim list. The amount is a text, and the receiverId is what lets the
// detail page find the user's own claim.
Json claim(const char *uid, const char *name, const char *amount)
{
    return Json{
        {"receiverId", uid}, {"receiverNickname", name}, {"amount", amount}, {"createTime", "12-16 09:30"}};
}

} // namespace

TEST_F(RedShotsTest, DialogDetailAndRecordsFollowTheTheme)
{
    // The records page asks for the clock's year, which has to be the 2026 its answer is set for
    // below.
    app_clock::fix(QDateTime(QDate(2026, 12, 16), QTime(10, 0)));
    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    RedNoticeEndpoints &red = RedNoticeEndpoints::of(dev());
    // A packet with nothing left: the three claims of 1.20, 0.80 and 1.00 make up the total of
    // 3.00. The middle one belongs to kMe, so the detail page has an amount of the user's own to
    // show.
    red.setRedInfo(
        QStringLiteral("r1"),
        Json{{"senderId", "s1"},
             {"content", "老王发出的红包"},
             {"title", "新年快乐，万事如意"},
             {"totalCount", 3},
             {"remainingCount", 0},
             {"remainingAmount", "0.00"},
             {"totalAmount", "3.00"},
             {"list", Json::array({claim("a", "小红", "1.20"), claim(kMe.toUtf8().constData(), "我", "0.80"),
                                   claim("c", "阿明", "1.00")})}},
        true);
    // The first row has its counts and the second has neither totalNum nor useNum, so the picture
    // holds both kinds of row.
    red.setYearly(RedNoticeEndpoints::Yearly::received, kMe, QStringLiteral("2026"),
                  Json{{"num", 2},
                       {"totalPrice", "12.80"},
                       {"list", Json::array({Json{{"uid", "s1"},
                                                  {"uname", "老王"},
                                                  {"createTime", "2026-12-16"},
                                                  {"price", "0.80"},
                                                  {"totalNum", "3"},
                                                  {"useNum", "3"},
                                                  {"redId", "r1"}},
                                             Json{{"uid", "s2"},
                                                  {"uname", "小李"},
                                                  {"createTime", "2026-11-02"},
                                                  {"price", "12.00"},
                                                  {"redId", "r2"}}})}});
    // Both rounds build their pages anew after the theme is set and remove them at the end, so the
    // dark round starts from the same stack as the light one.
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        window->setPalette(themes.currentTheme().palette());
        auto *background = root->widgets().first();
        // A plain QWidget does not fill its own background; with this it is painted in the
        // palette's colour behind the dialogs.
        background->setAutoFillBackground(true);

        // The same dialog is shown for both packet statuses, and the status goes into the
        // picture's name.
        for (const char *status : {"1", "2"}) {
            SendRedBean packet;
            packet.id = QStringLiteral("r1");
            packet.title = QStringLiteral("恭喜发财，大吉大利");
            packet.status = QString::fromLatin1(status);
            auto *dialog = new DialogGrabRed(
                RedPacketArguments{QStringLiteral("s1"), QStringLiteral("老王"), std::nullopt, packet});
            root->showDialogEntry(dialog);
            shoot(QStringLiteral("red-grab-%1").arg(QLatin1String(status)), dark, dialog);
            // Takes the dialog away before the next one, which would otherwise open on top of it.
            root->pop();
            test_wait::drain();
        }

        // Here the packet is named by its id alone; the dialog above was given the whole packet
        // instead.
        auto *detail = new RedPacketDetailView(RedPacketArguments{
            QStringLiteral("s1"), QStringLiteral("老王"), QStringLiteral("r1"), std::nullopt});
        root->pushPage(detail, Navigator::Transition::none);
        settle();
        ASSERT_EQ(detail->claimsModel()->rowCount(), 3);
        // Of the three claims the page puts the one received by kMe at the top: 0.80, not the
        // total of 3.00.
        EXPECT_EQ(detail->priceLabel()->text(), QStringLiteral("0.80元"));
        shoot(QStringLiteral("red-detail"), dark);

        auto *records = new RedPacketRecordView;
        root->pushPage(records, Navigator::Transition::none);
        settle();
        shoot(QStringLiteral("red-records"), dark);
        QTest::mouseClick(records->yearButton(), Qt::LeftButton);
        ASSERT_TRUE(
            test_wait::until([this] { return qobject_cast<YearMonthPicker *>(topDialog()) != nullptr; }));
        // The picker is a dialog as well, but the red panel test is not meant for it, so null is
        // passed and the corner's lightness is checked against the theme.
        shoot(QStringLiteral("red-records-picker"), dark, nullptr);
        // Three entries were left on the stack: the picker, the records and the detail. Removing
        // them uncovers the first page for the next round.
        root->pop();
        root->pop();
        root->pop();
        test_wait::drain();
    }
}

} // namespace red_shots_test
