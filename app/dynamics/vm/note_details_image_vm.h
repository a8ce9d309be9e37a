#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dynamics/comments/comment_engine.h"
#include "app/dynamics/entity/comment_vo.h"
#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/utils/json_util.h"

class QWidget;

// The state behind one open post detail page (one instance per page, not shared): the post shown, its
// view record, the top-level comments paged in as the reader scrolls, each with its replies, the composer's
// state, and the like, collect and follow toggles.
//
// Every asynchronous step goes on only while the page handed to onInit is alive and this view-model too;
// once either is gone the step ends quietly. A list over the comments follows the finer signals of
// commentEngine() (each is emitted after its rows are in place, then changed()), so it never has to reset.
class NoteDetailsImageVm : public QObject {
    Q_OBJECT
public:
    // Top-level and reply pages are this long; a shorter page is the last.
    static constexpr int kCommentPageSize = CommentEngine::kPageSize;
    static constexpr double kInitialMediaHeight = 400;

    // What differs between the detail pages that share this view-model.
    struct Flavour {
        // A post the view record says is gone is announced with DynamicsDelEvent before the page closes.
        bool announcesGonePost = true;
        // The lists learn the comment count (DynamicsAllEvent with the held post) after the reload of a post
        // the opener gave and after each comment sent, which also writes the count into the post.
        bool sharesCommentTotal = false;
        // A like or collect pressed while its request runs does nothing.
        bool oneToggleAtATime = false;
        // Without a post id the view is recorded for the page's id (else for 0).
        bool browsesPageIdWithoutPost = false;
    };

    explicit NoteDetailsImageVm(QObject *parent = nullptr);
    explicit NoteDetailsImageVm(Flavour flavour, QObject *parent = nullptr);
    const Flavour &flavour() const { return m_flavour; }

    // --- state
    const std::optional<DynamicsDetailEntity> &post() const { return m_post; }
    double mediaHeight() const { return m_mediaHeight; }
    std::int64_t commentCount() const { return m_engine->count(); }
    const std::vector<CommentVO> &comments() const { return m_engine->comments(); }
    int commentPage() const { return m_engine->page(); }
    bool isLoadingComments() const { return m_engine->isLoading(); }
    bool hasMoreComments() const { return m_engine->hasMore(); }
    // The post's body for the page's read-only markup view.
    const QString &content() const { return m_content; }
    // The comments and the composer's draft, shared in kind with the pagers' comment sheets.
    CommentEngine *commentEngine() const { return m_engine; }

    // The composer's state; it survives closing the composer without sending.
    bool showEmoji() const { return m_engine->showEmoji(); }
    void setShowEmoji(bool show) { m_engine->setShowEmoji(show); }
    // The picked picture's local path; while sending, the uploaded URL.
    const QString &pictureUrl() const { return m_engine->pictureUrl(); }
    void setPictureUrl(const QString &pathOrUrl) { m_engine->setPictureUrl(pathOrUrl); }
    // JSON text {"id": user id, "name": nickname} of the person replied to; empty for a top-level comment.
    const QString &replyTarget() const { return m_engine->replyTarget(); }
    const QString &inputHint() const { return m_engine->inputHint(); }
    // The top-level comment a reply goes under, as text; empty for a top-level comment.
    const QString &parentId() const { return m_engine->parentId(); }
    const QString &inputText() const { return m_engine->inputText(); }
    void setInputText(const QString &text) { m_engine->setInputText(text); }

    // --- operations
    // Loads the post for page `page`: shows `record` at once when the opener has one, then the service's
    // detail, records the view (a post the service says is gone is announced with DynamicsDelEvent, its
    // message shown and the page closed), loads the first comments and follows the like and edit events
    // of this post while the page lives.
    QCoro::Task<void> onInit(std::int64_t id, std::optional<DynamicsDetailEntity> record, QWidget *page);
    // The next page of top-level comments (one request at a time; nothing once the last page came).
    QCoro::Task<void> loadComment(std::int64_t id);
    // The next page of replies of the top-level comment whose id, as text, is `parentId`.
    QCoro::Task<void> loadSecondComment(std::int64_t id, QString parentId);

    // Prepares the composer: for a top-level comment (`repliedId` empty) the text stays; for a reply the
    // target and parent are kept and the text cleared. The picture is dropped; the hint names the target.
    void judgeSameReply(const QString &target, const QString &parentId, const QString &repliedId)
    {
        m_engine->judgeSameReply(target, parentId, repliedId);
    }
    // Answers under the parent without naming a target user; the hint stays as it is.
    void forgetReplyTarget() { m_engine->forgetReplyTarget(); }
    // Switches the emoji panel off and asks the page for its composer (composerRequested).
    void showBottomInput() { m_engine->showBottomInput(); }
    // Sends the composer's text (and picture) as a comment or a reply.
    QCoro::Task<void> sendComment() { return m_engine->sendComment(); }
    // Deletes a top-level comment (level 1, entry `index`) or a reply (entry `index`, reply `level2Index`).
    QCoro::Task<void> deleteComment(int index, std::int64_t commentId, int level, int level2Index = -1)
    {
        return m_engine->deleteComment(index, commentId, level, level2Index);
    }
    // Tells the lists the held post's comment count (DynamicsAllEvent); nothing without a post.
    void eventBusRes();
    // Toggles following the post's author.
    QCoro::Task<void> subscribe(QString uid);

    // The like and collect buttons hand their current state and take the answer as their new state.
    // Signed out they open the login dialog and answer false. The change shows at once; a toggle the
    // service refuses is turned back and the button keeps its state.
    QCoro::Task<bool> likePost(bool liked);
    QCoro::Task<bool> collectPost(bool collected);
    // The comment's like: the button's state flips at once and the request goes on by itself; should the
    // service refuse, the comment is turned back (commentChanged / replyChanged).
    bool likeComment(std::int64_t commentId, bool liked) { return m_engine->likeComment(commentId, liked); }

    void goToUserDetails(QWidget *context, const std::optional<QString> &uid);

    // Sets the media height for a first media item of `height` × `width` pixels, scaled to the width of
    // the pane the page lies in.
    void setSwiperHeight(double height, double width);

    // --- the steps behind the operations, for callers that already hold a reply's data
    // Appends a page of top-level comments (`data` {"lists": [...]}) and moves the paging on. False, and
    // nothing changed, when an element is not a readable comment.
    bool mergeCommentPage(const Json &data) { return m_engine->mergeCommentPage(data); }
    // Appends a page of replies to the entry at `entry`; false, nothing changed, when unreadable.
    bool mergeReplyPage(int entry, const Json &data) { return m_engine->mergeReplyPage(entry, data); }
    // Places a comment the service has just stored (its reply read as a Comment) where the reader expects
    // it: a new top-level entry first (parentId 0), or a reply under the entry of its parentId by the rules
    // of that entry's paging.
    void placeSentComment(Comment comment) { m_engine->placeSentComment(std::move(comment)); }

    // "回复 ⟬{"userId":…,"name":…}⟭: " before `content`: how a reply that names its target is shown.
    static QString withReplyMarker(const QString &word, const QString &targetUid, const QString &targetName,
                                   const QString &content)
    {
        return CommentEngine::withReplyMarker(word, targetUid, targetName, content);
    }

signals:
    void changed();
    void postChanged();

private:
    bool pageAlive() const { return !m_page.isNull(); }
    // Reads the service's detail into a post with its display time; none when unreadable.
    static std::optional<DynamicsDetailEntity> readDetail(const Json &data);
    void showPost(DynamicsDetailEntity post);
    void applyMediaHeight();
    void listenToPostEvents();
    QCoro::Task<void> reloadAfterEdit(std::int64_t id);
    QCoro::Task<bool> togglePost(bool passed, bool collect);
    CommentEngine::Policy commentPolicy();

    Flavour m_flavour;
    bool m_toggling[2] = {false, false}; // like, collect
    QPointer<QWidget> m_page;
    std::int64_t m_postId = 0;
    std::optional<DynamicsDetailEntity> m_post;
    // Moves on whenever a record of the service replaces the post.
    quint64 m_postGeneration = 0;
    double m_mediaHeight = kInitialMediaHeight;
    CommentEngine *m_engine;
    QString m_content;
    std::vector<quint64> m_subscriptions;
};
