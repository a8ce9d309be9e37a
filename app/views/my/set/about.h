#pragma once

#include <QString>

#include "app/views/my/set/widgets/settings_scroll_page.h"

class QLabel;
class SettingsRow;

// "关于我们": the logo, the application's name and version, and the two legal documents (built in, opened
// in the app). The name and the version are read once after the first show; until then they are empty.
class About : public SettingsScrollPage {
    Q_OBJECT
public:
    explicit About(QWidget *parent = nullptr);

    QString appName() const { return m_appName; }
    QString version() const { return m_version; }
    QLabel *nameLabel() const { return m_name; }
    SettingsRow *termsRow() const { return m_terms; }
    SettingsRow *privacyRow() const { return m_privacy; }
    SettingsRow *versionRow() const { return m_versionRow; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void readPackageInfo();

    QString m_appName;
    QString m_version;
    bool m_read = false;
    QLabel *m_name = nullptr;
    SettingsRow *m_terms = nullptr;
    SettingsRow *m_privacy = nullptr;
    SettingsRow *m_versionRow = nullptr;
};
