#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/components/list/row_delegate.h"

class QListView;
class RowAvatarCache;

// One row of the star and black lists: a user's avatar, name and account, and a button at the right.
struct ContactListRow {
    QString uid; // whose avatar shows and whose profile opens
    QString name;
    QString account;
    QString actionUid; // whom the button acts on (the black list names the two apart)
};

// The rows of one list page, in their order.
class ContactRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    void setRows(const QList<ContactListRow> &rows);
    const QList<ContactListRow> &rows() const { return m_rows; }
    void removeAt(int row);
    void insertAt(int row, const ContactListRow &record);
    // The row of `index`'s model, or null.
    static const ContactListRow *recordAt(const QModelIndex &index);

private:
    QList<ContactListRow> m_rows;
};

// Lays a row out: "avatar" 50x50, "name" (cut to 8 characters and "..."), "account" ("账号:" and the
// account), "button" (at least 60x30, light grey, black text).
class ContactRowDelegate : public RowDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 70;
    static constexpr int kAvatarSize = 50;

    ContactRowDelegate(QString buttonText, QObject *parent = nullptr);

    RowLayout layoutRow(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void repaintNeeded();

protected:
    void paintRow(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index,
                  const RowLayout &layout) const override;

private:
    QString m_buttonText;
    RowAvatarCache *m_avatars = nullptr;
};

// The list in one card, sized to its rows; an empty list shows nothing.
class ContactRowList : public QWidget {
    Q_OBJECT
public:
    ContactRowList(const QString &buttonText, QWidget *parent = nullptr);

    ContactRowModel *model() const { return m_model; }
    ContactRowDelegate *delegate() const { return m_delegate; }
    QListView *view() const { return m_view; }
    QWidget *card() const { return m_card; }

signals:
    // A tap on a region of a row ("avatar", "name", "account", "button" or RowDelegate::rowRegion()).
    void rowTapped(int row, const QString &region);

private:
    void relayout();

    ContactRowModel *m_model = nullptr;
    ContactRowDelegate *m_delegate = nullptr;
    QListView *m_view = nullptr;
    QWidget *m_card = nullptr;
};
