#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class CommentEngine;
class NoteDetailsImageVm;
class QLabel;
class QPushButton;
class QToolButton;
class RenderEmojiWidget;
class SpecialTextField;
struct SelectUserReturnEntity;

// The comment composer that slides up over a post page: the markup field on the view-model's text (one to
// three lines), the tool row (mention, emoji or keyboard, picture, "发送"), the picked picture's preview
// with its close badge, and the emoji panel while the view-model shows it. It follows the view-model, so
// closing it keeps the text and the reply target there.
class CommentComposer : public QWidget {
    Q_OBJECT
public:
    static constexpr double kEmojiPanelHeight = 307.6;
    static constexpr int kPreviewSide = 70;

    explicit CommentComposer(CommentEngine *vm, QWidget *parent = nullptr);
    // The composer of a post page: over the page's comment engine.
    explicit CommentComposer(NoteDetailsImageVm *vm, QWidget *parent = nullptr);

    SpecialTextField *field() const { return m_field; }
    QToolButton *mentionButton() const { return m_mention; }
    QToolButton *emojiButton() const { return m_emoji; }
    QToolButton *pictureButton() const { return m_picture; }
    QPushButton *sendButton() const { return m_send; }
    QLabel *preview() const { return m_preview; }
    QToolButton *previewClose() const { return m_previewClose; }
    RenderEmojiWidget *emojiPanel() const { return m_emojiPanel; }

    // Puts "@" + {"name","userId"} + " " for each person, in order, at the caret.
    void insertMentions(const QList<SelectUserReturnEntity> &people);
    // The picked picture's path becomes the one sent (empty: none could be had).
    void setPickedPicture(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void sync();
    void toggleEmoji();
    void pickMention();
    void pickPicture();

    QPointer<CommentEngine> m_vm;
    SpecialTextField *m_field = nullptr;
    QToolButton *m_mention = nullptr;
    QToolButton *m_emoji = nullptr;
    QToolButton *m_picture = nullptr;
    QPushButton *m_send = nullptr;
    QWidget *m_previewBox = nullptr;
    QLabel *m_preview = nullptr;
    QToolButton *m_previewClose = nullptr;
    RenderEmojiWidget *m_emojiPanel = nullptr;
};
