/*
 * Draws the gift pictures in flight on a see-through layer above the screen. The controller holds
 * the list of flights and one progress value shared by them all; its giftFlightsChanged signal
 * schedules a repaint, in which paintEvent takes centre, scale and opacity from placement and the
 * picture from the memory cache. A picture not yet in memory is skipped for that frame and loaded
 * in the background, and its arrival schedules another repaint.
 */
#include "app/views/voice_live/view/gift_flight_layer.h"

#include <QPainter>

#include "app/components/image_cache.h"
#include "app/utils/detached_task.h"
#include "app/utils/image_cdn_url.h"
#include "app/views/voice_live/controller/live_controller.h"

namespace voice_live {

GiftFlightLayer::GiftFlightLayer(LiveController *controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    if (controller)
        connect(controller, &LiveController::giftFlightsChanged, this, qOverload<>(&QWidget::update));
}

GiftFlightLayer::Placement GiftFlightLayer::placement(int index) const
{
    Placement placed;
    if (!m_controller || index < 0 || index >= int(m_controller->giftAnimations().size()))
        return placed;
    const LiveController::GiftAnimationData &flight = m_controller->giftAnimations()[std::size_t(index)];
    const double t = m_controller->giftAnimation();
    const double along = LiveController::easeInOut(t);
    placed.centre = flight.startPosition + (flight.endPosition - flight.startPosition) * along;
    // Growth takes the first half of the flight, then the scale holds at 1.2: at t 0.25 easeOut
    // gets 0.5.
    placed.scale = t < 0.5 ? 0.5 + 0.7 * LiveController::easeOut(t / 0.5) : 1.2;
    placed.opacity = t < 0.8 ? LiveController::easeIn(t / 0.8) : 1.0;
    return placed;
}

void GiftFlightLayer::paintEvent(QPaintEvent *)
{
    if (!m_controller || m_controller->giftAnimations().empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize decode(kSize, kSize);
    const auto &flights = m_controller->giftAnimations();
    for (int i = 0; i < int(flights.size()); ++i) {
        const QString url = ImageCdnUrl::resolve(flights[std::size_t(i)].gift.giftUrl.value_or(QString()));
        const QImage picture = ImageCache::instance().memoryImage(url, decode);
        if (picture.isNull()) {
            // The address is noted before loading starts, so repaints during the load don't ask
            // again.
            if (!url.isEmpty() && !m_requested.contains(url)) {
                m_requested.insert(url);
                const QPointer<GiftFlightLayer> self(this);
                // Everything the coroutine needs comes in as a parameter, because its frame keeps
                // parameters, while captures would die with the temporary lambda at the first
                // suspension.
                startDetached(
                    [](QPointer<GiftFlightLayer> layer, QString address, QSize size) -> QCoro::Task<void> {
                        try {
                            auto loading = ImageCache::instance().load(address, size);
                            co_await std::move(loading);
                        } catch (...) {
                            co_return; // a flight without its picture shows nothing
                        }
                        if (layer)
                            layer->update();
                    }(self, url, decode),
                    "GiftFlightLayer.load");
            }
            continue;
        }
        const Placement placed = placement(i);
        const double side = kSize * placed.scale;
        painter.setOpacity(placed.opacity);
        painter.drawImage(QRectF(placed.centre.x() - side / 2, placed.centre.y() - side / 2, side, side),
                          picture);
    }
}

} // namespace voice_live
