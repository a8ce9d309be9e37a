#pragma once

#include <QString>
#include <QWidget>

class QPainter;
class QRectF;
class QTimer;

// The animated VIP badge of levels 1, 2 and 3, drawn by the app itself: a rounded tag with the level's
// colours and a light sweep crossing it.
class VipBadge : public QWidget {
    Q_OBJECT
public:
    // The built-in asset of a level ("1", "2", "3"), empty for any other text.
    static QString assetFor(const QString &level);
    // One frame of the badge of `asset` drawn into `box` (painted lists draw frame 0, the still badge).
    static void paintFrame(QPainter &painter, const QRectF &box, const QString &asset, int frame);

    // `asset` is one of the three badge assets; the badge is `width` wide.
    VipBadge(const QString &asset, int width, QWidget *parent = nullptr);

    QString asset() const { return m_asset; }
    // Frame period of the sweep.
    static inline int frameIntervalMs = 40;
    int frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QString m_asset;
    int m_frame = 0;
    QTimer *m_timer = nullptr;
};
