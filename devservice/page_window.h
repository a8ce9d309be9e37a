#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "app/utils/json_util.h"

// The page a paged route answers, read from the request the one way every such route reads it. A page
// number below 1 (or none) is the first page; a size below 1 is 1, one above the route's own largest is that
// largest; a number past kMaxPageNo or a size past kMaxPageSize is no page at all, and the route refuses the
// request as it refuses any bad parameter. Within those bounds the first entry's index cannot overflow.
namespace devservice_page {

inline constexpr std::int64_t kMaxPageNo = 100'000;
inline constexpr std::int64_t kMaxPageSize = 10'000;

struct Page {
    std::int64_t no = 1;
    std::int64_t size = 1;

    // The index of the page's first entry, `skip` entries of the whole list left before the first page.
    std::int64_t first(std::int64_t skip = 0) const { return skip + (no - 1) * size; }
    // One past the page's last entry in a list of `count` entries.
    std::int64_t end(std::int64_t count, std::int64_t skip = 0) const
    {
        return std::min<std::int64_t>(count, first(skip) + size);
    }
    bool holds(std::int64_t index) const { return index >= first() && index < first() + size; }

    // The entries of `all` (a QList or a JSON array) on this page, as a JSON array.
    template <class List> Json of(const List &all) const
    {
        Json lists = Json::array();
        for (std::int64_t i = first(); i < end(std::int64_t(all.size())); ++i)
            lists.push_back(all[static_cast<decltype(all.size())>(i)]);
        return lists;
    }
};

struct Rule {
    const char *noKey = "pageNo";
    std::int64_t defaultSize = 10; // when the request names none, or not as an integer
    std::int64_t largestSize = kMaxPageSize;
};

// The integer of a parameter sent as a number or as its decimal text; none otherwise.
inline std::optional<std::int64_t> pageInteger(const Json &params, const char *key)
{
    if (!params.is_object())
        return std::nullopt;
    const auto it = params.find(key);
    if (it == params.end())
        return std::nullopt;
    // A number past the integers is taken as the largest: it is refused, never wrapped into a small one.
    constexpr std::int64_t kPast = std::numeric_limits<std::int64_t>::max();
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() > std::uint64_t(kPast) ? kPast : std::int64_t(it->get<std::uint64_t>());
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    if (!it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>()).trimmed();
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    if (ok)
        return value;
    const bool digits = !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c >= QLatin1Char('0') && c <= QLatin1Char('9');
    });
    return digits ? std::optional<std::int64_t>(kPast) : std::nullopt;
}

// The page number alone (`key`), for routes that keep their own size rule.
inline std::optional<std::int64_t> pageNumber(const Json &params, const char *key)
{
    const std::int64_t no = std::max<std::int64_t>(1, pageInteger(params, key).value_or(1));
    return no > kMaxPageNo ? std::nullopt : std::optional<std::int64_t>(no);
}

inline std::optional<Page> pageOf(const Json &params, const Rule &rule = {})
{
    const std::optional<std::int64_t> no = pageNumber(params, rule.noKey);
    const std::int64_t asked = pageInteger(params, "pageSize").value_or(rule.defaultSize);
    if (!no || asked > kMaxPageSize)
        return std::nullopt;
    return Page{*no, std::clamp<std::int64_t>(asked, 1, std::min(rule.largestSize, kMaxPageSize))};
}

} // namespace devservice_page
