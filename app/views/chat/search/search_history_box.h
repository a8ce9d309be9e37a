#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;

// The search box of the history searches: 40 high and rounded, a search icon in front, the hint "搜索内容",
// and a clear icon that shows only while the box holds text. Only the user's own edits are reported
// (edited); text set by the page is not, and the clear icon reports cleared() after emptying the box.
class SearchHistoryBox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    explicit SearchHistoryBox(QWidget *parent = nullptr);

    QString text() const;
    // Sets the text without reporting an edit.
    void setText(const QString &text);
    QLineEdit *field() const { return m_field; }
    QToolButton *clearButton() const { return m_clear; }

signals:
    void edited(const QString &text);
    void cleared();

private:
    void syncClear();

    QLineEdit *m_field = nullptr;
    QToolButton *m_clear = nullptr;
};
