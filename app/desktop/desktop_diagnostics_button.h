#pragma once

#include <QPushButton>

#include <QCoro/QCoroTask>

#include <chrono>

// "复制诊断信息": copies the diagnostics report to the clipboard and says so in a short snack bar.
class DesktopDiagnosticsButton : public QPushButton {
    Q_OBJECT
public:
    static inline std::chrono::milliseconds snackBarDuration{4000};

    explicit DesktopDiagnosticsButton(QWidget *parent = nullptr);

    // The press: waits for the report, then copies it. Exposed so tests can await it.
    QCoro::Task<void> copyReport();

    // The text of the snack bar on screen now, empty when none shows.
    QString snackBarText() const;

signals:
    void copyFinished();

private:
    void showSnackBar(const QString &text);
};
