#pragma once

#include <QString>
#include <QStringList>

#include <vector>

struct CatalogueData;

// One message catalogue ("zh", "zh_TW" or "en"): message key to message. A message is a
// fixed text or a function of one or two positional arguments that joins literal pieces and
// the arguments. Each catalogue is set up at its first use and lives until the process ends;
// it reads the texts where the program keeps them and copies none (a start looks up a few
// messages of the 1,500).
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
        // The catalogue's text, {1} and {2} marking where the arguments go.
        const char16_t *m_text = nullptr;
        int m_length = 0;
        int m_argumentCount = 0;
    };

    MessageLookup(QString localeName, const CatalogueData &data);

    const QString &localeName() const { return m_localeName; }
    // The message of the key, or nullptr when this catalogue has none.
    const Message *find(const QString &key) const;
    int size() const { return static_cast<int>(m_messages.size()); }
    // The keys in ascending byte order.
    QStringList keys() const;

    // The built-in catalogues, built on first use.
    static const MessageLookup &zh();
    static const MessageLookup &zh_TW();
    static const MessageLookup &en();
    // How often the catalogue of the name has been built in this process (0 or 1).
    static int timesBuilt(const QString &localeName);

private:
    QString m_localeName;
    const CatalogueData *m_data;
    // One per entry of m_data, in its (ascending key) order.
    std::vector<Message> m_messages;
};
