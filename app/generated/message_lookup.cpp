#include "app/generated/message_lookup.h"

#include "app/generated/catalogue_tables.h"

#include <QMap>

namespace {

QMap<QString, int> &buildCounts()
{
    static QMap<QString, int> counts;
    return counts;
}

// Splits a template at {1} and {2}; anything else (including a lone brace) stays literal.
QList<std::pair<QString, int>> splitTemplate(const QString &text, int *argumentCount)
{
    QList<std::pair<QString, int>> parts;
    QString literal;
    int highest = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'{' && i + 2 < text.size() && text.at(i + 2) == u'}' &&
            (text.at(i + 1) == u'1' || text.at(i + 1) == u'2')) {
            if (!literal.isEmpty()) {
                parts.append({literal, -1});
                literal.clear();
            }
            const int index = text.at(i + 1).digitValue() - 1;
            highest = std::max(highest, index + 1);
            parts.append({QString(), index});
            i += 2;
            continue;
        }
        literal += c;
    }
    if (!literal.isEmpty() || parts.isEmpty()) {
        parts.append({literal, -1});
    }
    *argumentCount = highest;
    return parts;
}

} // namespace

QString MessageLookup::Message::apply(const QStringList &args) const
{
    if (m_argumentCount == 0) {
        return m_parts.isEmpty() ? QString() : m_parts.front().literal;
    }
    QString out;
    for (const Part &part : m_parts) {
        if (part.argument < 0) {
            out += part.literal;
        } else if (part.argument < args.size()) {
            out += args.at(part.argument);
        }
    }
    return out;
}

MessageLookup::MessageLookup(QString localeName, const CatalogueData &data)
    : m_localeName(std::move(localeName))
{
    m_messages.reserve(data.count);
    m_keys.reserve(data.count);
    for (int i = 0; i < data.count; ++i) {
        const QString key = QString::fromUtf16(data.entries[i].key);
        Message message;
        for (const auto &[literal, argument] :
             splitTemplate(QString::fromUtf16(data.entries[i].text), &message.m_argumentCount)) {
            message.m_parts.append(Message::Part{literal, argument});
        }
        m_messages.insert(key, std::move(message));
        m_keys.append(key);
    }
    buildCounts()[m_localeName] += 1;
}

const MessageLookup::Message *MessageLookup::find(const QString &key) const
{
    const auto it = m_messages.constFind(key);
    return it == m_messages.constEnd() ? nullptr : &it.value();
}

const MessageLookup &MessageLookup::zh()
{
    static const MessageLookup catalogue(QStringLiteral("zh"), catalogue_tables::zh);
    return catalogue;
}

const MessageLookup &MessageLookup::zh_TW()
{
    static const MessageLookup catalogue(QStringLiteral("zh_TW"), catalogue_tables::zh_TW);
    return catalogue;
}

const MessageLookup &MessageLookup::en()
{
    static const MessageLookup catalogue(QStringLiteral("en"), catalogue_tables::en);
    return catalogue;
}

int MessageLookup::timesBuilt(const QString &localeName)
{
    return buildCounts().value(localeName, 0);
}
