#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "app/components/list/row_delegate.h"
#include "app/views/contact/friend_vm.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/contact/widget/row_avatar_cache.h"

// One row of a people list: a friend, a shortcut entry (new friends, groups, ...) or a picker entry,
// with an optional letter header above it.
struct FriendsCell {
    std::optional<QString> name = std::nullopt; // a shortcut's label, or the person's name as the list has it
    std::optional<QString> icon = std::nullopt; // a shortcut's icon asset
    std::optional<QString> letter = std::nullopt;  // header shown above the row
    std::optional<QString> groupId = std::nullopt; // the row shows this group's avatar
    std::optional<QString> path = std::nullopt;    // a shortcut's destination
    std::optional<QString> userId = std::nullopt;  // a person row
    std::optional<int> dot = std::nullopt;         // badge count
    bool isSelected = false;                       // picker tick
    bool selectMode = false;                       // picker row: a tap changes the picker's selection
    bool multiSelect = false;                      // the picker allows several selections
    QString vipLevel = QStringLiteral("0");
    std::optional<QString> gId = std::nullopt; // the group the person was met in, handed to the profile
    bool selected = false;                     // the row is the one open in the detail pane

    // What identifies the row across rebuilds: the user id, else the path, else the name.
    QString key() const;
};

// The rows of a people list. Rows are records; one delegate paints them all.
class FriendsCellListModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int CellRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    void setCells(QList<FriendsCell> cells);
    // Changes one row in place: one dataChanged, no reset, so the view keeps its scroll position.
    void replaceCell(int row, FriendsCell cell);
    const QList<FriendsCell> &cells() const { return m_cells; }
    const FriendsCell &cellAt(int row) const { return m_cells.at(row); }
    // The row whose key is `key`, -1 when none.
    int rowOfKey(const QString &key) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Friend rows in the cache's order, a letter header over each letter group's first row.
    static QList<FriendsCell> fromFriends(const QList<FriendRecord> &friends);
    // Picker rows: ticks from the entries, headers where a letter group starts (entries without letter
    // have none).
    static QList<FriendsCell> fromPeople(const QList<SearchUserRecord> &entries, bool multiSelect);

private:
    QList<FriendsCell> m_cells;
};

// Lays out and paints a FriendsCell: header 30 high when there is a letter, then the row (45x45 avatar
// with badge, name 61 high, checkbox in select mode), then a hairline divider indented 87 for shortcut
// rows and 81 otherwise. Regions: "header", "avatar", "badge", "name", "checkbox", "divider".
class FriendsCellDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 30;
    static constexpr int kRowHeight = 61;
    static constexpr int kAvatar = 45;
    static constexpr int kCheckbox = 20;
    static constexpr const char *kSelectedAsset = "assets/images/icon_select.png";
    static constexpr const char *kNotSelectedAsset = "assets/images/icon_not_selected.png";

    explicit FriendsCellDelegate(QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    int rowHeight(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The name a row shows: the cached friend's remark or name, else the row's own name, else "".
    static QString displayName(const FriendsCell &cell);
    // Which avatar a row shows: "icon:<asset>", "group:<id>" or "user:<id>".
    static QString avatarSource(const FriendsCell &cell);

    RowAvatarCache *avatars() const { return m_avatars; }

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    void paintAvatar(QPainter *painter, const QRect &box, const FriendsCell &cell) const;

    RowAvatarCache *m_avatars = nullptr;
};

// A people list: the model, the delegate and the activation of rows. Without an activation callback a
// tap changes the picker's selection (select mode) or opens the person's profile. With one, rows take
// keyboard focus and a tap or Enter hands the callback a function that gives the focus back to the row
// later: it answers false (and does nothing) once that row has left the list.
class QVariantAnimation;

class FriendsCellList : public QListView {
    Q_OBJECT
public:
    using RestoreFocus = std::function<bool()>;
    using OnSelect = std::function<void(const FriendsCell &cell, RestoreFocus restoreFocus)>;

    explicit FriendsCellList(QWidget *parent = nullptr);

    FriendsCellListModel *cellModel() const { return m_model; }
    FriendsCellDelegate *cellDelegate() const { return m_delegate; }
    void setCells(QList<FriendsCell> cells);
    void setOnSelect(OnSelect onSelect);

    // A tap on the row (or Enter on it).
    void activate(int row);
    // Scrolls until `row` is at the top (or as far as the list goes), eased in over `duration`; a scroll
    // still running stops first. A zero duration jumps.
    void scrollRowToTop(int row, std::chrono::milliseconds duration);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void syncSelected();

    FriendsCellListModel *m_model = nullptr;
    FriendsCellDelegate *m_delegate = nullptr;
    OnSelect m_onSelect;
    QPointer<QVariantAnimation> m_scroll;
};
