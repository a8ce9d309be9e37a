#pragma once

#include <QList>
#include <QString>

#include "app/views/my/set/widgets/settings_scroll_page.h"

class ChatSettingSwitch;

// The common body of the two privacy switch pages: one card with a row per switch, each switch on while
// its field of the current record is "1". A toggle shows the new value at once and sends it; when the
// service refuses, the current-user model puts the field back and the page shows it again.
class SetPrivacySwitchPage : public SettingsScrollPage {
    Q_OBJECT
public:
    struct Row {
        QString text;
        QString kind; // "account", "phone", "group", "card", "qr"
    };

    ChatSettingSwitch *switchFor(const QString &kind) const;
    QStringList kinds() const;

    // Turning the switch of `kind` to `on`: "1" or "2" on the record, the page rebuilt, the request started.
    void toggle(const QString &kind, bool on);

protected:
    SetPrivacySwitchPage(const QList<Row> &rows, QWidget *parent);

private:
    // Every switch shows what the current record holds.
    void rebuild();

    struct Entry {
        QString kind;
        ChatSettingSwitch *toggle;
    };
    QList<Entry> m_entries;
};
