#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

#include <qcoro/qcorotask.h>

#include "app/views/my/set/widgets/settings_scroll_page.h"

class ChatSettingSwitch;
class QLabel;
class SettingRowButton;

// One row of the settings hub as data: what it does (its sign), what it says and shows.
struct SettingRowData {
    int sign = 0;
    QString label;
    // Picture of the row, already the light or dark variant; empty when a built-in icon is used.
    QString icon;
    // Name of a built-in icon ("wallpaper", "shield") drawn in the theme's icon colour.
    QString builtInIcon;
    bool isSwitch = false;
    QString value;
};

// The settings hub: three cards of rows leading to every setting, the new-message notification switch and
// the log-out. Rows follow the language, the theme (icon variants), youth mode and the font offset.
class Setting : public SettingsScrollPage {
    Q_OBJECT
public:
    enum Sign {
        account = 1,
        font = 2,
        language = 3,
        theme = 4,
        notice = 5,
        privacy = 6,
        feedback = 7,
        about = 8,
        switchAccount = 9,
        logout = 10,
        chatBackground = 13,
        youthMode = 14,
    };

    explicit Setting(QWidget *parent = nullptr);

    // The three groups of rows as they are now (labels in the current language, icons for the current look).
    QList<QList<SettingRowData>> groups() const;
    QAbstractButton *rowFor(int sign) const;

    QAbstractButton *chatBackgroundRow() const { return rowFor(chatBackground); }
    QAbstractButton *youthModeRow() const { return rowFor(youthMode); }
    QLabel *youthModeValue() const;
    QAbstractButton *accountRow() const { return rowFor(account); }
    QAbstractButton *privacyRow() const { return rowFor(privacy); }
    QAbstractButton *switchAccountRow() const { return rowFor(switchAccount); }
    ChatSettingSwitch *noticeSwitch() const { return m_noticeSwitch; }
    bool noticeOn() const { return m_notice; }

    // The switch was turned to `on`: on stores at once; off asks first (see the dialog).
    void setNoticeSwitch(bool on);
    // Reads the stored switch (absent: on) and shows it while the page is still there.
    QCoro::Task<void> initNoticeSwitch();
    // The log-out confirmation, on the detail pane's navigator inside the pane, else the root's.
    void logoutAlertDialog();
    // The user's log-out: the app's one clear sequence, then the login page alone on the root navigator.
    static QCoro::Task<void> handleLogout();

protected:
    void changeEvent(QEvent *event) override;

private:
    struct Entry {
        int sign;
        std::function<QString()> label;
        QString iconName; // "account" for icon_set_account(_dark).svg
        QString builtInIcon;
        std::function<QWidget *()> page;
    };

    static QList<QList<Entry>> entries();
    void open(const Entry &entry);
    void refresh();

    QList<QList<Entry>> m_entries;
    QHash<int, SettingRowButton *> m_rows;
    ChatSettingSwitch *m_noticeSwitch = nullptr;
    bool m_notice = true;
};
