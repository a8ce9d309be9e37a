#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

#include "app/components/list/row_delegate.h"
#include "app/views/contact/entity/apply_group_entity.h"

class QListView;
class RowAvatarCache;

// The pending invitation requests as rows.
class ApplyGroupRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setRequests(QList<ApplyGroupEntity> requests);
    const QList<ApplyGroupEntity> &requests() const { return m_requests; }
    const ApplyGroupEntity *requestAt(const QModelIndex &index) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<ApplyGroupEntity> m_requests;
};

// One request: the inviter's avatar ("avatar"), the line "<inviter>邀请<invitee>进群" ("title", with the tap
// targets "name:inviter" and "name:invitee"), the reason ("desc"), the time ("time") and "button:agree".
class ApplyGroupRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 86;
    static constexpr int kAvatarSide = 50;
    static constexpr int kButtonWidth = 52;
    static constexpr int kButtonHeight = 30;
    static constexpr int kInviterChars = 6;
    static constexpr int kInviteeChars = 5;

    explicit ApplyGroupRowDelegate(QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void repaintNeeded();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    RowAvatarCache *m_avatars = nullptr;
};

// The pending invitation requests of a group (the group id), in the service's order, each with its "同意".
// It loads them when it opens and after every agreement; a failed or unreadable load keeps the rows.
class ApplyGroupMember : public QWidget {
    Q_OBJECT
public:
    // `argument` is the route argument (the group id), absent when the route carried none.
    explicit ApplyGroupMember(std::optional<QVariant> argument = std::nullopt, QWidget *parent = nullptr);

    const std::optional<QVariant> &argument() const { return m_argument; }
    const QString &groupId() const { return m_groupId; }

    QListView *requestView() const { return m_view; }
    ApplyGroupRowModel *requestModel() const { return m_model; }
    ApplyGroupRowDelegate *requestDelegate() const { return m_delegate; }
    // Loads in flight (the opening one included).
    int loadsRunning() const { return m_loads; }

    QCoro::Task<void> loadData();
    QCoro::Task<void> agreeFriend(ApplyGroupEntity request);

private:
    void onRegion(const QModelIndex &index, const QString &region);

    std::optional<QVariant> m_argument;
    QString m_groupId;
    QListView *m_view = nullptr;
    ApplyGroupRowModel *m_model = nullptr;
    ApplyGroupRowDelegate *m_delegate = nullptr;
    int m_loads = 0;
};
