#include "app/dynamics/utils/extract_topic_and_at_ids.h"

#include <QRegularExpression>
#include <QStringList>

#include "app/utils/json_util.h"

namespace {

// How an id reads as text: a text as it is, a number or flag as written, a missing or null id "null".
QString idAsText(const Json &object)
{
    const auto it = object.find("id");
    if (it == object.end() || it->is_null())
        return QStringLiteral("null");
    if (it->is_string())
        return QString::fromStdString(it->get_ref<const std::string &>());
    return json_util::dump(*it);
}

} // namespace

QString ExtractTopicAndAtIds::extractTopicIds(const QString &text)
{
    static const QRegularExpression topic(QStringLiteral(R"re(#\{([^}]+)\})re"));
    QStringList ids;
    QString result;
    QRegularExpressionMatchIterator it = topic.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        const std::optional<Json> object =
            json_util::parse(QLatin1Char('{') + match.captured(1) + QLatin1Char('}'));
        if (!object || !object->is_object()) {
            result.clear();
            continue;
        }
        ids << idAsText(*object);
        result = ids.join(QLatin1Char(','));
    }
    return result;
}
