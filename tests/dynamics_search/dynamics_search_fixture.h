/*
 * Sets up what the dynamics search tests share: devservice users with their tokens, a navigator
 * inside a window, and a login prompt that can be counted. A test signs in with signInAs if it
 * needs a user, puts a page on screen with show, and then asks requestsTo and lastQuery what
 * reached the service. The signed-in user, the login dialog builder and the request base map
 * outlive a single test, so SetUp and TearDown put them back to a neutral state.
 */
#pragma once

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace dynamics_search_fixture {

inline const QString kAuthor = QStringLiteral("s1");
inline const QString kViewer = QStringLiteral("s2");

// A navigator in a window, two users of the devservice (an author of posts and a viewer), and a login
// dialog that only counts its openings.
class SearchPages : public HttpTestBase {
protected:
    void SetUp() override
    {
        // Has to come first, since the lines below already use dev().
        HttpTestBase::SetUp();
        AccountEndpoints &accounts = AccountEndpoints::of(dev());
        m_tokens[kAuthor] = accounts.addUser(kAuthor, QStringLiteral("13800000031"),
                                             QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        m_tokens[kViewer] = accounts.addUser(kViewer, QStringLiteral("13800000032"),
                                             QStringLiteral("pw-123456"), QStringLiteral("Bo"));
        // The builder captures this fixture, so TearDown must remove it before the fixture is
        // gone. The label signs nobody in; tests only watch the count rise.
        LoginRouter::setDialogBuilder([this] {
            ++loginPrompts;
            return new QLabel(QStringLiteral("请先登录"));
        });
        Navigator::setTransitionDurationMs(0);
        UserInfoVm::instance().logout();
        window = new QWidget();
        window->resize(420, 700);
        nav = new Navigator(window);
        nav->setGeometry(window->rect());
    }

    void TearDown() override
    {
        // The navigator is a child of the window and is deleted with it.
        delete window;
        LoginRouter::setDialogBuilder(nullptr);
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        UserInfoVm::instance().logout();
        HttpTestBase::TearDown();
    }

    NotesEndpoints &notes() { return NotesEndpoints::of(dev()); }

    // Signs `uid` in with a phone (a signed-in user) and the devservice's token of that user.
    void signInAs(const QString &uid)
    {
        // A uid that SetUp did not register gets the token "none", which is the case for the fresh
        // ids of the history tests.
        Json record = Json{{"user_uid", uid}, {"nickname", "N"}, {"phone", "13800000000"}};
        record["token"] = m_tokens.value(uid, QStringLiteral("none"));
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        // The user is recorded in two places, UserInfoVm and the base map, and both are cleared
        // again in TearDown.
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    void show(QWidget *page)
    {
        // The page is pushed before the window is shown, and the wait for exposure lets later
        // clicks and layouts work on a visible window.
        nav->pushPage(page, Navigator::Transition::none);
        window->show();
        ASSERT_TRUE(test_wait::forExposed(window));
    }

    // The query of the last request to `path`, as the service read it.
    QHash<QString, QString> lastQuery(const QString &path) const
    {
        // Stays empty when no request went to the path. A newData object, when present, is used
        // instead of the URL query. Its strings are taken bare and other values as JSON text, so
        // the number 10 and the text "10" both compare equal to "10".
        QHash<QString, QString> out;
        const auto request = const_cast<SearchPages *>(this)->dev().lastRequest(path);
        if (!request)
            return out;
        if (request->newData && request->newData->is_object()) {
            for (auto it = request->newData->begin(); it != request->newData->end(); ++it)
                out.insert(QString::fromStdString(it.key()),
                           it->is_string() ? QString::fromStdString(it->get<std::string>())
                                           : json_util::dump(*it));
            return out;
        }
        for (const auto &item : request->query.queryItems(QUrl::FullyDecoded))
            out.insert(item.first, item.second);
        return out;
    }

    // Counts exact path matches among the requests the service still holds; clearRequests() starts
    // the count afresh.
    int requestsTo(const QString &path) const
    {
        int n = 0;
        for (const auto &request : const_cast<SearchPages *>(this)->dev().requests())
            n += request.path == path ? 1 : 0;
        return n;
    }

    // Maps a user id to the token the devservice issued for it.
    QHash<QString, QString> m_tokens;
    QWidget *window = nullptr;
    Navigator *nav = nullptr;
    int loginPrompts = 0;
};

} // namespace dynamics_search_fixture
