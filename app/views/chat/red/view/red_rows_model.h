#pragma once

#include <QAbstractListModel>
#include <QList>

// The rows of a red-packet list: records painted by their delegate, which reads them through rowAt.
template <class Row> class RedRowsModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<Row> &rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }
    const QList<Row> &rows() const { return m_rows; }

    static const Row *rowAt(const QModelIndex &index)
    {
        const auto *model = dynamic_cast<const RedRowsModel *>(index.model());
        if (!model || index.row() < 0 || index.row() >= model->m_rows.size())
            return nullptr;
        return &model->m_rows.at(index.row());
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    // The delegate paints from the records themselves.
    QVariant data(const QModelIndex &, int) const override { return QVariant(); }

private:
    QList<Row> m_rows;
};
