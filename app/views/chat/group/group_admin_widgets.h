#pragma once

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QListView>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "app/components/list/row_delegate.h"
#include "app/views/contact/entity/group_member_info_entity.h"

class ChatSettingSwitch;
class QLabel;
class QVBoxLayout;
class RowAvatarCache;

// What the group administration pages share: grey captions, the switch row with its hint, the
// add row, a member list painted row by row, and the test of whether a page's group is the open one.
namespace group_admin {

// Registers the pages' icons (":/assets/images/chat/...").
void loadIcons();

// Whether `gid` is the group open in the group chat and GroupVm holds its record: only then may a page show
// GroupVm's state for it and act on it.
bool isOpenGroup(const QString &gid);
// The group id a page was opened with (text or number), "" for none.
QString groupIdOf(const std::optional<QVariant> &argument);

// Lays `page` out as the app bar with `title` over the page's column (15 of margin at the sides and the
// bottom); answers the column's widget, whose QVBoxLayout the page fills.
QWidget *pageFrame(QWidget *page, const QString &title);

// A grey caption between cards.
QLabel *caption(const QString &text, QWidget *parent);
// The card colour's rounded panel (radius 10) with 15 of padding; `padding` 0 lets lists reach its edges.
QWidget *card(QWidget *parent, int padding = 15);
QVBoxLayout *cardColumn(QWidget *card);
// The thin line between two rows of a card (0.5 high with 15 of space above and below).
QWidget *divider(QWidget *parent);

} // namespace group_admin

// A title over a grey hint, with the settings switch at the right.
class GroupSwitchRow : public QWidget {
    Q_OBJECT
public:
    GroupSwitchRow(const QString &title, const QString &hint, QWidget *parent = nullptr);

    ChatSettingSwitch *toggle() const { return m_toggle; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *hintLabel() const { return m_hint; }

private:
    QLabel *m_title = nullptr;
    QLabel *m_hint = nullptr;
    ChatSettingSwitch *m_toggle = nullptr;
};

// The icon at 22 by 22, two spaces and a text; a click anywhere on the row triggers it.
class GroupAddRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kIconSide = 22;

    GroupAddRow(const QString &iconPath, const QString &text, QWidget *parent = nullptr);

    // The text's colour; the theme's text colour by default.
    void setTextColour(const QColor &colour);
    // Space left of the icon (15 by default; 0 in a card that has its own padding).
    void setLeftInset(int inset);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_iconPath;
    std::optional<QColor> m_colour;
    int m_inset = 15;
};

// Members as list rows.
class GroupMemberRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setMembers(QList<GroupMemberInfoEntity> members);
    const QList<GroupMemberInfoEntity> &members() const { return m_members; }
    const GroupMemberInfoEntity *memberAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<GroupMemberInfoEntity> m_members;
};

// One member: avatar 26 ("avatar"), two spaces and the nickname ("name"), a small outlined button 58 by 24
// ("button:<action>") with `buttonText`.
class GroupMemberRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;
    static constexpr int kAvatarSide = 26;
    static constexpr int kButtonWidth = 58;
    static constexpr int kButtonHeight = 24;

    GroupMemberRowDelegate(QString action, QString buttonText, QObject *parent = nullptr);

    QString buttonRegion() const { return QStringLiteral("button:") + m_action; }
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void repaintNeeded();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    QString m_action;
    QString m_buttonText;
    RowAvatarCache *m_avatars = nullptr;
};

// A list inside a card: it asks for the height of all its rows, so the card fits its content until the
// page runs out of room; then the list scrolls inside the card.
class ContentSizedListView : public QListView {
    Q_OBJECT
public:
    explicit ContentSizedListView(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

namespace group_admin {

// A member list with one button per row: its model, its delegate (button `buttonText`, region
// "button:<action>") and a list view as tall as its rows, named `objectName`, in `parent`. A press on a row's
// button hands that member to `onButton`, while `owner` lives.
struct MemberActionList {
    GroupMemberRowModel *model = nullptr;
    GroupMemberRowDelegate *delegate = nullptr;
    QListView *view = nullptr;
};
MemberActionList memberActionList(QObject *owner, QWidget *parent, const QString &objectName,
                                  const QString &action, const QString &buttonText,
                                  std::function<void(const GroupMemberInfoEntity &member)> onButton);

} // namespace group_admin
