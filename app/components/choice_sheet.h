#pragma once

#include <QWidget>

#include <functional>

class QColor;
class QPushButton;
class QVBoxLayout;

// A panel that slides up from the bottom with full-width rows, each a centred text the whole row answers
// to, and lines between them; its two upper corners are rounded. A row closes the panel first and then
// runs its action, so an action that opens a page or a dialog finds the panel gone.
class ChoiceSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 210;

    // `height` 0 sizes the panel to its rows.
    explicit ChoiceSheet(int height = kHeight, QWidget *parent = nullptr);

    // `muted` draws the row in the grey of a cancel row.
    QPushButton *addRow(const QString &text, const QString &objectName, std::function<void()> action,
                        bool muted = false);
    // A line of `thickness` pixels: 1 between choices, a wide band before the cancel row.
    void addDivider(int thickness = 1);
    // Takes the panel off its navigator (nothing when it is on none).
    void closeSheet();

protected:
    void paintEvent(QPaintEvent *event) override;

    // A row not yet placed and without an action: `ink` colours its text (an invalid colour keeps the
    // theme's), a disabled row shows grey, `underline` draws a thin line along its bottom.
    QPushButton *makeRow(const QString &text, const QString &objectName, const QColor &ink,
                         bool underline = false);
    // Rows this high (0, the default: at least 48, sharing what the panel's height leaves).
    void setRowHeight(int height) { m_rowHeight = height; }
    QVBoxLayout *column() const { return m_column; }

private:
    QVBoxLayout *m_column = nullptr;
    int m_rowHeight = 0;
};
