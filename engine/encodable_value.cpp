#include "engine/encodable_value.h"

bool EncodableValue::isInteger() const
{
    return is<int32_t>() || is<int64_t>();
}

int64_t EncodableValue::longValue() const
{
    if (const auto *v = getIf<int32_t>())
        return *v;
    if (const auto *v = getIf<int64_t>())
        return *v;
    return 0;
}

QString EncodableValue::toQString() const
{
    if (const auto *v = getIf<std::string>())
        return QString::fromStdString(*v);
    return {};
}
