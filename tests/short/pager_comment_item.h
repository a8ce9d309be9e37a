/*
 * Keeps one commented item in two places, as a record on the service and as an entry in a
 * view-model built by hand, so that a test can change either side. Users are added first, because
 * signing in looks up the token that adding them returned. The item is made next, which fixes the
 * branch that the storing and total helpers take and fills in the engine pointer. After that,
 * storing changes the service alone, while seeding also sets the total that the view-model knows.
 */
#pragma once

// The commented item of the pagers' comment tests: an episode (drama 42, episode "e0") or a video post, owned
// by one of three signed-up users on the stand-in service, with the pager view-model whose engine serves its
// comments.
#include <gtest/gtest.h>

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <optional>
#include <utility>

#include "app/dynamics/comments/comment_engine.h"
#include "app/main.h"
#include "app/router/login_router.h"
#include "app/utils/json_util.h"
#include "app/video_feed/vm/video_feed_vm.h"
#include "app/views/short/controller/short_play_controller.h"
#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "devservice/short_play_endpoints.h"
#include "tests/support/http_test_support.h"

namespace pager_comment_item {

class PagerCommentItem : public HttpTestBase {
protected:
    void TearDown() override
    {
        // The view-models go before the base fixture is torn down. The dialog builder and the base
        // map are process-wide, so values left in them would reach the next test.
        m_drama.reset();
        m_feed.reset();
        LoginRouter::setDialogBuilder(nullptr);
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        HttpTestBase::TearDown();
    }

    // Signs up the users (uid and nickname), their phones `phonePrefix` followed by 1, 2, 3.
    void addUsers(const std::array<std::pair<QString, QString>, 3> &users, const QString &phonePrefix)
    {
        // Kept because signInAs builds its phone number from the same prefix.
        m_phonePrefix = phonePrefix;
        AccountEndpoints &accounts = AccountEndpoints::of(dev());
        for (int i = 0; i < 3; ++i) {
            const auto &[uid, nickname] = users[std::size_t(i)];
            // The token is filed under the uid; signInAs with a uid that was not added here finds
            // an empty one.
            m_tokens[uid] = accounts.addUser(uid, phonePrefix + QString::number(i + 1),
                                             QStringLiteral("pw-123456"), nickname);
        }
    }

    // The episode or the video post of `owner`, current in its pager's view-model.
    void makeItem(bool episode, const QString &owner)
    {
        // Set before anything else, since store, seed and itemTotal choose their branch by it.
        m_episode = episode;
        if (episode) {
            DevService::Request request;
            request.method = "POST";
            request.path = QStringLiteral("devservice/shortplay");
            request.json = Json{{"dramas", Json::array({Json{{"id", 42}, {"name", "逆袭人生"}}})},
                                {"episodes", Json::array({Json{{"id", 101},
                                                               {"shortId", "42"},
                                                               {"episodesId", "e0"},
                                                               {"userId", owner.toStdString()},
                                                               {"title", "第1集"}}})}};
            ASSERT_TRUE(ShortPlayEndpoints::of(dev()).handle(request).has_value());
            m_drama = std::make_unique<ShortPlayController>();
            // The controller's episode is filled by hand, so its id, shortId, episodesId and
            // userId have to agree with the record posted above.
            ShortEpisodeDetailEntity one;
            one.id = 101;
            one.shortId = QStringLiteral("42");
            one.episodesId = QStringLiteral("e0");
            one.userId = owner.toStdString();
            m_drama->episodes.push_back(one);
            // Index 0 exists only after the push, so the episode is selected last.
            m_drama->setCurrentVideoBean(0);
            m_engine = m_drama->comments();
        } else {
            NotesEndpoints &notes = NotesEndpoints::of(dev());
            notes.setPosts(owner,
                           {Json{{"type", 3}, {"content", "视频"}, {"createTime", "2024-05-15 09:30:00"}}});
            // The post was given without an id, so the service's own is read back.
            m_postId = json_util::integer(notes.posts(owner).last(), "id");
            m_feed = std::make_unique<VideoFeedVm>();
            auto post = std::make_shared<DynamicsDetailEntity>();
            post->id = m_postId;
            post->userId = owner;
            m_feed->posts.push_back(post);
            // The list and the current post share one object, so a total written through posts[0]
            // is seen through currentPost too.
            m_feed->currentPost = post;
            m_engine = m_feed->comments();
        }
    }

    bool episode() const { return m_episode; }

    void signInAs(const QString &uid)
    {
        // The phone ends in 0, while addUsers hands out the endings 1 to 3.
        Json record =
            Json{{"user_uid", uid}, {"nickname", "N"}, {"phone", (m_phonePrefix + "0").toStdString()}};
        record["token"] = m_tokens.value(uid);
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    // Replaces the item's stored comments and replies; what the pager knows of the item stays.
    void store(const QList<Json> &comments)
    {
        if (episode()) {
            Json list = Json::array();
            for (const Json &c : comments)
                list.push_back(c);
            DevService::Request control;
            control.method = "POST";
            control.path = QStringLiteral("devservice/shortplay/comments");
            control.json = Json{{"shortId", "42"}, {"episodesId", "e0"}, {"comments", list}};
            ASSERT_TRUE(ShortPlayEndpoints::of(dev()).handle(control).has_value());
        } else {
            NotesEndpoints::of(dev()).setComments(m_postId, comments);
        }
    }

    // Replaces the item's stored comments and replies; the item's total becomes `total`.
    void seed(const QList<Json> &comments, std::int64_t total)
    {
        store(comments);
        if (episode()) {
            // The total is written before the episode is selected again; the post branch sets the
            // engine's count directly instead.
            m_drama->episodes[0].commentTotal = total;
            m_drama->setCurrentVideoBean(0);
        } else {
            m_feed->posts[0]->commentTotal = total;
            m_engine->setCount(total);
        }
    }

    // A post whose total is unset reads as 0.
    std::int64_t itemTotal() const
    {
        return episode() ? m_drama->episodes[0].commentTotal : m_feed->posts[0]->commentTotal.value_or(0);
    }

    QHash<QString, QString> m_tokens;
    // After makeItem one of the two view-models is set and the other stays null, as m_episode
    // tells.
    std::unique_ptr<ShortPlayController> m_drama;
    std::unique_ptr<VideoFeedVm> m_feed;
    std::int64_t m_postId = 0;
    // Taken from the view-model and not deleted here; null until makeItem has run.
    CommentEngine *m_engine = nullptr;

private:
    bool m_episode = true;
    QString m_phonePrefix;
};

} // namespace pager_comment_item
