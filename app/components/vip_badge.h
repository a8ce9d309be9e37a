#pragma once

#include <QString>
#include <QWidget>

class QTimer;

// The animated VIP badge of levels 1, 2 and 3, drawn by the app itself: a rounded tag with the level's
// colours and a light sweep crossing it.
class VipBadge : public QWidget {
    Q_OBJECT
public:
    // The built-in asset of a level ("1", "2", "3"), empty for any other text.
    static QString assetFor(const QString &level);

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
