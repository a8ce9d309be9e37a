/*
 * Turns a draft into an ordered list of column names and bindable values, passing each listed
 * field through one of two overloads that keep its type even when it holds nothing.
 */
#include "app/dynamics/entity/draft_notes.h"

namespace {

template <class T> QVariant valueOrNull(const std::optional<T> &value)
{
    // An unset field becomes a QVariant that is null yet still carries T as its metatype, for
    // example a null int for a missing type.
    return value ? QVariant::fromValue(*value) : QVariant(QMetaType::fromType<T>());
}

// A field that is set is written as a value even when it is empty: the driver binds a null QString as NULL.
QVariant valueOrNull(const std::optional<QString> &value)
{
    // As a non-template, this overload wins over the template above for text fields; the template
    // would pass a null QString through unchanged.
    if (!value)
        return QVariant(QMetaType::fromType<QString>());
    return QVariant(value->isNull() ? QStringLiteral("") : *value);
}

} // namespace

std::vector<DraftNotes::Column> DraftNotes::toMap() const
{
    // The vector keeps the order written here. A new field must be added by hand, or its value
    // never leaves the struct.
    return {
        {QStringLiteral("title"), valueOrNull(title)},
        {QStringLiteral("content"), valueOrNull(content)},
        {QStringLiteral("type"), valueOrNull(type)},
        {QStringLiteral("filesPath"), valueOrNull(filesPath)},
        {QStringLiteral("coverPath"), valueOrNull(coverPath)},
        {QStringLiteral("authority"), valueOrNull(authority)},
        {QStringLiteral("address"), valueOrNull(address)},
        {QStringLiteral("createTime"), valueOrNull(createTime)},
        {QStringLiteral("articleType"), valueOrNull(articleType)},
        {QStringLiteral("categoryName"), valueOrNull(categoryName)},
        {QStringLiteral("categoryId"), valueOrNull(categoryId)},
        {QStringLiteral("longitude"), valueOrNull(longitude)},
        {QStringLiteral("latitude"), valueOrNull(latitude)},
        {QStringLiteral("selectName"), valueOrNull(selectName)},
        {QStringLiteral("selectUserId"), valueOrNull(selectUserId)},
        {QStringLiteral("selectGroupId"), valueOrNull(selectGroupId)},
        {QStringLiteral("selectGroupName"), valueOrNull(selectGroupName)},
        {QStringLiteral("selectGoodsId"), valueOrNull(selectGoodsId)},
        {QStringLiteral("selectGoodsName"), valueOrNull(selectGoodsName)},
        {QStringLiteral("selectGoodsImg"), valueOrNull(selectGoodsImg)},
    };
}
