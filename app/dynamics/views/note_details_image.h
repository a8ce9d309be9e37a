#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>

class CommentComposer;
class ConfirmDialog;
class LikeButton;
class NoteCommentSection;
class NoteDetailsImageVm;
class PostHeader;
class QLabel;
class QPushButton;
class QToolButton;
struct DynamicsDetailEntity;

// The page of one post: an app bar with the author and the post's menu, the comment section as the page's
// one scroll with the post header in its leading slot, a fixed bar with the comment box, like, collect and
// the comment count, and the comment composer the view-model asks for. The view-model closes the page when
// the post is gone.
class NoteDetailsImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;
    static constexpr int kNameLength = 8;

    NoteDetailsImage(std::int64_t id, const std::optional<DynamicsDetailEntity> &record,
                     QWidget *parent = nullptr);
    ~NoteDetailsImage() override;

    std::int64_t postId() const { return m_id; }
    NoteDetailsImageVm *vm() const { return m_vm; }
    NoteCommentSection *section() const { return m_section; }
    // The open composer, null while none is open.
    CommentComposer *composer() const;
    // Null until a post is there.
    PostHeader *header() const { return m_header; }

    // The avatar and nickname; a click opens the author's profile.
    QWidget *authorArea() const { return m_author; }
    QLabel *authorName() const { return m_authorName; }
    // Hidden for one's own post.
    QPushButton *followButton() const { return m_follow; }
    QToolButton *menuButton() const { return m_menu; }
    QPushButton *commentBox() const { return m_commentBox; }
    LikeButton *likeButton() const { return m_like; }
    QToolButton *collectButton() const { return m_collect; }
    QToolButton *commentCountButton() const { return m_commentCount; }

    // Opens the composer over the page (nothing when it is open); it closes once its comment is sent.
    void openComposer();
    // The post's menu as a bottom sheet; answers the sheet (null before the post is there).
    QWidget *openPostMenu();
    // The follow button's action: follows at once, or asks before unfollowing.
    void onFollowClicked();
    // The group card's tap (signed in): the group's panel as a bottom sheet; answers it (null when nothing
    // opened).
    QWidget *openGroupCard();
    // The goods card's tap (signed in): the shop's product page.
    void openGoods();
    // "是否删除词条笔记？": confirmed, deletes post `id` and, once it is gone, closes `page`; a refusal keeps
    // the dialog open.
    static void askDeletePost(QWidget *page, std::int64_t id);
    // Opens the picture viewer over the post's pictures at `index`.
    void openPicture(int index);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildAppBar();
    QWidget *buildBottomBar();
    void syncPost();
    void syncBar();
    bool postIsMine() const;
    void askDelete();
    void preloadPictures(const DynamicsDetailEntity &record);

    std::int64_t m_id;
    NoteDetailsImageVm *m_vm;
    NoteCommentSection *m_section;
    PostHeader *m_header = nullptr;
    // What the header was built from, so a like or a follow does not rebuild it.
    QString m_headerKey;
    QWidget *m_author = nullptr;
    QWidget *m_avatarSlot = nullptr;
    QString m_avatarUid;
    QLabel *m_authorName = nullptr;
    QPushButton *m_follow = nullptr;
    QToolButton *m_menu = nullptr;
    QPushButton *m_commentBox = nullptr;
    LikeButton *m_like = nullptr;
    QToolButton *m_collect = nullptr;
    QToolButton *m_commentCount = nullptr;
};
