/*
 * Runs the notes client against the dev service: posts are published, edited and read back through
 * ApiDynamics, then compared with what NotesEndpoints holds on the service side. The fixture
 * registers two users and keeps their tokens; signInAs puts one pair of uid and token into the
 * app's shared configuration, and the requests that follow act for that user. A test therefore
 * signs in before it publishes, and signs in again to change sides. The last test hands the store
 * a data file and opens it from a second service.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/support/http_test_support.h"

namespace notes_publish_service_test {

namespace {

// These uids serve as account ids, as keys of m_tokens and as the userId expected on a post, so
// the three must agree.
const QString kAuthor = QStringLiteral("q1");
const QString kOther = QStringLiteral("q2");

// Fills a request for a new post; a test that wants an edit sets `id` on the result. Numbers
// travel as text here and come back as integers: categoryId "2" is read as 2 and showType "3" as
// 3.
ApiDynamics::PublishInput input(const char *content)
{
    ApiDynamics::PublishInput in;
    in.type = 1;
    in.title = "题";
    in.content = content;
    in.categoryId = "2";
    in.fileUrls = {QStringLiteral("https://cdn.example/a.jpg"), QStringLiteral("https://cdn.example/b.jpg")};
    in.location = "";
    in.locationStr = "";
    in.showType = "3";
    in.showUserIds = "u1";
    in.excludeUserIds = "";
    in.topicId = "";
    in.size = R"({"width":3,"height":4})";
    in.postType = "1";
    return in;
}

} // namespace

// Holds two registered accounts and the means to act as either through the client or to look
// straight into the service's store.
class NotesPublishService : public HttpTestBase {
protected:
    void SetUp() override
    {
        // The base goes first because the accounts are added to the service that dev() returns.
        // The token from addUser is kept, since signInAs can't make a valid one itself.
        HttpTestBase::SetUp();
        AccountEndpoints &accounts = AccountEndpoints::of(dev());
        m_tokens[kAuthor] = accounts.addUser(kAuthor, QStringLiteral("13800000041"),
                                             QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        m_tokens[kOther] = accounts.addUser(kOther, QStringLiteral("13800000042"),
                                            QStringLiteral("pw-123456"), QStringLiteral("Bo"));
    }

    void TearDown() override
    {
        // AppInitConfig is a singleton that outlives the test, so uid and token are given up here;
        // otherwise the next test would start with this one's user.
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        HttpTestBase::TearDown();
    }

    // Signs in without a login request, by building the user record around the token issued in
    // SetUp. An unknown uid yields an empty token from the hash. The ASSERT leaves this helper but
    // not the calling test.
    void signInAs(const QString &uid)
    {
        Json record = Json{{"user_uid", uid}, {"nickname", "N"}, {"phone", "13800000000"}};
        record["token"] = m_tokens.value(uid);
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    // The service's own view of the data, read without going through the client.
    NotesEndpoints &notes() { return NotesEndpoints::of(dev()); }

    // The status of the control route's answer to `body`.
    std::int64_t seedCategories(const Json &body)
    {
        // The request goes directly to the handler, so neither the client nor a signed-in user
        // takes part.
        DevService::Request request;
        request.method = "POST";
        request.path = QStringLiteral("devservice/categories");
        request.json = body;
        const auto reply = notes().handle(request);
        EXPECT_TRUE(reply.has_value());
        const auto answer = reply ? json_util::parse(reply->body) : std::nullopt;
        // 0 stands for a missing or unparsable reply, which then fails a comparison with 10000.
        return answer ? json_util::integer(*answer, "status") : 0;
    }

    // Reads the post back through the client as whoever is signed in. A failed read is recorded
    // and gives a default entity, so the caller's comparisons fail too instead of dereferencing
    // nothing; ASSERT can't be used in a function that returns a value.
    DynamicsDetailEntity detail(std::int64_t id)
    {
        const BaseResponse r = run(ApiDynamics::instance().getDynamicsDetail(id));
        const auto post = r.read<DynamicsDetailEntity>(ReadMode::strict, Decrypt::no);
        EXPECT_TRUE(post) << post.detail.toStdString();
        return post ? *post.value : DynamicsDetailEntity();
    }

    QHash<QString, QString> m_tokens;
};

TEST_F(NotesPublishService, APublishedPostIsTheCallersAndOnlyTheAuthorEditsIt)
{
    signInAs(kAuthor);
    const BaseResponse published = run(ApiDynamics::instance().publish(input("第一篇")));
    ASSERT_TRUE(published.isSuccess()) << published.getMsg().toStdString();
    const std::int64_t id = json_util::integer(published.data, "id");
    // The steps below address the post by this id, so the test stops if none was given.
    ASSERT_GT(id, 0);

    const DynamicsDetailEntity post = detail(id);
    EXPECT_EQ(post.userId, kAuthor);
    // The name comes from the account, "Ann", and not from the "N" that signInAs puts in the local
    // record.
    EXPECT_EQ(post.userNickName, QStringLiteral("Ann"));
    EXPECT_EQ(post.content, QStringLiteral("第一篇"));
    EXPECT_EQ(post.type, 1);
    EXPECT_EQ(post.showType, 3);
    EXPECT_EQ(post.categoryId, 2);
    // The request carries just the id 2; the service adds the name from its default categories.
    EXPECT_EQ(post.categoryStr, Json("旅行"));
    EXPECT_EQ(post.fileUrls, (QStringList{QStringLiteral("https://cdn.example/a.jpg"),
                                          QStringLiteral("https://cdn.example/b.jpg")}));
    EXPECT_EQ(post.likeTotal, 0);
    EXPECT_EQ(post.collectTotal, 0);
    EXPECT_EQ(post.commentTotal, 0);
    EXPECT_EQ(post.auditStatus, 0);
    EXPECT_TRUE(post.createTime.has_value());
    EXPECT_EQ(notes().posts(kAuthor).size(), 1);

    // Another user's edit is refused and changes nothing.
    signInAs(kOther);
    ApiDynamics::PublishInput foreign = input("改了");
    foreign.id = id;
    const BaseResponse refused = run(ApiDynamics::instance().publish(foreign));
    EXPECT_EQ(refused.status, NotesEndpoints::kRefusedStatus);
    // Still signed in as the other user, so this also shows that reading is open to them.
    EXPECT_EQ(detail(id).content, QStringLiteral("第一篇"));

    signInAs(kAuthor);
    ApiDynamics::PublishInput own = input("改好了");
    own.id = id;
    // An edit replaces the fields instead of merging them: an empty categoryId clears the category
    // and its name, and one URL takes the place of two.
    own.categoryId = "";
    own.fileUrls = {QStringLiteral("https://cdn.example/c.jpg")};
    ASSERT_TRUE(run(ApiDynamics::instance().publish(own)).isSuccess());
    const DynamicsDetailEntity edited = detail(id);
    EXPECT_EQ(edited.content, QStringLiteral("改好了"));
    EXPECT_EQ(edited.fileUrls, QStringList{QStringLiteral("https://cdn.example/c.jpg")});
    EXPECT_FALSE(edited.categoryId.has_value());
    EXPECT_TRUE(edited.categoryStr.is_null());
    EXPECT_EQ(edited.userNickName, QStringLiteral("Ann"));
    // The edit kept the post's id and added no second post.
    EXPECT_EQ(notes().posts(kAuthor).size(), 1);

    ApiDynamics::PublishInput unknown = input("无");
    // An id that names no post is refused, not treated as a new post.
    unknown.id = id + 100;
    EXPECT_EQ(run(ApiDynamics::instance().publish(unknown)).status, NotesEndpoints::kRefusedStatus);

    // Signed out, nothing is published.
    AppInitConfig::instance().updateBaseMap(kAuthor, QStringLiteral("forged"));
    // The uid is right but the token isn't the one issued for it, so the uid alone doesn't count
    // as a sign-in.
    EXPECT_EQ(run(ApiDynamics::instance().publish(input("冒名"))).status, NotesEndpoints::kRefusedStatus);
    EXPECT_EQ(notes().posts(kAuthor).size(), 1);
}

TEST_F(NotesPublishService, CategoriesAreTheDefaultsUntilSeeded)
{
    const BaseResponse defaults = run(ApiDynamics::instance().getCategoryList());
    ASSERT_TRUE(defaults.isSuccess());
    // Comparing the dumped text checks the order of entries and keys as well as the values.
    EXPECT_EQ(json_util::dump(defaults.data),
              QStringLiteral(R"([{"id":1,"name":"美食"},{"id":2,"name":"旅行"},{"id":3,"name":"穿搭"}])"));

    const QString seeded = QStringLiteral(R"([{"id":9,"name":"读书"}])");
    // Seeding replaces the whole list: the three defaults are gone afterwards, not extended by a
    // fourth.
    EXPECT_EQ(seedCategories(Json{{"categories", *json_util::parse(seeded)}}), 10000);
    EXPECT_EQ(json_util::dump(run(ApiDynamics::instance().getCategoryList()).data), seeded);

    // This entry has a text as id and no name. The refusal leaves the earlier seed in place.
    EXPECT_EQ(seedCategories(Json{{"categories", Json::array({Json{{"id", "x"}}})}}),
              NotesEndpoints::kRefusedStatus);
    EXPECT_EQ(json_util::dump(run(ApiDynamics::instance().getCategoryList()).data), seeded);
}

TEST_F(NotesPublishService, TheNotesStoreOutlivesTheServiceInItsDataFile)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("notes.json"));
    QString error;
    // The file is set before the first post, so everything below is stored under it.
    ASSERT_TRUE(notes().useDataFile(file, &error)) << error.toStdString();
    signInAs(kAuthor);
    const BaseResponse published = run(ApiDynamics::instance().publish(input("留存")));
    ASSERT_TRUE(published.isSuccess());
    const std::int64_t id = json_util::integer(published.data, "id");
    signInAs(kOther);
    ASSERT_TRUE(run(ApiDynamics::instance().dynamicsLike(id)).isSuccess());
    // A follow toggles: on, off, on.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(run(ApiDynamics::instance().userFollow(kAuthor)).isSuccess());
    EXPECT_TRUE(notes().follows(kOther, kAuthor));
    // The other user is signed in here, so this is an attempt to follow oneself.
    EXPECT_EQ(run(ApiDynamics::instance().userFollow(kOther)).status, NotesEndpoints::kRefusedStatus);
    notes().setCategories(Json::array({Json{{"id", 5}, {"name", "摄影"}}}));

    // The first service is still alive when the second one loads the file, so the data must have
    // been written as it changed and not on shutdown.
    DevService again;
    NotesEndpoints &reloaded = NotesEndpoints::of(again);
    ASSERT_TRUE(reloaded.useDataFile(file, &error)) << error.toStdString();
    // An ASSERT, because first() must not be called on an empty list.
    ASSERT_EQ(reloaded.posts(kAuthor).size(), 1);
    EXPECT_EQ(json_util::text(reloaded.posts(kAuthor).first(), "content"), QStringLiteral("留存"));
    EXPECT_EQ(json_util::integer(reloaded.posts(kAuthor).first(), "id"), id);
    EXPECT_TRUE(reloaded.likes(id, kOther));
    EXPECT_TRUE(reloaded.follows(kOther, kAuthor));
    // A follow has a direction and isn't mirrored on loading.
    EXPECT_FALSE(reloaded.follows(kAuthor, kOther));
    EXPECT_EQ(json_util::dump(reloaded.categories()), QStringLiteral(R"([{"id":5,"name":"摄影"}])"));
    // Masking leaves the two read bits, and both must be off: neither group nor others may read
    // the file.
    EXPECT_EQ(QFile(file).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());

    // A file that holds no store is refused and the service keeps none.
    const QString broken = folder.filePath(QStringLiteral("broken.json"));
    QFile out(broken);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Valid JSON, but an array where the store expects an object with its posts, so the refusal
    // comes from the shape and not from parsing.
    out.write("[1,2]");
    // Closing flushes the text to disk before the service opens the file.
    out.close();
    DevService third;
    EXPECT_FALSE(NotesEndpoints::of(third).useDataFile(broken, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("posts"))) << error.toStdString();
}

} // namespace notes_publish_service_test
