#pragma once

#include <QString>
#include <QWidget>

class QPushButton;

// The explanation shown before a system permission request: a title, the reason, and "取消" / "确定" side
// by side. It is modal (a tap outside does not close it); "取消" only closes it.
class PermissionExplainDialog : public QWidget {
    Q_OBJECT
public:
    PermissionExplainDialog(const QString &title, const QString &text, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString text() const { return m_text; }
    QPushButton *cancelButton() const { return m_cancel; }
    QPushButton *confirmButton() const { return m_confirm; }
    // Removes the dialog from the navigator showing it (nothing when it is not shown any more).
    void dismiss();

signals:
    void confirmed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_text;
    QPushButton *m_cancel = nullptr;
    QPushButton *m_confirm = nullptr;
};
