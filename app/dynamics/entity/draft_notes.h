#pragma once

#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// One post draft as the editors save it. A field left empty (none) is written as NULL, so a missing
// filesPath, categoryName or categoryId is refused by the table.
struct DraftNotes {
    std::optional<std::int64_t> id; // none when writing: the table assigns it
    std::optional<QString> title;
    std::optional<QString> content;
    std::optional<int> type; // 0 text only, 1 images, 2 video
    std::optional<QString> filesPath;
    std::optional<QString> coverPath;
    std::optional<int> authority;
    std::optional<QString> address;
    std::optional<std::int64_t> createTime; // epoch milliseconds
    std::optional<int> articleType;         // 1 note, 2 circle post
    std::optional<QString> categoryName;
    std::optional<QString> categoryId;
    std::optional<double> longitude;
    std::optional<double> latitude;
    std::optional<QString> selectName;
    std::optional<QString> selectUserId;
    std::optional<QString> selectGroupId;
    std::optional<QString> selectGroupName;
    std::optional<QString> selectGoodsId;
    std::optional<QString> selectGoodsName;
    std::optional<QString> selectGoodsImg;

    using Column = std::pair<QString, QVariant>;
    // Every field but id under its column name, in the table's order; none is a null value.
    std::vector<Column> toMap() const;
};
