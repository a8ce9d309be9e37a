#pragma once

#include <QWidget>

#include <functional>

class QPushButton;
class QVBoxLayout;

// A panel that slides up from the bottom with full-width rows, each a centred text the whole row answers
// to, and lines between them; its two upper corners are rounded. A row closes the panel first and then
// runs its action, so an action that opens a page or a dialog finds the panel gone.
class ChoiceSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 210;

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

private:
    QVBoxLayout *m_column = nullptr;
};
