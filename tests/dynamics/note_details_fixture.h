#pragma once

#include <QDateTime>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "app/desktop/desktop_workspace.h"
#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/utils/comment_util.h"
#include "app/dynamics/utils/date_show_util.h"
#include "app/dynamics/vm/note_details_image_vm.h"
#include "app/event/dynamics_collect_event.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/dynamics_edit_event.h"
#include "app/event/dynamics_follow_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "devservice/account_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/support/http_test_support.h"

// The devservice with three users and a post of the first, and the helpers the post page tests share.
namespace note_details_support {

inline const QString kAuthor = QStringLiteral("1001");
inline const QString kReader = QStringLiteral("1002");
inline const QString kThird = QStringLiteral("1003");
inline const QString kCommentsPath = QStringLiteral("io-note/api/post/getCommentPageList");
inline const QString kCommentPath = QStringLiteral("io-note/api/post/comment");
inline const QString kDetailPath = QStringLiteral("io-note/api/post/detail");
inline const QString kBrowsePath = QStringLiteral("io-note/api/post/browse/add");
inline const QString kUploadPath = QStringLiteral("io-user/api/common/file/uploadBatch");

// A stored comment; `second` orders them in time (a larger one is newer).
inline Json storedComment(std::int64_t id, const QString &user, int second, std::int64_t parent = 0,
                          const Json &extra = Json::object())
{
    Json c = Json::object();
    c["id"] = id;
    c["content"] = "c" + std::to_string(id);
    c["userId"] = user;
    c["nickName"] = user == kAuthor ? "Ann" : user == kReader ? "Bo" : "Cy";
    c["parentId"] = parent;
    c["createTime"] = QDateTime(QDate(2024, 5, 15), QTime(9, 0))
                          .addSecs(second)
                          .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    for (auto it = extra.begin(); it != extra.end(); ++it)
        c[it.key()] = it.value();
    return c;
}

// `count` top-level comments with ids from `firstId`, all by the author.
inline QList<Json> topLevel(int count, std::int64_t firstId = 100)
{
    QList<Json> out;
    for (int i = 0; i < count; ++i)
        out << storedComment(firstId + i, kAuthor, i);
    return out;
}

// `count` replies to `parent`, ids from `firstId`.
inline QList<Json> repliesTo(std::int64_t parent, int count, std::int64_t firstId)
{
    QList<Json> out;
    for (int i = 0; i < count; ++i)
        out << storedComment(firstId + i, kThird, 100 + i, parent);
    return out;
}

// Starts `task` without waiting; the answer's flag is set once the task has finished.
inline std::shared_ptr<bool> started(QCoro::Task<void> task)
{
    auto done = std::make_shared<bool>(false);
    startDetached(
        [](QCoro::Task<void> t, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), done),
        "test task");
    return done;
}

// The same for a task with a result, which the answer holds once it is there.
template <class T> std::shared_ptr<std::optional<T>> started(QCoro::Task<T> task)
{
    auto out = std::make_shared<std::optional<T>>();
    startDetached(
        [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> result) -> QCoro::Task<void> {
            *result = co_await std::move(t);
        }(std::move(task), out),
        "test task");
    return out;
}

// The finer signals of a view-model in the order they came.
class SignalLog {
public:
    explicit SignalLog(NoteDetailsImageVm *vm)
    {
        CommentEngine *engine = vm->commentEngine();
        QObject::connect(engine, &CommentEngine::commentsInserted, &m_context, [this](int f, int n) {
            add("comments+", {f, n});
        });
        QObject::connect(engine, &CommentEngine::commentsRemoved, &m_context, [this](int f, int n) {
            add("comments-", {f, n});
        });
        QObject::connect(engine, &CommentEngine::commentChanged, &m_context,
                         [this](int e) { add("comment", {e}); });
        QObject::connect(engine, &CommentEngine::repliesInserted, &m_context, [this](int e, int f, int n) {
            add("replies+", {e, f, n});
        });
        QObject::connect(engine, &CommentEngine::repliesRemoved, &m_context, [this](int e, int f, int n) {
            add("replies-", {e, f, n});
        });
        QObject::connect(engine, &CommentEngine::replyChanged, &m_context, [this](int e, int r) {
            add("reply", {e, r});
        });
    }
    QStringList take() { return std::exchange(m_lines, {}); }

private:
    void add(const char *what, std::initializer_list<int> args)
    {
        QString line = QString::fromLatin1(what);
        for (int a : args)
            line += QLatin1Char(' ') + QString::number(a);
        m_lines << line;
    }

    QObject m_context;
    QStringList m_lines;
};

// Every event of type E fired on the app's bus while it lives.
template <class E> class EventLog {
public:
    EventLog()
    {
        app_main::eventBus().on<E>(&m_context, [this](const E &event) { events.push_back(event); });
    }
    std::vector<E> events;

private:
    QObject m_context;
};

// Three users of the notes service with real tokens, a post of the author, and a navigator in which each
// test opens the post's detail page with its view-model.
class NoteDetails : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        AccountEndpoints &accounts = AccountEndpoints::of(dev());
        m_tokens[kAuthor] = accounts.addUser(kAuthor, QStringLiteral("13800000021"),
                                             QStringLiteral("pw-123456"), QStringLiteral("Ann"));
        m_tokens[kReader] = accounts.addUser(kReader, QStringLiteral("13800000022"),
                                             QStringLiteral("pw-123456"), QStringLiteral("Bo"));
        m_tokens[kThird] = accounts.addUser(kThird, QStringLiteral("13800000023"),
                                            QStringLiteral("pw-123456"), QStringLiteral("Cy"));
        LoginRouter::setDialogBuilder([this] {
            ++loginPrompts;
            return new QLabel(QStringLiteral("请先登录"));
        });
        Navigator::setTransitionDurationMs(0);
        m_nav = std::make_unique<Navigator>();
        m_nav->setRoot(true);
        m_nav->resize(400, 600);
        m_nav->pushPage(new QWidget(), Navigator::Transition::none);
        m_nav->show();
        m_postId = seedPost();
        signInAs(kReader);
    }

    void TearDown() override
    {
        m_nav.reset();
        LoginRouter::setDialogBuilder(nullptr);
        AppInitConfig::instance().updateBaseMap(std::nullopt, std::nullopt);
        HttpTestBase::TearDown();
    }

    NotesEndpoints &notes() { return NotesEndpoints::of(dev()); }

    void signInAs(const QString &uid)
    {
        Json record = Json{{"user_uid", uid}, {"nickname", "N"}, {"phone", "13800000000"}};
        record["token"] = m_tokens.value(uid);
        auto info = AuthedInfo::fromJson(record);
        ASSERT_TRUE(info.has_value());
        UserInfoVm::instance().updateUserInfo(*info);
        AppInitConfig::instance().updateBaseMap(info->user_uid, info->token);
    }

    // A new post of the author (the author's other posts stay); answers its id.
    std::int64_t seedPost(const Json &extra = Json::object())
    {
        Json post = Json{{"type", 1}, {"content", "正文"}, {"createTime", "2024-05-15 09:30:00"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            post[it.key()] = it.value();
        QList<Json> posts = notes().posts(kAuthor);
        posts << post;
        notes().setPosts(kAuthor, posts);
        return json_util::integer(notes().posts(kAuthor).last(), "id");
    }

    // The post as a list would hand it to the page.
    DynamicsDetailEntity listRecord(std::int64_t id)
    {
        const BaseResponse r = run(ApiDynamics::instance().getDynamicsDetail(id));
        const auto post = r.read<DynamicsDetailEntity>(ReadMode::strict, Decrypt::no);
        EXPECT_TRUE(post) << post.detail.toStdString();
        return post ? *post.value : DynamicsDetailEntity();
    }

    // A fresh detail page over the navigator with its view-model (the previous one closes).
    NoteDetailsImageVm *newPage()
    {
        if (m_page)
            m_nav->removeRoute(m_page);
        m_page = new QWidget();
        m_nav->pushPage(m_page, Navigator::Transition::none);
        m_vm = new NoteDetailsImageVm(m_page);
        return m_vm;
    }

    // Opens post `id` on a fresh page and waits for its first comment page.
    void open(std::int64_t id, std::optional<DynamicsDetailEntity> record = std::nullopt)
    {
        newPage();
        run(m_vm->onInit(id, std::move(record), m_page));
        WAIT_EQ(m_vm->commentPage(), 2, 5000);
    }

    int commentRequests() const { return int(dev().requestsFor(kCommentsPath).size()); }
    Json lastParams(const QString &path) const
    {
        const auto request = dev().lastRequest(path);
        return request ? request->params() : Json();
    }

    // The composer aimed at top-level comment `c` (its author replied to), with `text`.
    void replyTo(const Comment &c, const QString &text)
    {
        Json target = Json{{"id", c.userId.value_or(QString())}, {"name", c.nickName.value_or(QString())}};
        const QString id = QString::number(c.id.value_or(0));
        m_vm->judgeSameReply(json_util::dump(target), id, id);
        m_vm->setInputText(text);
    }

    const DevService &dev() const { return const_cast<NoteDetails *>(this)->HttpTestBase::dev(); }
    using HttpTestBase::dev;

    std::unique_ptr<Navigator> m_nav;
    QPointer<QWidget> m_page;
    NoteDetailsImageVm *m_vm = nullptr;
    std::int64_t m_postId = 0;
    int loginPrompts = 0;
    QHash<QString, QString> m_tokens;
};

} // namespace note_details_support
