/*
 * Flattens the engine's two-level thread into rows by keeping, per entry, a small record of its
 * reply count and whether it has a more-replies row, plus a running table of first rows. Row
 * questions are answered from this record, not from the engine, because the views may know only
 * what they were told. Engine signals change the record and rebuild the table between the matching
 * begin and end calls; the order matters, as views query the model as soon as the end call runs.
 * Only commentAt and the shape readers look into the engine's own data.
 */
#include "app/dynamics/widgets/comment_thread_model.h"

#include <algorithm>

#include "app/dynamics/comments/comment_engine.h"

// The tests depend on their order. An idle entry on page 1 with hasMoreReplies set and hasMore
// true gives expand; the same entry while loading gives loading; on page 2 with hasMore still true
// it gives expandMore.
CommentThreadModel::MoreState CommentThreadModel::moreStateOf(const CommentVO &entry)
{
    if (entry.comment.hasMoreReplies != 0 && entry.page == 1 && entry.hasMore && !entry.loading)
        return MoreState::expand;
    if (entry.loading)
        return MoreState::loading;
    // Page 1 arrives here idle when hasMoreReplies is 0 or hasMore is false, so it offers nothing;
    // later pages offer more only while hasMore holds.
    if (entry.page == 1 || !entry.hasMore)
        return MoreState::none;
    return MoreState::expandMore;
}

CommentThreadModel::Shape CommentThreadModel::shapeOf(const CommentVO &entry)
{
    return {int(entry.replies.size()), moreStateOf(entry) != MoreState::none};
}

CommentThreadModel::CommentThreadModel(CommentEngine *engine, QObject *parent)
    : QAbstractListModel(parent), m_engine(engine)
{
    // Entries already in the engine are recorded before the signals are connected, so later
    // handlers find a matching starting state.
    for (const CommentVO &entry : engine->comments())
        m_shapes.push_back(shapeOf(entry));
    rebuildFrom(0);
    connect(engine, &CommentEngine::commentsInserted, this, &CommentThreadModel::onCommentsInserted);
    connect(engine, &CommentEngine::commentsRemoved, this, &CommentThreadModel::onCommentsRemoved);
    connect(engine, &CommentEngine::commentChanged, this, &CommentThreadModel::syncEntry);
    connect(engine, &CommentEngine::repliesInserted, this, &CommentThreadModel::onRepliesInserted);
    connect(engine, &CommentEngine::repliesRemoved, this, &CommentThreadModel::onRepliesRemoved);
    // The bounds come from the recorded shapes, since only those rows exist for the views. The
    // added 1 steps over the entry's top-level comment.
    connect(engine, &CommentEngine::replyChanged, this, [this](int entry, int reply) {
        if (entry < 0 || entry >= int(m_shapes.size()) || reply < 0 || reply >= m_shapes[entry].replies)
            return;
        const QModelIndex i = index(m_firstRow[entry] + 1 + reply);
        emit dataChanged(i, i);
    });
    // Paging and loading flags of the thread show in the footer.
    connect(engine, &CommentEngine::changed, this, &CommentThreadModel::footerChanged);
}

// Recomputes first rows from this entry on; the values before it must already be right. Entries of
// 3, 1 and 4 rows start at rows 0, 3 and 4. An entry equal to the list's size is allowed and just
// trims the table.
void CommentThreadModel::rebuildFrom(int entry)
{
    m_firstRow.resize(m_shapes.size());
    int row = entry > 0 ? m_firstRow[entry - 1] + m_shapes[entry - 1].rows() : 0;
    for (std::size_t e = std::size_t(std::max(entry, 0)); e < m_shapes.size(); ++e) {
        m_firstRow[e] = row;
        row += m_shapes[e].rows();
    }
}

int CommentThreadModel::totalRows() const
{
    return m_shapes.empty() ? 0 : m_firstRow.back() + m_shapes.back().rows();
}

int CommentThreadModel::rowCount(const QModelIndex &parent) const
{
    // The footer adds one row even to an empty thread. A valid parent has no children because the
    // list is flat.
    return parent.isValid() ? 0 : totalRows() + 1;
}

int CommentThreadModel::entryAt(int row) const
{
    if (row < 0 || row >= totalRows())
        return -1;
    // Finds the first entry that starts after the row and steps back one. With first rows 0, 3 and
    // 4, row 3 stops at the third entry and yields entry 1. Every entry has at least its comment
    // row, so first rows strictly increase.
    const auto it = std::upper_bound(m_firstRow.begin(), m_firstRow.end(), row);
    return int(it - m_firstRow.begin()) - 1;
}

int CommentThreadModel::replyAt(int row) const
{
    const int entry = entryAt(row);
    if (entry < 0)
        return -1;
    // The offset is -1 on the comment row and equals the reply count on the more-replies row; both
    // fall outside the range and give -1.
    const int offset = row - m_firstRow[entry] - 1;
    return offset >= 0 && offset < m_shapes[entry].replies ? offset : -1;
}

CommentThreadModel::RowKind CommentThreadModel::kindAt(int row) const
{
    const int entry = entryAt(row);
    if (entry < 0)
        return RowKind::footer;
    const int offset = row - m_firstRow[entry];
    if (offset == 0)
        return RowKind::comment;
    return offset <= m_shapes[entry].replies ? RowKind::reply : RowKind::moreReplies;
}

const Comment *CommentThreadModel::commentAt(int row) const
{
    const int entry = entryAt(row);
    // The QPointer turns null once the engine is destroyed, while the recorded shapes remain, so a
    // known row does not guarantee a comment behind it.
    if (entry < 0 || !m_engine || entry >= int(m_engine->comments().size()))
        return nullptr;
    const CommentVO &vo = m_engine->comments()[std::size_t(entry)];
    switch (kindAt(row)) {
    case RowKind::comment:
        return &vo.comment;
    case RowKind::reply: {
        const int reply = replyAt(row);
        return reply < int(vo.replies.size()) ? &vo.replies[std::size_t(reply)] : nullptr;
    }
    default:
        return nullptr;
    }
}

QVariant CommentThreadModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    switch (role) {
    case KindRole:
        return int(kindAt(index.row()));
    case EntryRole:
        return entryAt(index.row());
    case ReplyRole:
        return replyAt(index.row());
    case Qt::DisplayRole:
        if (const Comment *c = commentAt(index.row()))
            return c->content.value_or(QString());
        return {};
    default:
        return {};
    }
}

void CommentThreadModel::onCommentsInserted(int first, int count)
{
    if (count <= 0 || first < 0 || first > int(m_shapes.size()))
        return;
    std::vector<Shape> shapes;
    int rows = 0;
    // The new entries are read at their final positions, so the engine must already hold them when
    // it sends the signal.
    for (int e = first; e < first + count; ++e) {
        shapes.push_back(shapeOf(m_engine->comments()[std::size_t(e)]));
        rows += shapes.back().rows();
    }
    // Inserting behind the last entry has no first row to look up; it goes at totalRows(), the
    // footer's current place, and pushes the footer down.
    const int at = first < int(m_shapes.size()) ? m_firstRow[first] : totalRows();
    beginInsertRows({}, at, at + rows - 1);
    m_shapes.insert(m_shapes.begin() + first, shapes.begin(), shapes.end());
    rebuildFrom(first);
    endInsertRows();
}

void CommentThreadModel::onCommentsRemoved(int first, int count)
{
    if (count <= 0 || first < 0 || first + count > int(m_shapes.size()))
        return;
    const int at = m_firstRow[first];
    // Counted from the recorded shapes, because the views must be told to drop exactly the rows
    // they were given.
    int rows = 0;
    for (int e = first; e < first + count; ++e)
        rows += m_shapes[e].rows();
    beginRemoveRows({}, at, at + rows - 1);
    m_shapes.erase(m_shapes.begin() + first, m_shapes.begin() + first + count);
    rebuildFrom(first);
    endRemoveRows();
}

void CommentThreadModel::onRepliesInserted(int entry, int first, int count)
{
    if (entry < 0 || entry >= int(m_shapes.size()) || count <= 0 || first < 0 ||
        first > m_shapes[entry].replies)
        return;
    const int at = m_firstRow[entry] + 1 + first;
    beginInsertRows({}, at, at + count - 1);
    m_shapes[entry].replies += count;
    // The entry's own first row does not move, only those of later entries. A changed more-replies
    // row is left to syncEntry, which announces it as a separate step once the replies are
    // consistent.
    rebuildFrom(entry + 1);
    endInsertRows();
    syncEntry(entry);
}

void CommentThreadModel::onRepliesRemoved(int entry, int first, int count)
{
    if (entry < 0 || entry >= int(m_shapes.size()) || count <= 0 || first < 0 ||
        first + count > m_shapes[entry].replies)
        return;
    const int at = m_firstRow[entry] + 1 + first;
    beginRemoveRows({}, at, at + count - 1);
    m_shapes[entry].replies -= count;
    rebuildFrom(entry + 1);
    endRemoveRows();
    syncEntry(entry);
}

void CommentThreadModel::syncEntry(int entry)
{
    if (!m_engine || entry < 0 || entry >= int(m_shapes.size()) || entry >= int(m_engine->comments().size()))
        return;
    // Only the more flag is taken from the engine. The reply count stays as recorded, since
    // replies come and go through their own signals.
    const bool more = shapeOf(m_engine->comments()[std::size_t(entry)]).more;
    Shape &shape = m_shapes[entry];
    // For an entry starting at row 4 with 2 replies, the replies are rows 5 and 6, and the
    // more-replies row is, or would be, row 7.
    const int moreRow = m_firstRow[entry] + 1 + shape.replies;
    if (more && !shape.more) {
        beginInsertRows({}, moreRow, moreRow);
        shape.more = true;
        rebuildFrom(entry + 1);
        endInsertRows();
    } else if (!more && shape.more) {
        beginRemoveRows({}, moreRow, moreRow);
        shape.more = false;
        rebuildFrom(entry + 1);
        endRemoveRows();
    }
    // Uses the updated shape, so a more-replies row just added is included and one just removed is
    // not.
    emit dataChanged(index(m_firstRow[entry]), index(m_firstRow[entry] + shape.rows() - 1));
}

void CommentThreadModel::footerChanged()
{
    const QModelIndex footer = index(rowCount() - 1);
    emit dataChanged(footer, footer);
}
