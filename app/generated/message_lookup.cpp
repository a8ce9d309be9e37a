#include "app/generated/message_lookup.h"

#include "app/generated/catalogue_tables.h"

#include <QMap>

#include <string>

namespace {

QMap<QString, int> &buildCounts()
{
    static QMap<QString, int> counts;
    return counts;
}

// The argument a placeholder at `i` names (0 for {1}, 1 for {2}), or -1 where none starts
// there; anything else (a lone brace, {3}) is literal text.
int placeholderAt(QStringView text, qsizetype i)
{
    if (text[i] != u'{' || i + 2 >= text.size() || text[i + 2] != u'}')
        return -1;
    if (text[i + 1] == u'1')
        return 0;
    if (text[i + 1] == u'2')
        return 1;
    return -1;
}

} // namespace

QString MessageLookup::Message::apply(const QStringList &args) const
{
    if (m_length == 0)
        return QString();
    if (m_argumentCount == 0) {
        // The catalogue's tables live as long as the program, as a string literal's text does.
        return QString::fromRawData(reinterpret_cast<const QChar *>(m_text), m_length);
    }
    const QStringView text(m_text, m_length);
    QString out;
    out.reserve(m_length + 16);
    qsizetype literalStart = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int argument = placeholderAt(text, i);
        if (argument < 0)
            continue;
        out += text.sliced(literalStart, i - literalStart);
        if (argument < args.size())
            out += args.at(argument);
        i += 2;
        literalStart = i + 1;
    }
    out += text.sliced(literalStart);
    return out;
}

MessageLookup::MessageLookup(QString localeName, const CatalogueData &data)
    : m_localeName(std::move(localeName)), m_data(&data)
{
    // Nothing here reads a text: a start looks up a handful of the catalogue's messages.
    m_messages.resize(std::size_t(data.count));
    for (int i = 0; i < data.count; ++i) {
        Message &message = m_messages[std::size_t(i)];
        message.m_text = data.text(i);
        message.m_length = data.entries[i].length;
        message.m_argumentCount = data.entries[i].arguments;
    }
    buildCounts()[m_localeName] += 1;
}

const MessageLookup::Message *MessageLookup::find(const QString &key) const
{
    // The entries are in ascending order of their (ASCII) keys, which is UTF-16 code unit order.
    const CatalogueData &data = *m_data;
    int low = 0;
    int high = data.count;
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (QStringView(key).compare(QLatin1String(data.key(middle))) > 0)
            low = middle + 1;
        else
            high = middle;
    }
    if (low == data.count || QStringView(key) != QLatin1String(data.key(low)))
        return nullptr;
    return &m_messages[std::size_t(low)];
}

QStringList MessageLookup::keys() const
{
    QStringList keys;
    keys.reserve(m_data->count);
    for (int i = 0; i < m_data->count; ++i)
        keys.append(QString(QLatin1String(m_data->key(i))));
    return keys;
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
