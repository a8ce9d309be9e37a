#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <utility>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class YouthModeDialog;
class YouthModeIcon;

// The settings page "未成年人模式": what the mode does and the switch. Turning it on asks the guardian for a
// new 4-digit PIN twice; turning it off asks for that PIN. Follows the service: it shows the state anew
// whenever the service notifies (after every usage commit, enable and disable). Its dialogs open in the
// desktop detail pane when the page is there, on the root navigator otherwise.
class YouthModeView : public QWidget {
    Q_OBJECT
public:
    explicit YouthModeView(QWidget *parent = nullptr);

    QLabel *headline() const { return m_headline; }
    QLabel *status() const { return m_status; }
    QPushButton *mainButton() const { return m_mainButton; }
    YouthModeIcon *shield() const { return m_shield; }

    QCoro::Task<void> _requestEnable();
    QCoro::Task<void> _requestDisable();

    // The rule rows: title and description, top to bottom.
    static QList<std::pair<QString, QString>> rules();

signals:
    // A dialog of this page was shown (tests and tools reach it this way before it closes).
    void dialogShown(YouthModeDialog *dialog);
    // A dialog of this page closed; `confirmed` when it turned the mode on or off.
    void dialogClosed(bool confirmed);

private:
    void rebuild();

    YouthModeIcon *m_shield = nullptr;
    QLabel *m_headline = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_mainButton = nullptr;
    bool m_dialogOpen = false;
};
