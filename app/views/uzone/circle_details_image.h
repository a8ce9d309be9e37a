#pragma once

#include <QWidget>

#include <cstdint>
#include <optional>

#include "app/dynamics/entity/dynamics_detail_entity.h"

class CircleDetailsImageVm;
class CircleItem;
class CommentComposer;
class CommentMenuSheet;
class LikeButton;
class NoteCommentSection;
class QPushButton;
class QToolButton;

// The page of one circle post: "详情" with the post's menu, the post's card in detail mode above its
// comments in the page's one scroll, and a fixed bar with the comment prompt, like, collect and the comment
// count. Comments, replies and the composer are the post detail's own, in the circle's ways: no comment
// likes, and a commenter's profile asks for an account first.
class CircleDetailsImage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 56;

    CircleDetailsImage(std::int64_t id, std::optional<DynamicsDetailEntity> entity,
                       QWidget *parent = nullptr);
    ~CircleDetailsImage() override;

    std::int64_t id() const { return m_id; }
    // The post shown: the held one, else an empty post.
    DynamicsDetailEntity record() const;
    CircleDetailsImageVm *vm() const { return m_vm; }
    NoteCommentSection *section() const { return m_section; }
    CircleItem *card() const { return m_card; }
    CommentComposer *composer() const;
    QToolButton *moreButton() const { return m_more; }
    QPushButton *promptButton() const { return m_prompt; }
    LikeButton *likeButton() const { return m_like; }
    QToolButton *collectButton() const { return m_collect; }
    QToolButton *commentButton() const { return m_comment; }

    // The post's menu as a bottom sheet.
    CommentMenuSheet *openPostMenu();
    void openComposerForPost();

private:
    DynamicsDetailEntity cardRecord() const;
    QWidget *buildBottomBar();
    void syncPost();
    void syncBar();
    bool postIsMine() const;
    void askDelete();
    void openComposer();

    std::int64_t m_id;
    CircleDetailsImageVm *m_vm;
    NoteCommentSection *m_section = nullptr;
    CircleItem *m_card = nullptr;
    QToolButton *m_more = nullptr;
    QPushButton *m_prompt = nullptr;
    LikeButton *m_like = nullptr;
    QToolButton *m_collect = nullptr;
    QToolButton *m_comment = nullptr;
};
