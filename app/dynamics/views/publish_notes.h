#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/dynamics/entity/dynamics_detail_entity.h"
#include "app/dynamics/entity/img_size.h"

class Navigator;
class PublicVm;
class QLabel;
class QLineEdit;
class QPushButton;
class QHBoxLayout;
class QScrollArea;
class SpecialTextField;
struct TopicEntity;

// What opens a post editor: picked files with their sizes, the editor type (1 note, 2 circle post), the post
// being edited, the circle a circle post goes to. `file` is accepted for callers that pass one and not used.
struct PublishNotesArguments {
    QStringList files;
    QList<ImgSize> sizes;
    int editorType = 1;
    std::optional<DynamicsDetailEntity> post;
    QString circleId;
    QString circleName;
    QString file;
};

// The editor of a note or a circle post: media, title, body with mentions and topics, category, place,
// visibility, linked group and product, then "存草稿" and the publish button. The page follows its
// PublicVm; leaving with something written asks whether to keep a draft.
class PublishNotes : public QWidget {
    Q_OBJECT
public:
    // The rows below the body, in their order; tests and the screenshots reach them by these.
    enum class Row { topic, mention, category, location, visibility, group, product };

    static constexpr int kMaxImages = 9;
    static constexpr int kTitleMaxLength = 20;

    explicit PublishNotes(PublishNotesArguments arguments, QWidget *parent = nullptr);
    ~PublishNotes() override;

    PublicVm &vm() const { return *m_vm; }
    bool textOnly() const { return m_textOnly; }
    SpecialTextField *contentField() const { return m_content; }
    QLineEdit *titleField() const { return m_title; }
    // Nullptr for rows this editor does not have.
    QPushButton *row(Row row) const;
    // The close mark of the location row (shown while a place is set).
    QPushButton *locationClearButton() const { return m_locationClear; }
    QPushButton *draftButton() const { return m_draft; }
    QPushButton *publishButton() const { return m_publish; }
    // The picture tiles (not the add tile) and the add tile, or the video tile.
    QList<QWidget *> imageTiles() const { return m_imageTiles; }
    QWidget *addTile() const { return m_addTile; }
    QWidget *videoTile() const { return m_videoTile; }
    // The text of a row as it shows now.
    QString rowText(Row row) const;
    // The icon a row shows now (its asset path).
    QString rowIcon(Row row) const;

    // Runs when the user goes back: nothing written leaves at once, else asks whether to keep a draft.
    void leave();
    // The row actions, as their taps run them.
    QCoro::Task<void> pickTopic();
    QCoro::Task<void> pickMentions();
    QCoro::Task<void> pickCategory();
    QCoro::Task<void> pickLocation();
    QCoro::Task<void> pickVisibility();
    QCoro::Task<void> pickGroup();
    QCoro::Task<void> pickProduct();
    QCoro::Task<void> addImages();
    void removeImage(int index);
    void openImage(int index);
    void openVideo();

    // The markup the editors insert for a mention and for a topic (a space, the start, compact JSON, a
    // space).
    static QString mentionMarkup(const QString &name, const QString &userId);
    static QString topicMarkup(const TopicEntity &topic, int editorType);

    // The visibility sheet as it stands on screen (for tests and screenshots), else nullptr.
    QWidget *visibilitySheet() const { return m_visibilitySheet; }

protected:
    PublishNotes(PublishNotesArguments arguments, bool textOnly, QWidget *parent);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

private:
    void build();
    void rebuild();
    void rebuildMedia();
    QPushButton *makeRow(Row row, const QString &hint);
    void updateRow(Row row, const QString &icon, const QString &text, bool chosen, const QString &extra = {});
    QString themed(const QString &light, const QString &dark) const;
    QCoro::Task<void> leaveAsking();
    // Answers the user's back (refused pops) of the navigator the page is on.
    void watchNavigator();

    PublishNotesArguments m_arguments;
    bool m_textOnly = false;
    PublicVm *m_vm = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_mediaStrip = nullptr;
    QHBoxLayout *m_mediaLayout = nullptr;
    QList<QWidget *> m_imageTiles;
    QWidget *m_addTile = nullptr;
    QWidget *m_videoTile = nullptr;
    // What the tiles show now.
    QStringList m_shownMedia;
    bool m_mediaShown = false;
    QLineEdit *m_title = nullptr;
    QWidget *m_titleDivider = nullptr;
    SpecialTextField *m_content = nullptr;
    QPushButton *m_topicChip = nullptr;
    QPushButton *m_mentionChip = nullptr;
    QList<QPushButton *> m_rows;
    QList<QLabel *> m_rowIcons;
    QList<QLabel *> m_rowTexts;
    QList<QLabel *> m_rowExtras;
    QList<QString> m_rowIconPaths;
    QPushButton *m_locationClear = nullptr;
    QLabel *m_locationArrow = nullptr;
    QPushButton *m_draft = nullptr;
    QPushButton *m_publish = nullptr;
    QPointer<QWidget> m_visibilitySheet;
    QPointer<Navigator> m_watched;
    bool m_asking = false;
};

// The text-only editor of a moment among friends: the body, "用户", place, visibility, "存草稿" and "发布".
class PublishNotesFriend : public PublishNotes {
    Q_OBJECT
public:
    explicit PublishNotesFriend(int kind = 0, QWidget *parent = nullptr);
};
