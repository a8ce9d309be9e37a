#pragma once

#include <QList>

#include <qcoro/qcorotask.h>

#include "app/provider/authed_info.h"
#include "app/views/my/set/widgets/settings_scroll_page.h"

class QAbstractButton;
class QVBoxLayout;

// The accounts used on this computer, as the stored account list keeps them, and a row to add another.
// Choosing an account signs the current one out with the shared clear sequence, makes the chosen record the
// stored login and restarts at the launch page, which restores it; the add row leads to the login page.
// The list is only read here. Its records carry tokens and re-login credentials: they stay in this page's
// memory, reach storage only through the keychain-backed preferences, and no row shows them.
class SwitchAccount : public SettingsScrollPage {
    Q_OBJECT
public:
    // The user id of the add row.
    static inline const QString kAddRowUid = QStringLiteral("-1");
    static constexpr int kAvatarSide = 50;
    static constexpr int kMarkSide = 18;

    explicit SwitchAccount(QWidget *parent = nullptr);

    // Reads the stored list (run once when the page opens) and shows it with the add row last.
    QCoro::Task<void> loadData();
    // The action of a row: a toast for the current account; otherwise, once per page, the switch.
    QCoro::Task<void> switchAccount(AuthedInfo record);

    bool loaded() const { return m_loaded; }
    bool switching() const { return m_switching; }
    // The shown records, the add row last.
    const QList<AuthedInfo> &rows() const { return m_rows; }
    QList<QAbstractButton *> rowButtons() const { return m_buttons; }

signals:
    void dataLoaded();

private:
    void rebuild();
    QAbstractButton *_buildListView(const AuthedInfo &record);

    QList<AuthedInfo> m_rows;
    QList<QAbstractButton *> m_buttons;
    QVBoxLayout *m_list = nullptr;
    bool m_loaded = false;
    bool m_switching = false;
};
