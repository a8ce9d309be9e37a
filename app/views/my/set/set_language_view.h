#pragma once

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include "app/views/my/set/widgets/settings_scroll_page.h"

class QAbstractButton;
class QLabel;
class QPushButton;

// Chooses the app language: simplified or traditional Chinese. "保存" stores the choice and switches the
// app to it at once; the back button leaves everything as it was.
class SetLanguageView : public SettingsScrollPage {
    Q_OBJECT
public:
    struct Option {
        QString label;
        QString value;
        bool selected = false;
    };

    explicit SetLanguageView(QWidget *parent = nullptr);

    const QList<Option> &options() const { return m_options; }
    QAbstractButton *optionRow(int index) const { return m_rows.value(index); }
    QPushButton *saveButton() const { return m_save; }

    // Ticks the stored language ("zh" when none is stored) while the page is still shown.
    QCoro::Task<void> getLanguage();
    void select(int index);
    void save();

private:
    void showOptions();

    QList<Option> m_options;
    QList<QAbstractButton *> m_rows;
    QList<QLabel *> m_ticks;
    QPushButton *m_save = nullptr;
};
