#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

// The keyword chips of the search history, wrapping over as many lines as they need. In edit mode each
// chip carries a "✕" at its right: only that deletes (deleteTapped), a tap on the text does nothing. Out of
// edit mode a tap anywhere on a chip picks its keyword (chipTapped).
class SearchHistoryChips : public QWidget {
    Q_OBJECT
public:
    static constexpr int kChipHeight = 30;
    static constexpr int kGap = 10;
    static constexpr int kPadding = 12;
    static constexpr int kCross = 16;

    explicit SearchHistoryChips(QWidget *parent = nullptr);

    void setChips(const QStringList &keywords, bool editMode);
    const QStringList &chips() const { return m_keywords; }
    bool editMode() const { return m_editMode; }

    // Widget coordinates of chip `i` and of its "✕" (null out of edit mode).
    QRect chipRect(int i) const;
    QRect crossRect(int i) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

signals:
    void chipTapped(const QString &keyword);
    void deleteTapped(const QString &keyword);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::vector<QRect> layoutFor(int width, int *height = nullptr) const;
    int chipWidth(const QString &keyword) const;
    QString shownText(const QString &keyword) const;

    QStringList m_keywords;
    bool m_editMode = false;
    std::vector<QRect> m_rects;
};
