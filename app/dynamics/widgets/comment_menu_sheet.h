#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

// The sheet of a comment's or reply's actions: one full-width row per action, then, after a gap, "取消".
// Each row's action runs on a click; "取消" closes the sheet.
class CommentMenuSheet : public QWidget {
    Q_OBJECT
public:
    explicit CommentMenuSheet(QWidget *parent = nullptr);

    // `enabled` false shows the row greyed; its click does nothing.
    void addAction(const QString &text, std::function<void()> action, bool enabled = true);
    // The rows shown, "取消" last.
    QStringList rows() const;
    QPushButton *row(const QString &text) const;
    // Takes the sheet off its navigator.
    void close();

private:
    QVBoxLayout *m_actions = nullptr;
    QPushButton *m_cancel = nullptr;
};
