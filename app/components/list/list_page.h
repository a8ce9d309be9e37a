#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "app/components/list/list_load_error.h"

// One answer of a page loader: the page's records, or why the page could not be loaded.
template <typename Record> struct ListPage {
    std::vector<Record> records;
    std::optional<ListLoadError> error;
    // The elements the service sent when some of them were left out as unreadable: the end of the data is
    // judged on what was sent, not on what was kept. Negative: records.size().
    int received = -1;

    static ListPage of(std::vector<Record> records, int received = -1)
    {
        return ListPage{std::move(records), std::nullopt, received};
    }
    // A whole list in one answer (a service that does not page): nothing follows it.
    static ListPage whole(std::vector<Record> records)
    {
        return ListPage{std::move(records), std::nullopt, 0};
    }
    static ListPage failed(ListLoadError error) { return ListPage{{}, std::move(error), -1}; }
    static ListPage failed(int code, QString message)
    {
        return failed(ListLoadError{code, std::move(message)});
    }

    bool ok() const { return !error.has_value(); }
};
