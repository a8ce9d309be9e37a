#pragma once

#include <QAbstractListModel>
#include <QPointer>

#include <vector>

class CommentEngine;
struct Comment;
struct CommentVO;

// A comment thread (a post page's, a comment sheet's) as one flat list: per entry of the engine its top-level
// comment, its replies and, when its paging has something to offer, a more-replies row; then one footer row.
// It follows the engine's finer signals with row inserts, removals and dataChanged, never a reset, so
// the reading position and the rows on screen stay.
class CommentThreadModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class RowKind { comment, reply, moreReplies, footer };
    enum Role { KindRole = Qt::UserRole + 1, EntryRole, ReplyRole };

    // What the more-replies row of an entry shows.
    enum class MoreState { none, expand, loading, expandMore };
    static MoreState moreStateOf(const CommentVO &entry);

    explicit CommentThreadModel(CommentEngine *engine, QObject *parent = nullptr);

    CommentEngine *engine() const { return m_engine; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    RowKind kindAt(int row) const;
    // The entry of a row (-1 for the footer) and the reply's place under it (-1 for other rows).
    int entryAt(int row) const;
    int replyAt(int row) const;
    // The comment or reply a row shows; null for the other rows.
    const Comment *commentAt(int row) const;
    // The first row of an entry.
    int firstRowOf(int entry) const { return m_firstRow[entry]; }

private:
    struct Shape {
        int replies = 0;
        bool more = false;
        int rows() const { return 1 + replies + (more ? 1 : 0); }
    };
    static Shape shapeOf(const CommentVO &entry);
    void rebuildFrom(int entry);
    int totalRows() const;
    void onCommentsInserted(int first, int count);
    void onCommentsRemoved(int first, int count);
    void onRepliesInserted(int entry, int first, int count);
    void onRepliesRemoved(int entry, int first, int count);
    // The entry's more-replies row follows its paging; then the whole entry repaints.
    void syncEntry(int entry);
    void footerChanged();

    QPointer<CommentEngine> m_engine;
    // What the views were last told, per entry, and the first row of each entry.
    std::vector<Shape> m_shapes;
    std::vector<int> m_firstRow;
};
