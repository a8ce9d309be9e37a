#pragma once

#include <QStringList>
#include <QWidget>

class CachedNetworkImage;
class QVariantAnimation;

// Pictures side by side, one shown at a time: full width, dots at the bottom centre for the place, no
// autoplay. A drag sideways or Left/Right turns the page (animated); a tap without a drag reports the
// picture tapped. Pictures are fetched through the image cache at the post size, fitted inside the box and
// decoded at the drawn width; an empty address shows a spinner, a failed one the broken-picture icon.
class PicturePager : public QWidget {
    Q_OBJECT
public:
    // Duration of a page turn; tests set 0.
    static inline int turnDurationMs = 300;
    static constexpr int kDot = 6;
    static constexpr int kDotGap = 6;

    explicit PicturePager(QWidget *parent = nullptr);

    // The addresses as stored; each is shown in its post size.
    void setUrls(const QStringList &urls);
    const QStringList &urls() const { return m_urls; }
    int count() const { return int(m_urls.size()); }
    int currentIndex() const { return m_index; }
    // Clamped to the pictures; animated unless `animate` is false.
    void setCurrentIndex(int index, bool animate = true);
    CachedNetworkImage *imageAt(int index) const;
    // The height the pager keeps (it fills the width).
    void setPagerHeight(int height);

    QSize sizeHint() const override;

signals:
    void currentIndexChanged(int index);
    void tapped(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void placePages();

    QStringList m_urls;
    QList<CachedNetworkImage *> m_pages;
    int m_index = 0;
    // Horizontal offset of the strip in pixels (page i starts at i * width - offset).
    double m_offset = 0;
    int m_height = 400;
    QVariantAnimation *m_turn = nullptr;
    bool m_pressed = false;
    bool m_dragging = false;
    QPoint m_pressPos;
    double m_pressOffset = 0;
};
