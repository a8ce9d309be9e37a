/*
 * Sets up an image view in a fixed box and chooses how wide its picture is decoded. The
 * constructor takes the screen metrics first, because setMemCacheSizes() depends on them, then
 * configures the view and hands it the resolved URL last. The metrics stay as they were at
 * construction, even if the window later changes.
 */
#include "app/components/network_img_layer.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

#include "app/components/cached_network_image.h"
#include "app/components/image_extension.h"
#include "app/router/navigator.h"
#include "app/utils/image_cdn_url.h"
#include "engine/process_state.h"

namespace {

// Drops a reader installed by a test, so the next layer measures the real window again.
PROCESS_STATE_RESET("NetworkImgLayer", [] { NetworkImgLayer::firstViewMetrics = nullptr; });

NetworkImgLayer::ViewMetrics readFirstView()
{
    // With neither a root widget nor a screen the defaults stay: ratio 1 and width 0.
    NetworkImgLayer::ViewMetrics metrics;
    // The app's window is the one the root navigator is shown in.
    if (QWidget *root = Navigator::root()) {
        QWidget *window = root->window();
        metrics.devicePixelRatio = window->devicePixelRatioF();
        metrics.physicalWidth = window->width() * metrics.devicePixelRatio;
        return metrics;
    }
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        metrics.devicePixelRatio = screen->devicePixelRatio();
        metrics.physicalWidth = screen->geometry().width() * metrics.devicePixelRatio;
    }
    return metrics;
}

} // namespace

NetworkImgLayer::NetworkImgLayer(const QString &url, double width, double height, QWidget *parent)
    : QWidget(parent), m_width(width), m_height(height)
{
    const ViewMetrics metrics = firstViewMetrics ? firstViewMetrics() : readFirstView();
    // A ratio of zero or less would break the division below, so it counts as 1.
    _devicePixelRatio = metrics.devicePixelRatio > 0 ? metrics.devicePixelRatio : 1;
    _screenWidth = metrics.physicalWidth / _devicePixelRatio;

    // Fractions are rounded up so the box is never smaller than asked: 100.5 becomes 101. It must
    // come before rect() is read for the image view.
    setFixedSize(qCeil(width), qCeil(height));
    m_image = new CachedNetworkImage(this);
    m_image->setGeometry(rect());
    m_image->setFit(CachedNetworkImage::Fit::cover);
    m_image->setCornerRadius(6);
    m_image->setPlaceholder(CachedNetworkImage::greyBox());
    m_image->setErrorWidget(CachedNetworkImage::brokenImageIcon());
    m_image->setDecodeSize(QSize(setMemCacheSizes(), 0));
    m_image->setUrl(ImageCdnUrl::resolve(url));
}

int NetworkImgLayer::setMemCacheSizes() const
{
    // A box without height counts as not wide, which avoids dividing by zero.
    const double aspect = m_height != 0 ? m_width / m_height : 0;
    // A 200 by 100 box in a window 400 wide at ratio 2 decodes at 800, the full physical width.
    // Square and tall boxes are sized from their own width instead.
    if (aspect > 1)
        return static_cast<int>(std::round(_screenWidth * _devicePixelRatio));
    return ImageExtension::cacheSize(m_width, this);
}
