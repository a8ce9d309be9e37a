#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class ClampedTextLabel;
class HttpGroupHeaderNetWorkImage;
class QBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
struct GroupInfoEntity;

// The card of a post's linked group in a bottom panel: avatar, name and member count, the owner's row,
// the introduction and one button that joins the group, or for a member opens its chat. The record is
// asked for once when the panel is made and changed in place after a join; the panel closes itself with
// its navigator (close, waiting for approval, going to the chat).
class GroupChatSquareSortDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 520;
    static constexpr int kNameLength = 10;
    static constexpr int kDescLines = 5;

    explicit GroupChatSquareSortDialog(QString groupId, QWidget *parent = nullptr);
    ~GroupChatSquareSortDialog() override;

    const QString &groupId() const { return m_groupId; }
    // None until the service answered with the group.
    const std::optional<GroupInfoEntity> &group() const;

    QToolButton *closeButton() const { return m_close; }
    QLabel *nameLabel() const { return m_name; }
    QLabel *countLabel() const { return m_count; }
    QWidget *ownerRow() const { return m_ownerRow; }
    QLabel *ownerName() const { return m_ownerName; }
    ClampedTextLabel *descLabel() const { return m_desc; }
    QPushButton *actionButton() const { return m_action; }

    // The button's tap: to the chat for a member, else the join request (and on to the chat when the
    // group takes the user at once).
    QCoro::Task<void> onAction();
    // Closes the panel (nothing when it is not on a navigator).
    void close();

signals:
    // The record arrived (or changed after a join) and the panel shows it.
    void groupChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<void> load();
    void rebuild();
    void openChat();

    QString m_groupId;
    std::unique_ptr<std::optional<GroupInfoEntity>> m_group;
    bool m_joining = false;
    QToolButton *m_close = nullptr;
    QBoxLayout *m_avatarSlot = nullptr;
    HttpGroupHeaderNetWorkImage *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_count = nullptr;
    QWidget *m_ownerRow = nullptr;
    QBoxLayout *m_ownerAvatarSlot = nullptr;
    QString m_ownerAvatarUid;
    QLabel *m_ownerName = nullptr;
    ClampedTextLabel *m_desc = nullptr;
    QPushButton *m_action = nullptr;
};

// Plain text wrapped to the label's width and cut after `maxLines` lines, the last one ending in "…" when
// more text follows.
class ClampedTextLabel : public QWidget {
    Q_OBJECT
public:
    explicit ClampedTextLabel(int maxLines, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return m_text; }
    // The lines as drawn at the current width.
    QStringList shownLines() const;
    bool isTruncated() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Laid {
        QStringList lines;
        bool truncated = false;
    };
    Laid layoutLines() const;

    int m_maxLines;
    QString m_text;
};
