/*
 * Presents SessionVm's conversation list to Qt views while keeping no copy of the records. Each
 * edit comes as a pair of signals: listEditing must arrive while the list is still in its old
 * state and listEdited once it has changed, because the begin and end calls of Qt's model protocol
 * enclose the change. Between the two, the model holds only whether a move was accepted and, for a
 * layout edit, the persistent indexes with their cache keys.
 */
#include "app/views/message/session_list_model.h"

#include <QHash>

#include "app/views/chat/message_ext.h"

SessionListModel::SessionListModel(SessionVm &vm, QObject *parent) : QAbstractListModel(parent), m_vm(vm)
{
    connect(&m_vm, &SessionVm::listEditing, this, &SessionListModel::onEditing);
    connect(&m_vm, &SessionVm::listEdited, this, &SessionListModel::onEdited);
    connect(&m_vm, &SessionVm::rowsUpdated, this, &SessionListModel::onRowsUpdated);
}

int SessionListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_vm.sessionList().size());
}

QVariant SessionListModel::data(const QModelIndex &index, int role) const
{
    // Turns away invalid indexes, those of another model and rows past the end, so at() below
    // stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SessionEntity &s = m_vm.sessionList().at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return s.nickName.value_or(QString());
    case PreviewRole:
        return MessageExt::sessionContent(s.chatType, s.msgType.value_or(0), s.message, s.lastNickName,
                                          s.lastUid);
    case TimeTextRole:
        return s.timeText.value_or(QString());
    case UnreadRole:
        return qlonglong(s.unreadEntries.value_or(0));
    case PinnedRole:
        return s.isPinned();
    case MutedRole:
        return s.isMuted();
    case MentionRole:
        return s.at == 1 || s.at == 2;
    case JoinRequestRole:
        return qlonglong(s.joinVerifyCount.value_or(0));
    case ChatTypeRole:
        // An invalid variant keeps a missing type distinct from type 0.
        return s.chatType ? QVariant(qlonglong(*s.chatType)) : QVariant();
    case CacheKeyRole:
        return s.cacheKey();
    case IdRole:
        return s.idText();
    default:
        return {};
    }
}

QHash<int, QByteArray> SessionListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(TitleRole, "title");
    names.insert(PreviewRole, "preview");
    names.insert(TimeTextRole, "timeText");
    names.insert(UnreadRole, "unread");
    names.insert(PinnedRole, "pinned");
    names.insert(MutedRole, "muted");
    names.insert(MentionRole, "mention");
    names.insert(JoinRequestRole, "joinRequests");
    names.insert(ChatTypeRole, "chatType");
    names.insert(CacheKeyRole, "cacheKey");
    names.insert(IdRole, "id");
    return names;
}

int SessionListModel::rowOfKey(const QString &cacheKey) const
{
    return m_vm.sessionList().indexOfKey(cacheKey);
}

void SessionListModel::onEditing(SessionVm::ListEdit edit, int from, int to)
{
    switch (edit) {
    // Moving row 1 to 3 passes 4, since the row still occupies its old place; moving row 3 to 1
    // passes 1. Qt refuses a move that changes nothing and returns false, and endMoveRows must not
    // follow then, hence m_moving.
    case SessionVm::ListEdit::move:
        // Qt names the destination as a row of the list before the move.
        m_moving = beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
        break;
    case SessionVm::ListEdit::insertion:
        beginInsertRows(QModelIndex(), from, from);
        break;
    case SessionVm::ListEdit::removal:
        beginRemoveRows(QModelIndex(), from, from);
        break;
    case SessionVm::ListEdit::layout: {
        emit layoutAboutToBeChanged();
        // Taken after the signal, because a proxy on top may create persistent indexes in answer
        // to it. The keys are noted now, while the row numbers still belong to the old order.
        m_layoutIndexes = persistentIndexList();
        m_layoutKeys.clear();
        const auto &list = m_vm.sessionList();
        for (const QModelIndex &index : std::as_const(m_layoutIndexes))
            m_layoutKeys.append(index.row() < list.size() ? list.at(index.row()).cacheKey() : QString());
        break;
    }
    case SessionVm::ListEdit::reset:
        beginResetModel();
        break;
    }
}

void SessionListModel::onEdited(SessionVm::ListEdit edit, int, int)
{
    switch (edit) {
    case SessionVm::ListEdit::move:
        if (m_moving)
            endMoveRows();
        m_moving = false;
        break;
    case SessionVm::ListEdit::insertion:
        endInsertRows();
        break;
    case SessionVm::ListEdit::removal:
        endRemoveRows();
        break;
    case SessionVm::ListEdit::layout: {
        QHash<QString, int> rowOf;
        const auto &list = m_vm.sessionList();
        rowOf.reserve(list.size());
        // Runs from the end so that the first row wins when a key occurs twice: with the same key
        // at rows 2 and 5, the later insert stores 2.
        for (int i = int(list.size()) - 1; i >= 0; --i)
            rowOf.insert(list.at(i).cacheKey(), i);
        QModelIndexList moved;
        moved.reserve(m_layoutIndexes.size());
        for (int i = 0; i < m_layoutIndexes.size(); ++i) {
            // A conversation that has left the list gets an invalid index, which drops it from a
            // selection. The empty key noted for a row out of range finds nothing either, since
            // every cache key contains a colon.
            const auto found = rowOf.constFind(m_layoutKeys.at(i));
            moved.append(found == rowOf.cend() ? QModelIndex()
                                               : index(*found, m_layoutIndexes.at(i).column()));
        }
        // Has to precede layoutChanged, so that listeners find their persistent indexes already on
        // the new rows.
        changePersistentIndexList(m_layoutIndexes, moved);
        m_layoutIndexes.clear();
        m_layoutKeys.clear();
        emit layoutChanged();
        break;
    }
    case SessionVm::ListEdit::reset:
        endResetModel();
        break;
    }
}

void SessionListModel::onRowsUpdated(int first, int last)
{
    // No roles are named, which tells views that any of them may have changed; the filter proxy
    // also tests these rows again, so a changed chat type can show or hide one.
    emit dataChanged(index(first), index(last));
}
