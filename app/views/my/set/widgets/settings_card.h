#pragma once

#include <QWidget>

class QVBoxLayout;

// A card of the settings pages: the theme's card colour, corner radius 10, 15 of space inside. Rows are
// stacked in its column; thin dividers (0.5 high, 15 of space above and below) go between them.
class SettingsCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRadius = 10;
    static constexpr int kPadding = 15;
    static constexpr int kDividerSpace = 15;

    explicit SettingsCard(QWidget *parent = nullptr);

    // Takes `row` over and places it below what is there.
    void addRow(QWidget *row);
    // The thin line between two rows.
    void addDivider();
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QVBoxLayout *m_column = nullptr;
};
