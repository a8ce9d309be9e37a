#pragma once

#include <QPointer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <exception>
#include <functional>
#include <utility>
#include <vector>

#include "app/components/list/list_page.h"
#include "app/components/list/paged_list_model.h"
#include "app/utils/detached_task.h"

// A paged list of typed records: the paging rules of PagedListModel plus the records and the
// operations screens use to keep them current without a model reset.
//
// A list screen derives from it, answers data() for its roles through recordData(), and hands it the
// page loader: an async function (page number, page size) -> ListPage<Record>. Delegates reach the
// record of a row through recordAt(index).
template <typename Record> class PagedRecordModel : public PagedListModel {
public:
    using Loader = std::function<QCoro::Task<ListPage<Record>>(int page, int pageSize)>;

    explicit PagedRecordModel(Loader loader = {}, QObject *parent = nullptr)
        : PagedListModel(parent), m_loader(std::move(loader))
    {
    }

    void setLoader(Loader loader) { m_loader = std::move(loader); }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_records.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
            return {};
        return recordData(m_records[size_t(index.row())], role);
    }

    int size() const { return int(m_records.size()); }
    const Record &at(int row) const { return m_records.at(size_t(row)); }
    const std::vector<Record> &records() const { return m_records; }

    // The record behind `index`, when its model is a PagedRecordModel<Record>; null otherwise.
    static const Record *recordAt(const QModelIndex &index)
    {
        const auto *model = dynamic_cast<const PagedRecordModel *>(index.model());
        if (!model || index.parent().isValid() || index.row() < 0 || index.row() >= model->size())
            return nullptr;
        return &model->m_records[size_t(index.row())];
    }

    // The first row whose record satisfies `pred`, or -1.
    template <typename Pred> int findRow(Pred &&pred) const
    {
        for (size_t i = 0; i < m_records.size(); ++i) {
            if (pred(m_records[i]))
                return int(i);
        }
        return -1;
    }

    // Replaces all records (one reset); the paging state stays as it is.
    void setRecords(std::vector<Record> records)
    {
        beginResetModel();
        m_records = std::move(records);
        endResetModel();
    }

    // Changes one record in place: dataChanged for that row only.
    void replaceAt(int row, Record record)
    {
        m_records.at(size_t(row)) = std::move(record);
        notifyRowChanged(row);
    }

    template <typename Fn> void modifyAt(int row, Fn &&fn)
    {
        fn(m_records.at(size_t(row)));
        notifyRowChanged(row);
    }

    // Inserts before `row` (0 puts them on top, size() appends). A list view keeps the row the user
    // reads in place when rows arrive above it.
    void insertAt(int row, std::vector<Record> records)
    {
        if (records.empty())
            return;
        row = std::clamp(row, 0, size());
        beginInsertRows(QModelIndex(), row, row + int(records.size()) - 1);
        m_records.insert(m_records.begin() + row, std::make_move_iterator(records.begin()),
                         std::make_move_iterator(records.end()));
        endInsertRows();
    }
    void prepend(std::vector<Record> records) { insertAt(0, std::move(records)); }
    void append(std::vector<Record> records) { insertAt(size(), std::move(records)); }

    void removeAt(int row, int count = 1)
    {
        if (count <= 0 || row < 0 || row + count > size())
            return;
        beginRemoveRows(QModelIndex(), row, row + count - 1);
        m_records.erase(m_records.begin() + row, m_records.begin() + row + count);
        endRemoveRows();
    }

    // Empties the list and forgets the paging state (log-out, account switch); a running load's answer
    // is dropped.
    void clear()
    {
        resetPaging();
        setRecords({});
    }

protected:
    // The value of `role` for one record; the default has none.
    virtual QVariant recordData(const Record &record, int role) const
    {
        Q_UNUSED(record);
        Q_UNUSED(role);
        return {};
    }

    void startLoad(quint64 ticket, int page, int pageSize) override
    {
        startDetached(runLoad(ticket, page, pageSize), "paged list load");
    }

private:
    void notifyRowChanged(int row)
    {
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed);
    }

    QCoro::Task<void> runLoad(quint64 ticket, int page, int pageSize)
    {
        QPointer<PagedListModel> guard(this);
        // The loader is copied into this frame: a lambda loader's captures must outlive its coroutine
        // even when the model's loader is replaced meanwhile.
        const Loader loader = m_loader;
        ListPage<Record> answer;
        if (!loader) {
            answer = ListPage<Record>::failed(0, QStringLiteral("no page loader"));
        } else {
            try {
                // Named before co_await: docs/coroutines.md.
                QCoro::Task<ListPage<Record>> pending = loader(page, pageSize);
                answer = co_await pending;
            } catch (const std::exception &e) {
                answer = ListPage<Record>::failed(0, QString::fromUtf8(e.what()));
            } catch (...) {
                answer = ListPage<Record>::failed(0, QStringLiteral("page load failed"));
            }
        }
        if (!guard || !isCurrentLoad(ticket))
            co_return;
        if (!answer.ok()) {
            finishLoad(ticket, 0, std::move(answer.error));
            co_return;
        }
        const int received = answer.received >= 0 ? answer.received : int(answer.records.size());
        if (currentLoad() == Loading::refresh)
            setRecords(std::move(answer.records));
        else
            append(std::move(answer.records));
        finishLoad(ticket, received, std::nullopt);
    }

    Loader m_loader;
    std::vector<Record> m_records;
};
