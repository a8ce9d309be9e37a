#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

struct CatalogueData;

// One message catalogue ("zh", "zh_TW" or "en"): message key to message. A message is a
// fixed text or a function of one or two positional arguments that joins literal pieces and
// the arguments. Each catalogue is built at its first use and lives until the process ends.
class MessageLookup {
public:
    class Message {
    public:
        // Joins the pieces and the arguments; an argument is inserted as it comes (never scanned
        // for placeholders of its own). A fixed text ignores the arguments.
        QString apply(const QStringList &args) const;
        int argumentCount() const { return m_argumentCount; }
        bool isFunction() const { return m_argumentCount > 0; }

    private:
        friend class MessageLookup;
        struct Part {
            QString literal;
            int argument = -1; // index into the arguments, or -1 for a literal
        };
        QList<Part> m_parts;
        int m_argumentCount = 0;
    };

    MessageLookup(QString localeName, const CatalogueData &data);

    const QString &localeName() const { return m_localeName; }
    // The message of the key, or nullptr when this catalogue has none.
    const Message *find(const QString &key) const;
    int size() const { return static_cast<int>(m_messages.size()); }
    // The keys in ascending byte order.
    QStringList keys() const { return m_keys; }

    // The built-in catalogues, built on first use.
    static const MessageLookup &zh();
    static const MessageLookup &zh_TW();
    static const MessageLookup &en();
    // How often the catalogue of the name has been built in this process (0 or 1).
    static int timesBuilt(const QString &localeName);

private:
    QString m_localeName;
    QHash<QString, Message> m_messages;
    QStringList m_keys;
};
