#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/dynamics/entity/comment_vo.h"
#include "app/http/base_response.h"

class QWidget;

// The two-level comments of one item (a post, an episode, a video post) and the composer's draft: top-level
// pages, reply pages per comment, deletions, likes and sending with one picture. The owner (a post page,
// a pager) says through its Policy which service it talks to and how its counts follow; the rest is here.
//
// A list over the comments follows the finer signals (each is emitted after its rows are in place, then
// changed()), so it never has to reset.
class CommentEngine : public QObject {
    Q_OBJECT
public:
    // Top-level and reply pages are this long; a shorter page is the last.
    static constexpr int kPageSize = 10;

    // One page of top-level comments (`parentId` empty) or of the replies under `parentId`.
    using PageRequest = std::function<QCoro::Task<BaseResponse>(int page, QString parentId)>;

    struct Policy {
        std::function<QCoro::Task<BaseResponse>(std::int64_t id)> deleteRequest;
        // The comment request for the composer's text, the uploaded picture URL, parent and target user.
        std::function<QCoro::Task<BaseResponse>(QString text, QString images, QString parentId,
                                                QString targetUid)>
            sendRequest;
        // The like request of a comment or reply; the same request likes and unlikes.
        std::function<QCoro::Task<BaseResponse>(std::int64_t commentId)> likeRequest;
        // The comment the service answered a send with; none when it cannot be read. Unset: the data object.
        std::function<std::optional<Comment>(const BaseResponse &)> readSent;
        // Whether the composer's text is too empty to send. Unset: absent, "" or "null".
        std::function<bool(const QString &)> isBlank;
        // The count changed here (a comment sent, or the item's total that a first page carried): where the
        // owner writes it back into its items.
        std::function<void()> counted;
        // Set: a confirmed deletion lowers the count by one, then this writes it back into the owner's items.
        std::function<void()> deleted;
        // Whether the page the engine serves is still open; every step after an answer checks it.
        std::function<bool()> alive;
        // The widget the login dialog opens over for a like signed out.
        std::function<QWidget *()> context;
    };

    explicit CommentEngine(Policy policy, QObject *parent = nullptr);

    // --- state
    std::int64_t count() const { return m_count; }
    // The item changed: its comment total becomes the count (never counted from the list). A first page
    // whose data carries "total" (an integer) sets the count too, so a refresh shows what others wrote.
    void setCount(std::int64_t count);
    const std::vector<CommentVO> &comments() const { return m_comments; }
    int page() const { return m_page; }
    bool isLoading() const { return m_loading; }
    bool hasMore() const { return m_hasMore; }
    bool isSending() const { return m_sending; }

    // The composer's draft; it survives closing the composer without sending.
    bool showEmoji() const { return m_showEmoji; }
    void setShowEmoji(bool show);
    // The picked picture's local path; while sending, the uploaded URL.
    const QString &pictureUrl() const { return m_pictureUrl; }
    void setPictureUrl(const QString &pathOrUrl);
    // JSON text {"id": user id, "name": nickname} of the person replied to; empty for a top-level comment.
    const QString &replyTarget() const { return m_replyTarget; }
    const QString &inputHint() const { return m_inputHint; }
    // The top-level comment a reply goes under, as text; empty for a top-level comment.
    const QString &parentId() const { return m_parentId; }
    const QString &inputText() const { return m_inputText; }
    void setInputText(const QString &text);

    // --- operations
    // The next page of top-level comments (one request at a time; nothing once the last page came).
    QCoro::Task<void> loadNextPage(PageRequest request);
    // Page 1 again: the list empties and the next page is asked. A page still on its way is dropped when
    // it lands.
    QCoro::Task<void> refresh(PageRequest request);
    // The next page of replies of the top-level comment whose id, as text, is `parentId`.
    QCoro::Task<void> loadReplyPage(QString parentId, PageRequest request);
    // For a top-level comment (`repliedId` empty) the text stays; for a reply the target and parent are
    // kept and the text cleared. The picture is dropped; the hint names the target.
    void judgeSameReply(const QString &target, const QString &parentId, const QString &repliedId);
    // Answers under the parent without naming a target user; the hint stays as it is.
    void forgetReplyTarget();
    // Switches the emoji panel off and asks the owner's page for its composer (composerRequested).
    void showBottomInput();
    // Sends the draft (uploading a picked picture first); a second send while one runs does nothing.
    QCoro::Task<void> sendComment();
    // Deletes a top-level comment (level 1, entry `index`) or a reply (entry `index`, reply `level2Index`).
    QCoro::Task<void> deleteComment(int index, std::int64_t commentId, int level, int level2Index = -1);
    // The like button's state flips at once and the request goes on by itself; should the service refuse,
    // the comment is turned back (commentChanged / replyChanged). Signed out: the login dialog, false.
    bool likeComment(std::int64_t commentId, bool liked);

    // --- the steps behind the operations, for callers that already hold a reply's data
    bool mergeCommentPage(const Json &data);
    bool mergeReplyPage(int entry, const Json &data);
    void placeSentComment(Comment comment);

    // "回复 ⟬{"userId":…,"name":…}⟭: " before `content`: how a reply that names its target is shown.
    static QString withReplyMarker(const QString &word, const QString &targetUid, const QString &targetName,
                                   const QString &content);

signals:
    void changed();
    void commentsInserted(int first, int count);
    void commentsRemoved(int first, int count);
    void commentChanged(int entry);
    void repliesInserted(int entry, int first, int count);
    void repliesRemoved(int entry, int first, int count);
    void replyChanged(int entry, int reply);
    void composerRequested();
    void composerCloseRequested();

private:
    bool alive() const { return !m_policy.alive || m_policy.alive(); }
    int entryOf(std::int64_t commentId) const;
    QCoro::Task<void> sendCommentLike(std::int64_t commentId, bool likedBefore);
    void setCommentLike(std::int64_t commentId, bool liked);

    Policy m_policy;
    std::int64_t m_count = 0;
    std::vector<CommentVO> m_comments;
    int m_page = 1;
    bool m_loading = false;
    bool m_hasMore = true;
    // Moves on with each refresh, so a page asked before it is dropped.
    quint64 m_generation = 0;
    bool m_sending = false;
    bool m_showEmoji = false;
    QString m_pictureUrl;
    QString m_replyTarget;
    QString m_inputHint;
    QString m_parentId;
    QString m_inputText;
};
