#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;
class QStackedWidget;
class ZoomableImageView;

// The full-screen viewer of one picture or a set (network addresses or local file paths) on black. With
// several pictures it pages (swipe, Left/Right) and shows "<index + 1> / <count>" at the top; a tap on the
// picture or Escape closes it. Open it with FadeRoute.
class ImageViewer : public QWidget {
    Q_OBJECT
public:
    ImageViewer(const QStringList &images, int initialIndex = 0, QWidget *parent = nullptr);

    int currentIndex() const { return m_index; }
    // Clamped to the pictures; a single picture does not page.
    void setCurrentIndex(int index);
    QString indexText() const;
    // nullptr with fewer than two pictures.
    QLabel *indicator() const { return m_indicator; }
    ZoomableImageView *view(int index) const;
    int count() const { return m_views.size(); }

signals:
    void indexChanged(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void close();
    void layoutIndicator();

    QStringList m_images;
    int m_index = 0;
    QStackedWidget *m_pager = nullptr;
    QList<ZoomableImageView *> m_views;
    QLabel *m_indicator = nullptr;
};
