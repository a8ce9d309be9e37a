#pragma once

#include <QStringList>
#include <QWidget>

#include <optional>

// A row of equal tabs, each with an optional small red badge of a count; the chosen tab is underlined.
class InteractionTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;
    static constexpr int kMaxBadge = 99;

    explicit InteractionTabBar(QStringList titles, QWidget *parent = nullptr);

    int currentIndex() const { return m_current; }
    // Chooses tab `index`; currentChanged only when it was not chosen already.
    void setCurrentIndex(int index);
    // None or 0 shows no badge; counts above kMaxBadge show kMaxBadge.
    void setBadges(const QList<std::optional<int>> &counts);
    // The badge a tab shows now, "" for none.
    QString badgeText(int index) const;
    QStringList titles() const { return m_titles; }
    QRect tabRect(int index) const;

    QSize sizeHint() const override;

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QStringList m_titles;
    QList<std::optional<int>> m_counts;
    int m_current = 0;
};
