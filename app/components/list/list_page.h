#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "app/components/list/list_load_error.h"

// One answer of a page loader: the page's records, or why the page could not be loaded.
template <typename Record> struct ListPage {
    std::vector<Record> records;
    std::optional<ListLoadError> error;

    static ListPage of(std::vector<Record> records) { return ListPage{std::move(records), std::nullopt}; }
    static ListPage failed(ListLoadError error) { return ListPage{{}, std::move(error)}; }
    static ListPage failed(int code, QString message)
    {
        return failed(ListLoadError{code, std::move(message)});
    }

    bool ok() const { return !error.has_value(); }
};
