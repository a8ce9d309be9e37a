#pragma once

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <optional>

class CommentComposer;
class NoteCommentSection;
class NoteDetailsImageVm;
struct DynamicsDetailEntity;

// The page of one post: its view-model (loaded on opening), the comment section as the page's one scroll
// with the post header in its leading slot, and the comment composer the view-model asks for. The
// view-model closes the page when the post is gone.
class NoteDetailsImage : public QWidget {
    Q_OBJECT
public:
    NoteDetailsImage(std::int64_t id, const std::optional<DynamicsDetailEntity> &record,
                     QWidget *parent = nullptr);
    ~NoteDetailsImage() override;

    std::int64_t postId() const { return m_id; }
    NoteDetailsImageVm *vm() const { return m_vm; }
    NoteCommentSection *section() const { return m_section; }
    // The open composer, null while none is open.
    CommentComposer *composer() const { return m_composer; }

    // Opens the composer over the page (nothing when it is open).
    void openComposer();
    void closeComposer();

private:
    std::int64_t m_id;
    NoteDetailsImageVm *m_vm;
    NoteCommentSection *m_section;
    QPointer<CommentComposer> m_composer;
};
