#pragma once

#include <QPersistentModelIndex>
#include <QPointer>
#include <QTimer>

#include <cstdint>

#include "app/components/list/refresh_list_view.h"

class CommentMenuSheet;
class CommentRowDelegate;
class CommentThreadModel;
class NoteDetailsImageVm;
class QLabel;
class QVBoxLayout;
struct Comment;

// What differs between the detail pages that share the comment thread.
struct NoteCommentFlavour {
    // Each comment and reply has its like button.
    bool commentLikes = true;
    // A tap on a top-level comment's body, or "回复" in its menu, answers under it without naming the
    // commenter as the target (the hint still names them); a tap on its text names them.
    bool bodyReplyNamesNoTarget = false;
};

// The comments of a post page in the page's one scroll: a leading area (the post header's slot, "共N条评论"
// or "暂无评论", and the entry row that opens the composer), then the thread's rows and its footer.
// Reaching the end asks the view-model for the next page. Taps on a row reply to it, open a profile or the
// picture, or toggle its like; a long press or a right click opens its menu.
class NoteCommentSection : public RefreshListView {
    Q_OBJECT
public:
    // How long a press is held to open a row's menu; tests shorten it.
    static inline int longPressMs = 500;

    using Flavour = NoteCommentFlavour;

    explicit NoteCommentSection(NoteDetailsImageVm *vm, QWidget *parent = nullptr, Flavour flavour = {});

    // Puts `header` (the post's media, texts and cards) above the comment header; the section owns it.
    void setPostHeader(QWidget *header);
    QWidget *postHeader() const { return m_postHeader; }

    CommentThreadModel *threadModel() const { return m_model; }
    CommentRowDelegate *rowDelegate() const { return m_delegate; }
    QLabel *countLabel() const { return m_count; }
    QWidget *entryBox() const { return m_entryBox; }

    // The entry points of the composer; each asks for a signed-in user first.
    void openComposerForPost();
    // `namesTarget` off: a top-level comment is answered without naming its commenter (see Flavour).
    void replyToRow(int row, bool namesTarget = true);
    // Opens the menu of the comment or reply at `row`; answers the sheet (null for other rows).
    CommentMenuSheet *openMenu(int row);
    // A click on a region of a row, as the delegate reports it.
    void onRegionClicked(int row, const QString &region);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::int64_t postId() const;
    void syncCount();
    void maybeLoadMore();
    void askDelete(int entry, std::int64_t commentId, int level, int replyIndex);
    bool isMine(const Comment &comment) const;
    bool postIsMine() const;

    NoteDetailsImageVm *m_vm;
    Flavour m_flavour;
    CommentThreadModel *m_model;
    CommentRowDelegate *m_delegate;
    QWidget *m_leading = nullptr;
    QVBoxLayout *m_headerSlot = nullptr;
    QPointer<QWidget> m_postHeader;
    QLabel *m_count = nullptr;
    QWidget *m_entryBox = nullptr;
    QTimer m_longPress;
    QPersistentModelIndex m_longPressIndex;
};
