#pragma once

#include <QVariant>
#include <QWidget>

#include <optional>

class FNavBar;
class QLabel;
class QPushButton;

// "群公告": the group's notice with its last editor and time (the route argument is the group id). The
// owner and the admins reach the editor through "编辑". It shows what GroupVm holds and follows it; a group
// whose chat is not open shows the title only.
class GroupNotice : public QWidget {
    Q_OBJECT
public:
    static constexpr int kEditorAvatarSize = 34;

    // `argument` is the route argument, absent when the route carried none.
    explicit GroupNotice(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    const QString &groupId() const { return m_groupId; }

    FNavBar *navBar() const { return m_navBar; }
    QPushButton *editButton() const { return m_edit; }
    // The notice part under the bar (hidden without a notice; null for a group that is not open).
    QWidget *content() const { return m_content; }
    QLabel *editorName() const { return m_editorName; }
    QLabel *timeLabel() const { return m_time; }
    QLabel *noticeText() const { return m_text; }
    QWidget *editorAvatar() const { return m_avatarBox; }
    // The editor shown in the avatar ("" when none).
    const QString &editorUid() const { return m_editorUid; }

private:
    void rebuild();

    std::optional<QVariant> m_argument;
    QString m_groupId;
    QString m_editorUid;
    FNavBar *m_navBar = nullptr;
    QPushButton *m_edit = nullptr;
    QWidget *m_content = nullptr;
    QWidget *m_avatarBox = nullptr;
    QLabel *m_editorName = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_text = nullptr;
};
