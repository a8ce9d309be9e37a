// The notices page in light and dark with rows of each tab, badges and quoted posts with covers from the
// devservice bucket: the picture is taken from the window and checked where the parts must show. Set
// INTERACTIVE_SHOT_DIR to keep the pictures.
#include <QBuffer>
#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

#include "app/components/list/refresh_list_view.h"
#include "app/dynamics/views/interactive_message_view.h"
#include "app/dynamics/vm/interactive_message_vm.h"
#include "app/dynamics/widgets/interaction_tab_bar.h"
#include "app/dynamics/widgets/interactive_message_delegate.h"
#include "app/theme/theme_constants.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/widget/row_avatar_cache.h"
#include "devservice/contact_endpoints.h"
#include "devservice/oss_bucket.h"
#include "tests/dynamics/note_details_fixture.h"

namespace interactive_messages_shot_test {

using namespace note_details_support;

// A flat colour makes the later check independent of scaling and cropping: the centre of the cover
// has this colour however the picture is fitted.
QByteArray solidPng(const QColor &color)
{
    QImage image(120, 90, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares each channel on its own, leaving room for small shifts from scaling and drawing. With
// the default tolerance a red of 29 matches anything from 5 to 53.
bool near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

const QColor kSea(0x1D, 0xA6, 0xEA);

class InteractiveShot : public NoteDetails {};

TEST_F(InteractiveShot, EachTabLightAndDarkShowsItsRowsBadgesAndQuotedPosts)
{
    FriendVm::instance().clearAll();
    OssBucket::of(dev()).putObject(QStringLiteral("covers/sea.png"), {"image/png", solidPng(kSea), "", ""});
    const std::string cover = (dev().baseUrl() + QStringLiteral("/covers/sea.png")).toStdString();
    ContactEndpoints::of(dev()).setInteractionCounts(Json{{"comment", "2"}, {"point", "1"}, {"likes", "5"}});
    const std::string mention = "@{\"name\":\"Bo\",\"userId\":\"1002\"} 一起去看海吧，周末的天气很好";
    // The cover comes after two commas, so the page has to skip two empty entries to find it. Keys
    // given in `extra` replace the usual ones.
    const auto notice = [&](const Json &extra) {
        Json n = Json{{"postId", m_postId},
                      {"userId", "1003"},
                      {"userNickName", "海边的Cy"},
                      {"createTime", "2024-05-15 09:30:00"},
                      {"postType", "1"},
                      {"postTitle", "海边的清晨"},
                      {"postImage", ",," + cover},
                      {"postContent", "正文"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            n[it.key()] = it.value();
        return n;
    };
    // Only the first row of each tab is sampled, so that row keeps the cover. The later rows vary
    // the kind of post and leave out the cover or the title.
    const Json likes = Json::array({notice({{"likeType", 1}}),
                                    notice({{"likeType", 2}, {"postType", "2"}, {"postTitle", "夜跑"}}),
                                    notice({{"likeType", 2}, {"postImage", ""}, {"postTitle", nullptr}})});
    // The 120 tildes give the first comment a long run without a space, where no word break helps
    // the layout.
    const Json comments = Json::array({notice({{"commentContent", "拍得真好！" + std::string(120, '~')}}),
                                       notice({{"commentContent", "好看"},
                                               {"postImage", ""},
                                               {"postTitle", ""},
                                               {"postContent", "只有文字的动态"}})});
    const Json mentions = Json::array({notice({{"commentContent", mention}})});

    ThemeManager themes(theme_constants::lightTheme(), theme_constants::darkTheme());
    for (const bool dark : {false, true}) {
        themes.setMode(dark ? ThemeManager::ThemeMode::dark : ThemeManager::ThemeMode::light);
        // Choosing tabs in the light round zeroed their counters, so they are dropped and fetched
        // again; otherwise the dark round would start without those badges.
        FriendVm::instance().clearAll();
        run(FriendVm::instance().updateInteractionMsgCount(true));
        // One reply for each tab is queued before the page exists, because the page asks for the
        // likes as soon as it opens and for the others when their tab is chosen.
        dev().queueReply(QStringLiteral("io-note/api/post/getLikesRecordPageList"),
                         DevService::plainReply(200, likes));
        dev().queueReply(QStringLiteral("io-note/api/post/getReceiveCommentPageList"),
                         DevService::plainReply(200, comments));
        dev().queueReply(QStringLiteral("io-note/api/post/getPointMePageList"),
                         DevService::plainReply(200, mentions));
        auto *view = new InteractiveMessageView();
        m_nav->pushPage(view, Navigator::Transition::none);
        m_nav->resize(420, 760);
        for (int tab = 0; tab < 3; ++tab) {
            SCOPED_TRACE(std::to_string(tab) + (dark ? " dark" : " light"));
            // The page opens on the first tab, so only the later ones have to be chosen.
            if (tab > 0)
                view->tabBar()->setCurrentIndex(tab);
            WAIT_EQ(view->vm()->model()->isLoading(), false, 5000);
            InteractiveMessageListModel *model = view->vm()->model();
            ASSERT_GT(model->rowCount(), 0);
            // The row's rectangles are read right after this, so the pending layout is carried out
            // first.
            view->list()->doItemsLayout();
            const RowLayout first = view->delegate()->layoutInView(view->list(), model->index(0));
            ASSERT_TRUE(first.contains(QStringLiteral("cover")));
            // The cover arrives separately from the rows. The wait below asks the cache until it
            // has the picture, so that the shot is not taken too early.
            view->delegate()->covers()->picture(first.text(QStringLiteral("cover")));
            ASSERT_TRUE(test_wait::until([&] {
                return !view->delegate()->covers()->picture(first.text(QStringLiteral("cover"))).isNull();
            }));
            view->list()->viewport()->repaint();
            const QImage shot = m_nav->grab().toImage();
            ASSERT_FALSE(shot.isNull());
            if (const QByteArray dir = qgetenv("INTERACTIVE_SHOT_DIR"); !dir.isEmpty())
                shot.save(QDir(QString::fromLocal8Bit(dir))
                              .filePath(QStringLiteral("interactive_%1_%2.png")
                                            .arg(tab)
                                            .arg(dark ? QLatin1String("dark") : QLatin1String("light"))));
            const qreal dpr = shot.devicePixelRatio();
            const QPoint origin = view->list()->viewport()->mapTo(m_nav.get(), QPoint(0, 0));
            // The layout's rectangles are relative to the list's viewport, while the shot covers
            // the navigator in device pixels. With an origin of (0, 100) and a ratio of 2, the
            // point (10, 20) is read at (20, 240).
            const auto pixel = [&](const QPoint &p) { return shot.pixelColor((p + origin) * dpr); };
            EXPECT_TRUE(near(pixel(first.rect(QStringLiteral("cover")).center()), kSea))
                << pixel(first.rect(QStringLiteral("cover")).center()).name().toStdString();
            // The quote box in the page's colour, the row around it in the card's.
            const QRect quote = first.rect(QStringLiteral("quote"));
            // Sampled just inside the lower right corner, to keep clear of the quoted text and the
            // cover. The tolerance is only 8, so that close background colours are still told
            // apart.
            EXPECT_TRUE(
                near(pixel(quote.bottomRight() - QPoint(4, 3)), themes.currentTheme().scaffoldBackground, 8));
            // Eight pixels to the right of the quote box, at half its height, lies the bare row.
            EXPECT_TRUE(
                near(pixel(QPoint(quote.right() + 8, quote.center().y())), themes.currentTheme().card, 8));
            // A tab chosen here has lost its badge (the likes' is the opener's to clear); the later ones
            // show.
            EXPECT_EQ(view->tabBar()->badgeText(tab), tab == 0 ? QStringLiteral("5") : QString());
            // On the last tab its own badge has just been cleared, so it is only expected while
            // one of the first two is chosen.
            if (tab < 2)
                EXPECT_FALSE(view->tabBar()->badgeText(2).isEmpty());
        }
        // The page goes before the next round, so the dark shot shows a new page with its own
        // replies.
        m_nav->removeRoute(view);
    }
}

} // namespace interactive_messages_shot_test
