#pragma once

#include <QPointer>
#include <QSet>
#include <QWidget>

namespace voice_live {

class LiveController;

// The gift flights over the meeting-room screen: each flight's picture, 50 × 50 around a point that moves
// from the sender's seat to the receiver's, growing from half size and fading in on the way. Redrawn on
// every step of the controller's flight clock; the mouse goes through to the screen below.
class GiftFlightLayer : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 50;

    explicit GiftFlightLayer(LiveController *controller, QWidget *parent = nullptr);

    // Where flight `index` is drawn now (its box before scaling), its scale and its opacity.
    struct Placement {
        QPointF centre;
        double scale = 1;
        double opacity = 1;
    };
    Placement placement(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<LiveController> m_controller;
    // Pictures asked of the image cache, once each.
    QSet<QString> m_requested;
};

} // namespace voice_live
