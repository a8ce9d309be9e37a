/*
 * Shows a grid of posts served by the devservice in a real window, so that tests can examine cell
 * layouts and tap parts of a cell. SetUp() registers an author and a viewer and starts signed out;
 * a test may call signInAs(), and open() then seeds the posts, builds window, navigator, grid and
 * model and waits for the first page. layoutOf(), tap() and idOf() work on that grid and model, so
 * they need open() first.
 */
#pragma once

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace post_grid_fixture {

using Variant = PostCellDelegate::Variant;

inline const QString kAuthor = QStringLiteral("g1");
inline const QString kViewer = QStringLiteral("g2");
inline const QString kLikePath = QStringLiteral("io-note/api/post/like");
// A viewport this wide gives two columns of 200.
inline constexpr int kViewportWidth = 3 * PostGridView::kGap + 2 * 200;

// Supplies defaults for what a test leaves out. Given fields are written over them, so a "type" of
// 2 replaces the 1, and an unknown key is simply added.
inline Json post(const Json &fields)
{
    Json p = Json{{"type", 1}, {"content", ""}, {"createTime", "2024-05-15 09:30:00"}, {"collectTotal", 0}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        p[it.key()] = it.value();
    return p;
}

// Yields one JSON string that contains the size as text, not a nested object: sized(3, 4) holds
// {"width":3,"height":4} as characters.
inline Json sized(int w, int h)
{
    return Json(QStringLiteral("{\"width\":%1,\"height\":%2}").arg(w).arg(h));
}

// Encodes a plain 60 by 80 picture in memory; the buffer writes straight into the returned bytes,
// so no file is involved.
inline QByteArray png(const QColor &colour)
{
    QImage image(60, 80, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A grid page on a navigator, over posts of the notes service.
class PostGrid : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        AccountEndpoints &accounts = AccountEndpoints::of(dev());
        // The token the service hands out is kept by uid, for signInAs() to put into the user's
        // record.
        m_tokens[kAuthor] = accounts.addUser(kAuthor, QStringLiteral("13800000021"),
                                             QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        m_tokens[kViewer] = accounts.addUser(kViewer, QStringLiteral("13800000022"),
                                             QStringLiteral("pw-123456"), QStringLiteral("Bo"));
        // Counts each prompt and shows a plain label in place of the real dialog. The builder
        // holds a pointer to this fixture, so TearDown() has to remove it.
        LoginRouter::setDialogBuilder([this] {
            ++loginPrompts;
            return new QLabel(QStringLiteral("请先登录"));
        });
        Navigator::setTransitionDurationMs(0);
        // The user state is a singleton and may still hold someone from an earlier test.
        UserInfoVm::instance().logout();
    }

    void TearDown() override
    {
        // The window goes first, while the services behind its page still exist. It is null if a
        // test never called open(), and deleting null does nothing.
        delete window;
        LoginRouter::setDialogBuilder(nullptr);
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        UserInfoVm::instance().logout();
        HttpTestBase::TearDown();
    }

    NotesEndpoints &notes() { return NotesEndpoints::of(dev()); }

    void signInAs(const QString &uid)
    {
        Json record = Json{{"user_uid", uid}, {"nickname", "N"}, {"phone", "13800000000"}};
        // A uid that SetUp() did not register finds no token here and gets an empty one.
        record["token"] = m_tokens.value(uid);
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        // The identity lives in two places, the user state and the base map, and both must name
        // the same user; TearDown() clears both.
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    // Seeds the posts, opens a grid of `variant` on them and waits for its first page.
    void open(Variant variant, const QList<Json> &posts, int height = 600)
    {
        notes().setPosts(kAuthor, posts);
        // Meant to be called once per test, since TearDown() deletes only the window stored here.
        window = new QWidget();
        window->resize(kViewportWidth, height);
        nav = new Navigator(window);
        nav->setGeometry(window->rect());
        grid = new PostGridView(variant);
        // The columns' arithmetic is checked at a known width: no scroll bar takes from it.
        grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        model = new PostGridModel(PostGridModel::feedLoader(), grid);
        grid->setModel(model);
        nav->pushPage(grid, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window));
        ASSERT_EQ(grid->viewport()->width(), kViewportWidth);
        ASSERT_TRUE(grid->startRefresh());
        ASSERT_TRUE(test_wait::until([&] { return model->hasLoaded() && !model->isLoading(); }));
        // Item views put off their layout until events are processed. Forcing it now makes the
        // cell rectangles valid for layoutOf() and tap().
        grid->executeDelayedItemsLayout();
    }

    RowLayout layoutOf(int row) const { return grid->cellDelegate()->layoutInView(grid, model->index(row)); }

    void tap(int row, const QString &region)
    {
        const QRect rect = layoutOf(row).rect(region);
        // A region the cell does not show has an empty rectangle, whose centre would be a
        // meaningless place to click.
        ASSERT_FALSE(rect.isEmpty()) << region.toStdString();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, rect.center());
    }

    std::int64_t idOf(int row) const { return model->at(row).id; }

    QHash<QString, QString> m_tokens;
    QWidget *window = nullptr;
    Navigator *nav = nullptr;
    PostGridView *grid = nullptr;
    PostGridModel *model = nullptr;
    int loginPrompts = 0;
};

} // namespace post_grid_fixture
