#pragma once

#include <QWidget>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class YouthModePinField;

// The lock of youth mode: an opaque surface over the whole window with the moon, "当前处于未成年人保护时段",
// the service's lock reason and a PIN field with which a guardian turns the mode off on the spot. It keeps
// every pointer, wheel and key event and the keyboard focus to itself. Its typed PIN and error line live
// as long as the panel; the guard makes a new, empty one for every new lock.
class YouthModeLockedPanel : public QWidget {
    Q_OBJECT
public:
    explicit YouthModeLockedPanel(QWidget *parent = nullptr);

    // Re-reads the lock reason.
    void refresh();

    YouthModePinField *pinField() const { return m_pin; }
    QPushButton *disableButton() const { return m_disable; }
    QLabel *reasonLabel() const { return m_reason; }
    QString error() const;

    QCoro::Task<void> _disableMode();

signals:
    // A guardian's attempt ended (true: the mode is off).
    void disableFinished(bool disabled);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void setError(const QString &error);

    QLabel *m_reason = nullptr;
    YouthModePinField *m_pin = nullptr;
    QLabel *m_error = nullptr;
    QPushButton *m_disable = nullptr;
    bool m_busy = false;
};
