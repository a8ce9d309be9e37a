#include "app/dynamics/vm/note_details_image_vm.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QWidget>

#include <utility>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/entity/img_size.h"
#include "app/dynamics/utils/comment_util.h"
#include "app/dynamics/utils/date_show_util.h"
#include "app/event/dynamics_all_event.h"
#include "app/event/dynamics_collect_event.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/dynamics_edit_event.h"
#include "app/event/dynamics_follow_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/http/http_api_request.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/pane_scope.h"
#include "app/utils/utils.h"
#include "app/views/contact/router/friend_info_router.h"
#include "l10n/s.h"

namespace {

constexpr std::int64_t kPostRemovedStatus = 61001;
constexpr std::int64_t kPostUnknownStatus = 61002;
// What the reply markers of loaded comments begin with; a reply just sent takes the catalogue's word.
const QString kLoadedReplyWord = QStringLiteral("回复");

bool hasText(const std::optional<QString> &value)
{
    return value && !value->isEmpty();
}

// The marker of a loaded reply that names its target.
void markLoadedReply(Comment &reply)
{
    if (!hasText(reply.targetReplyNickname))
        return;
    reply.content =
        NoteDetailsImageVm::withReplyMarker(kLoadedReplyWord, reply.targetReplyUid.value_or(QString()),
                                            *reply.targetReplyNickname, reply.content.value_or(QString()));
}

// Every element of data's "lists" as a comment with its reply markers; none when one does not read. An
// absent or empty list reads as no comments.
std::optional<std::vector<Comment>> readCommentList(const Json &data)
{
    std::vector<Comment> read;
    if (!data.is_object())
        return read;
    const auto lists = data.find("lists");
    if (lists == data.end() || !lists->is_array())
        return read;
    read.reserve(lists->size());
    for (const Json &element : *lists) {
        std::optional<Comment> comment = Comment::fromJson(element);
        if (!comment)
            return std::nullopt;
        read.push_back(std::move(*comment));
    }
    return read;
}

QString targetField(const QString &target, const char *key)
{
    const std::optional<Json> parsed = json_util::parse(target);
    return parsed ? json_util::idText(*parsed, key) : QString();
}

bool signedIn()
{
    return UserInfoVm::instance().isSignedIn();
}

} // namespace

NoteDetailsImageVm::NoteDetailsImageVm(QObject *parent) : QObject(parent) {}

NoteDetailsImageVm::NoteDetailsImageVm(Flavour flavour, QObject *parent) : QObject(parent), m_flavour(flavour)
{
}

void NoteDetailsImageVm::eventBusRes()
{
    if (m_post)
        app_main::eventBus().fire(
            DynamicsAllEvent{std::make_shared<Json>(m_post->toJson()),
                             DynamicsAllEvent::DynamicsActionType::refreshCommentTotal});
}

void NoteDetailsImageVm::setShowEmoji(bool show)
{
    if (m_showEmoji == show)
        return;
    m_showEmoji = show;
    emit changed();
}

void NoteDetailsImageVm::setPictureUrl(const QString &pathOrUrl)
{
    if (m_pictureUrl == pathOrUrl)
        return;
    m_pictureUrl = pathOrUrl;
    emit changed();
}

void NoteDetailsImageVm::setInputText(const QString &text)
{
    m_inputText = text;
}

QString NoteDetailsImageVm::withReplyMarker(const QString &word, const QString &targetUid,
                                            const QString &targetName, const QString &content)
{
    // The object {"userId", "name"} as dump() writes it, without building it: every loaded reply gets one.
    QString marked = word;
    marked.reserve(word.size() + targetUid.size() + targetName.size() + content.size() + 32);
    marked += QStringLiteral(u" \u27EC{\"userId\":");
    json_util::appendString(marked, targetUid);
    marked += QStringLiteral(",\"name\":");
    json_util::appendString(marked, targetName);
    marked += QStringLiteral(u"}\u27ED: ");
    marked += content;
    return marked;
}

// ---- The post -------------------------------------------------------------------------------------------

void NoteDetailsImageVm::setSwiperHeight(double height, double width)
{
    const double paneWidth = pane_scope::screenSize(m_page).width();
    m_mediaHeight = height * (paneWidth / width);
}

void NoteDetailsImageVm::applyMediaHeight()
{
    const double paneWidth = pane_scope::screenSize(m_page).width();
    m_mediaHeight = paneWidth / 3 * 4;
    if (!m_post || Utils::isEmpty(m_post->size))
        return;
    const std::optional<Json> parsed = json_util::parse(*m_post->size);
    const std::optional<ImgSize> size = parsed ? ImgSize::fromJson(*parsed) : std::nullopt;
    if (size && size->width.value_or(0) > 0 && size->height.value_or(0) > 0)
        setSwiperHeight(double(*size->height), double(*size->width));
}

std::optional<DynamicsDetailEntity> NoteDetailsImageVm::readDetail(const Json &data)
{
    std::optional<DynamicsDetailEntity> post = DynamicsDetailEntity::fromJson(data);
    if (!post)
        return std::nullopt;
    if (const std::optional<qint64> moment = comment_util::dateStringToTimestamp(post->createTime))
        post->createTime = DateShowUtil::showDateWithTime(*moment);
    return post;
}

void NoteDetailsImageVm::showPost(DynamicsDetailEntity post)
{
    m_post = std::move(post);
    ++m_postGeneration;
    m_content = m_post->content.value_or(QString());
    m_commentCount = m_post->commentTotal.value_or(0);
    applyMediaHeight();
    emit postChanged();
    emit changed();
}

QCoro::Task<void> NoteDetailsImageVm::onInit(std::int64_t id, std::optional<DynamicsDetailEntity> record,
                                             QWidget *page)
{
    QPointer<NoteDetailsImageVm> self(this);
    m_page = page;
    m_postId = id;
    if (page)
        connect(page, &QObject::destroyed, this, [this] {
            for (const quint64 subscription : std::exchange(m_subscriptions, {}))
                app_main::eventBus().cancel(subscription);
        });
    const bool given = record.has_value();
    // The detail of the given post's own id, else of the page's.
    const std::int64_t detailId = record && record->id ? *record->id : id;
    if (record)
        showPost(std::move(*record));

    const BaseResponse detail = co_await ApiDynamics::instance().getDynamicsDetail(detailId);
    if (!self || !pageAlive())
        co_return;
    if (detail.isSuccess()) {
        if (std::optional<DynamicsDetailEntity> post = readDetail(detail.data)) {
            showPost(std::move(*post));
            if (given && m_flavour.sharesCommentTotal)
                eventBusRes();
        }
    }

    const std::int64_t fallback = m_flavour.browsesPageIdWithoutPost ? id : 0;
    const BaseResponse browse =
        co_await ApiDynamics::instance().addBrowse(m_post && m_post->id ? *m_post->id : fallback);
    if (!self || !pageAlive())
        co_return;
    if (browse.status == kPostRemovedStatus || browse.status == kPostUnknownStatus) {
        if (m_flavour.announcesGonePost)
            app_main::eventBus().fire(DynamicsDelEvent{m_post && m_post->id ? *m_post->id : id});
        if (const QString message = browse.serviceMsg(); !message.isEmpty())
            IMToast::showDetached(message);
        if (Navigator *navigator = Navigator::maybeOf(m_page))
            navigator->removeRoute(m_page);
        co_return;
    }

    startDetached(loadComment(id), "post detail comments");
    listenToPostEvents();
}

void NoteDetailsImageVm::listenToPostEvents()
{
    EventBus &bus = app_main::eventBus();
    m_subscriptions.push_back(bus.on<DynamicsLikeEvent>(this, [this](const DynamicsLikeEvent &event) {
        if (!pageAlive() || !m_post || m_post->id != event.id)
            return;
        m_post->isLike = event.isLike;
        m_post->likeTotal = event.likeTotal.value_or(0);
        emit postChanged();
        emit changed();
    }));
    m_subscriptions.push_back(bus.on<DynamicsEditEvent>(this, [this](const DynamicsEditEvent &event) {
        if (!pageAlive() || !m_post || m_post->id != event.id)
            return;
        startDetached(reloadAfterEdit(event.id), "post detail reload");
    }));
}

QCoro::Task<void> NoteDetailsImageVm::reloadAfterEdit(std::int64_t id)
{
    QPointer<NoteDetailsImageVm> self(this);
    const BaseResponse detail = co_await ApiDynamics::instance().getDynamicsDetail(id);
    if (!self || !pageAlive() || !detail.isSuccess())
        co_return;
    std::optional<DynamicsDetailEntity> post = readDetail(detail.data);
    if (!post)
        co_return;
    // The page keeps its body text, media height and comment count; only the record is new.
    m_post = std::move(*post);
    ++m_postGeneration;
    emit postChanged();
    emit changed();
}

// ---- Comment pages --------------------------------------------------------------------------------------

int NoteDetailsImageVm::entryOf(std::int64_t commentId) const
{
    for (std::size_t i = 0; i < m_comments.size(); ++i) {
        if (m_comments[i].comment.id == commentId)
            return int(i);
    }
    return -1;
}

bool NoteDetailsImageVm::mergeCommentPage(const Json &data)
{
    std::optional<std::vector<Comment>> read = readCommentList(data);
    if (!read)
        return false;
    const int first = int(m_comments.size());
    for (Comment &comment : *read) {
        std::vector<Comment> replies = comment.replies ? std::move(*comment.replies) : std::vector<Comment>();
        comment.replies.reset();
        for (Comment &reply : replies)
            markLoadedReply(reply);
        m_comments.emplace_back(std::move(replies), std::move(comment));
    }
    ++m_commentPage;
    if (read->size() < std::size_t(kCommentPageSize))
        m_hasMoreComments = false;
    if (!read->empty())
        emit commentsInserted(first, int(read->size()));
    emit changed();
    return true;
}

bool NoteDetailsImageVm::mergeReplyPage(int entry, const Json &data)
{
    std::optional<std::vector<Comment>> read = readCommentList(data);
    if (!read || entry < 0 || entry >= int(m_comments.size()))
        return false;
    CommentVO &vo = m_comments[std::size_t(entry)];
    const int first = int(vo.replies.size());
    for (Comment &reply : *read) {
        markLoadedReply(reply);
        vo.replies.push_back(std::move(reply));
    }
    ++vo.page;
    if (read->size() < std::size_t(vo.pageSize)) {
        vo.hasMore = false;
        emit commentChanged(entry);
    }
    if (!read->empty())
        emit repliesInserted(entry, first, int(read->size()));
    emit changed();
    return true;
}

QCoro::Task<void> NoteDetailsImageVm::loadComment(std::int64_t id)
{
    if (m_isLoadingComments)
        co_return;
    m_isLoadingComments = true;
    if (!m_hasMoreComments) {
        m_isLoadingComments = false;
        co_return;
    }
    QPointer<NoteDetailsImageVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().getCommentList(id, m_commentPage);
    if (!self)
        co_return;
    // Cleared whatever came, so the next scroll to the end asks again after a failure.
    m_isLoadingComments = false;
    if (!pageAlive() || !response.isSuccess())
        co_return;
    mergeCommentPage(response.data);
}

QCoro::Task<void> NoteDetailsImageVm::loadSecondComment(std::int64_t id, QString parentId)
{
    bool ok = false;
    const std::int64_t parent = parentId.toLongLong(&ok);
    const int entry = ok ? entryOf(parent) : -1;
    if (entry < 0)
        co_return;
    CommentVO &vo = m_comments[std::size_t(entry)];
    if (vo.loading)
        co_return;
    if (!vo.hasMore)
        co_return;
    vo.loading = true;
    // The thread shows the entry loading.
    emit commentChanged(entry);
    QPointer<NoteDetailsImageVm> self(this);
    const BaseResponse response =
        co_await ApiDynamics::instance().getCommentList(id, vo.page, Json(parentId));
    if (!self)
        co_return;
    // Entries above may have come or gone meanwhile: the entry is looked up again.
    const int now = entryOf(parent);
    if (now < 0)
        co_return;
    m_comments[std::size_t(now)].loading = false;
    if (!pageAlive() || !response.isSuccess() || !mergeReplyPage(now, response.data))
        emit commentChanged(now);
}

// ---- The composer ---------------------------------------------------------------------------------------

void NoteDetailsImageVm::judgeSameReply(const QString &target, const QString &parentId,
                                        const QString &repliedId)
{
    if (repliedId.isEmpty()) {
        m_replyTarget.clear();
        m_parentId.clear();
    } else {
        m_replyTarget = target;
        m_parentId = parentId;
        m_inputText.clear();
    }
    m_pictureUrl.clear();
    m_inputHint = m_replyTarget.isEmpty() ? QString()
                                          : S::current()->long_click_msg_replay() + QLatin1Char(' ') +
                                                targetField(m_replyTarget, "name") + QLatin1Char(':');
    emit changed();
}

void NoteDetailsImageVm::forgetReplyTarget()
{
    m_replyTarget.clear();
    emit changed();
}

void NoteDetailsImageVm::showBottomInput()
{
    m_showEmoji = false;
    emit composerRequested();
}

void NoteDetailsImageVm::placeSentComment(Comment comment)
{
    if (comment.parentId == 0) {
        m_comments.emplace(m_comments.begin(), std::vector<Comment>(), std::move(comment));
        emit commentsInserted(0, 1);
        emit changed();
        return;
    }
    const int entry = entryOf(comment.parentId);
    if (entry < 0) {
        // Its top-level comment is not on the page (deleted meanwhile): nothing to show it under.
        emit changed();
        return;
    }
    const QString targetUid =
        hasText(comment.targetReplyUid) ? *comment.targetReplyUid : comment.userId.value_or(QString());
    const QString targetName = hasText(comment.targetReplyNickname) ? *comment.targetReplyNickname
                                                                    : comment.nickName.value_or(QString());
    comment.content = withReplyMarker(S::current()->long_click_msg_replay(), targetUid, targetName,
                                      comment.content.value_or(QString()));
    CommentVO &vo = m_comments[std::size_t(entry)];
    const int shown = int(vo.replies.size());
    bool insert = true;
    if (vo.comment.hasMoreReplies == 0) {
        vo.comment.hasMoreReplies = 1;
        vo.hasMore = false;
        emit commentChanged(entry);
    } else if (vo.page == 1 && !(shown >= 1 && shown <= 9)) {
        // Only the first replies are shown and the others wait behind the expand row: the new one joins
        // them there.
        insert = false;
        ++vo.comment.hasMoreReplies;
        emit commentChanged(entry);
    }
    if (insert) {
        vo.replies.insert(vo.replies.begin(), std::move(comment));
        emit repliesInserted(entry, 0, 1);
    }
    emit changed();
}

QCoro::Task<void> NoteDetailsImageVm::sendComment()
{
    if (Utils::isEmpty(m_inputText)) {
        IMToast::showDetached(S::current()->dynamics_fill_comment_tip());
        co_return;
    }
    QPointer<NoteDetailsImageVm> self(this);
    ApiDynamics &api = ApiDynamics::instance();
    // A picture is sent as the URL the upload gives it; a local path never reaches the comment. After a
    // comment request that failed, the URL of the earlier upload is sent again as it is.
    if (!m_pictureUrl.isEmpty() && !comment_util::isUrl(m_pictureUrl)) {
        const QFileInfo file(m_pictureUrl);
        HttpFormFile part{
            m_pictureUrl, file.fileName(), {}, QMimeDatabase().mimeTypeForFile(file).name().toUtf8()};
        const BaseResponse upload = co_await api.uploadChatFile({std::move(part)});
        if (!self || !pageAlive())
            co_return;
        const Json &urls = upload.data;
        const QString url = upload.isSuccess() && urls.is_array() && !urls.empty() && urls[0].is_string()
                                ? BaseResponse::textOf(urls[0])
                                : QString();
        if (url.isEmpty()) {
            // A refusal has its message shown by the request; a success without a URL has none.
            if (upload.isSuccess())
                IMToast::showDetached(QStringLiteral("上传失败"));
            co_return;
        }
        m_pictureUrl = url;
    }

    const QString targetUid = m_replyTarget.isEmpty() ? QString() : targetField(m_replyTarget, "id");
    const BaseResponse sent = co_await api.comment(m_post ? m_post->id.value_or(m_postId) : m_postId,
                                                   m_inputText, m_pictureUrl, m_parentId, targetUid);
    if (!self || !pageAlive() || !sent.isSuccess())
        co_return;

    ++m_commentCount;
    if (m_flavour.sharesCommentTotal && m_post) {
        m_post->commentTotal = m_commentCount;
        eventBusRes();
    }
    const QString parentText = m_parentId;
    m_inputText.clear();
    m_pictureUrl.clear();
    m_parentId.clear();
    m_replyTarget.clear();
    m_inputHint.clear();
    if (std::optional<Comment> comment = Comment::fromJson(sent.data)) {
        comment->userId = UserInfoVm::instance().currentUser().uid();
        // Placed under the parent the composer named, whatever the reply says.
        comment->parentId = parentText.isEmpty() ? 0 : parentText.toLongLong();
        placeSentComment(std::move(*comment));
    } else {
        // Stored, but unreadable here: the count moves, the comment shows on the next load.
        emit changed();
    }
    IMToast::showDetached(S::current()->dynamics_comment_success());
    emit composerCloseRequested();
}

QCoro::Task<void> NoteDetailsImageVm::deleteComment(int index, std::int64_t commentId, int level,
                                                    int level2Index)
{
    QPointer<NoteDetailsImageVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().deleteComment(commentId);
    if (!self || !pageAlive() || !response.isSuccess())
        co_return;
    // The positions were taken before the request; entries may have moved since, the ids have not.
    const auto at = [](const auto &list, int i, std::int64_t id, auto idOf) {
        if (i >= 0 && i < int(list.size()) && idOf(list[std::size_t(i)]) == id)
            return i;
        for (std::size_t k = 0; k < list.size(); ++k) {
            if (idOf(list[k]) == id)
                return int(k);
        }
        return -1;
    };
    if (level == 1) {
        const int entry = at(m_comments, index, commentId, [](const CommentVO &vo) { return vo.comment.id; });
        if (entry < 0)
            co_return;
        m_comments.erase(m_comments.begin() + entry);
        emit commentsRemoved(entry, 1);
    } else {
        const auto replyIn = [&](int entry) {
            return entry >= 0 && entry < int(m_comments.size())
                       ? at(m_comments[std::size_t(entry)].replies, entry == index ? level2Index : -1,
                            commentId, [](const Comment &c) { return c.id; })
                       : -1;
        };
        int entry = index;
        int reply = replyIn(entry);
        for (int e = 0; reply < 0 && e < int(m_comments.size()); ++e) {
            entry = e;
            reply = replyIn(e);
        }
        if (reply < 0)
            co_return;
        std::vector<Comment> &replies = m_comments[std::size_t(entry)].replies;
        replies.erase(replies.begin() + reply);
        emit repliesRemoved(entry, reply, 1);
    }
    emit changed();
}

// ---- Follow and toggles ---------------------------------------------------------------------------------

QCoro::Task<void> NoteDetailsImageVm::subscribe(QString uid)
{
    QPointer<NoteDetailsImageVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().userFollow(uid);
    if (!self || !pageAlive() || !response.isSuccess())
        co_return;
    if (m_post)
        m_post->isFollowerAuthor = m_post->isFollowerAuthor == 1 ? 0 : 1;
    app_main::eventBus().fire(DynamicsFollowEvent{});
    emit postChanged();
    emit changed();
}

QCoro::Task<bool> NoteDetailsImageVm::likePost(bool liked)
{
    return togglePost(liked, false);
}

QCoro::Task<bool> NoteDetailsImageVm::collectPost(bool collected)
{
    return togglePost(collected, true);
}

QCoro::Task<bool> NoteDetailsImageVm::togglePost(bool passed, bool collect)
{
    if (!signedIn()) {
        startDetached(LoginRouter::goToLogin(m_page), "login dialog");
        co_return false;
    }
    if (!m_post)
        co_return passed;
    bool &running = m_toggling[collect ? 1 : 0];
    if (m_flavour.oneToggleAtATime && running)
        co_return passed;
    const auto flip = [collect](DynamicsDetailEntity &post) {
        std::optional<std::int64_t> &flag = collect ? post.isCollect : post.isLike;
        std::int64_t &total = collect ? post.collectTotal : post.likeTotal;
        flag = flag == 1 ? 0 : 1;
        total += flag == 1 ? 1 : -1;
    };
    flip(*m_post);
    const quint64 generation = m_postGeneration;
    const std::int64_t id = m_post->id.value_or(m_postId);
    QPointer<NoteDetailsImageVm> self(this);
    ApiDynamics &api = ApiDynamics::instance();
    running = true;
    const BaseResponse response = co_await (collect ? api.dynamicsCollect(id) : api.dynamicsLike(id));
    if (!self)
        co_return passed;
    m_toggling[collect ? 1 : 0] = false;
    if (response.isSuccess()) {
        if (pageAlive() && m_post) {
            if (collect)
                app_main::eventBus().fire(DynamicsCollectEvent{});
            else
                app_main::eventBus().fire(
                    DynamicsLikeEvent{id, int(m_post->isLike.value_or(0)), m_post->likeTotal});
        }
        co_return !passed;
    }
    // Refused or failed: the request has shown why; the post is as before (unless a fresh record of the
    // service has replaced it meanwhile, which never held the change).
    if (m_post && generation == m_postGeneration)
        flip(*m_post);
    co_return passed;
}

void NoteDetailsImageVm::setCommentLike(std::int64_t commentId, bool liked)
{
    for (std::size_t e = 0; e < m_comments.size(); ++e) {
        const auto apply = [liked](Comment &comment) {
            comment.isLike = liked ? 1 : 0;
            comment.likes += liked ? 1 : -1;
        };
        CommentVO &vo = m_comments[e];
        if (vo.comment.id == commentId) {
            apply(vo.comment);
            emit commentChanged(int(e));
            return;
        }
        for (std::size_t r = 0; r < vo.replies.size(); ++r) {
            if (vo.replies[r].id == commentId) {
                apply(vo.replies[r]);
                emit replyChanged(int(e), int(r));
                return;
            }
        }
    }
}

bool NoteDetailsImageVm::likeComment(std::int64_t commentId, bool liked)
{
    if (!signedIn()) {
        startDetached(LoginRouter::goToLogin(m_page), "login dialog");
        return false;
    }
    setCommentLike(commentId, !liked);
    startDetached(sendCommentLike(commentId, liked), "comment like");
    return !liked;
}

QCoro::Task<void> NoteDetailsImageVm::sendCommentLike(std::int64_t commentId, bool likedBefore)
{
    QPointer<NoteDetailsImageVm> self(this);
    const BaseResponse response = co_await ApiDynamics::instance().commentLike(commentId);
    if (!self || !pageAlive() || response.isSuccess())
        co_return;
    setCommentLike(commentId, likedBefore);
}

void NoteDetailsImageVm::goToUserDetails(QWidget *context, const std::optional<QString> &uid)
{
    startDetached(FriendInfoRouter::goToFriendInfo(context, uid.value_or(QString())), "friend info");
}
