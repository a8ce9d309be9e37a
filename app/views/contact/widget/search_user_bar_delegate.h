#pragma once

#include <QAbstractListModel>
#include <QWidget>

#include "app/components/list/row_delegate.h"
#include "app/router/page_result.h"
#include "app/views/contact/vm/search_user_vm.h"
#include "app/views/contact/widget/row_avatar_cache.h"

class QLineEdit;
class QListView;
class QToolButton;
class QLabel;
class SearchResultModel;
class SearchResultDelegate;

// The search page every people picker opens from its search field. It searches the picker's entries
// (nickname or phone) on every change of the query and on submit; a tap on a result toggles that entry
// and closes the page, so the picker below shows the new tick. It never returns a value.
class SearchUserBarDelegate : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBackGlyph = 0xE65C;
    static constexpr int kAvatar = 55;
    static constexpr int kNameBox = 53;

    explicit SearchUserBarDelegate(QWidget *parent = nullptr);

    // Opens a new search page on the navigator nearest to `context`.
    static PageResult open(QWidget *context);

    QLineEdit *searchField() const { return m_field; }
    QToolButton *backButton() const { return m_back; }
    QLabel *cancelButton() const { return m_cancel; }
    QListView *resultList() const { return m_list; }
    // The entries shown now.
    const QList<SearchUserRecord> &results() const;

    // A tap on the result at `row`.
    void tapResult(int row);
    void close();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search();

    QLineEdit *m_field = nullptr;
    QToolButton *m_back = nullptr;
    QLabel *m_cancel = nullptr;
    QListView *m_list = nullptr;
    SearchResultModel *m_model = nullptr;
    SearchResultDelegate *m_delegate = nullptr;
};

// The results as rows (internal to the page; public for its delegate).
class SearchResultModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setEntries(QList<SearchUserRecord> entries);
    const QList<SearchUserRecord> &entries() const { return m_entries; }
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<SearchUserRecord> m_entries;
};

// A result row: 55x55 avatar with a margin of 10, the nickname at 16 in a box 53 high, a 0.5 divider.
// Regions: "avatar" (text: "group:<id>" or "user:<id>"), "name", "divider".
class SearchResultDelegate : public RowDelegate {
    Q_OBJECT
public:
    explicit SearchResultDelegate(QObject *parent = nullptr);
    RowAvatarCache *avatars() const { return m_avatars; }
    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    RowAvatarCache *m_avatars = nullptr;
};
