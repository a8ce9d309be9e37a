/*
 * Turns a crop request into one signal: crop() takes the image and selection on the calling
 * thread, a pool job cuts and encodes them as PNG, and the coroutine then emits the outcome. Empty
 * bytes stand for failure at any step, from a missing cropper to a failed encode. Overlapping
 * requests are not merged; each gives its own answer.
 */
#include "app/components/crop_controller.h"

#include <QBuffer>
#include <QImage>

#include <qcoro/qcorofuture.h>

#include "app/components/image_cropper.h"
#include "app/utils/detached_task.h"
#include "app/utils/off_thread.h"

namespace {

// Runs off the UI thread on copies: cut and encode.
QByteArray cutAndEncode(QImage image, QRect area)
{
    const QImage part = image.copy(area);
    if (part.isNull())
        return QByteArray();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!part.save(&buffer, "PNG"))
        return QByteArray();
    return bytes;
}

// The parameters are values because the coroutine outlives the call that started it. The QPointer
// turns null if the controller is deleted during the wait, and then nothing is emitted.
QCoro::Task<void> runCrop(QPointer<CropController> controller, QImage image, QRect area)
{
    QByteArray bytes;
    if (!image.isNull() && area.isValid() && !area.isEmpty()) {
        auto encoded = off_thread::run([image, area] { return cutAndEncode(image, area); });
        bytes = co_await std::move(encoded);
    } else {
        // Still a round trip through the pool, so the outcome never arrives within the call.
        auto nothing = off_thread::run([] {});
        co_await std::move(nothing);
    }
    if (!controller)
        co_return;
    if (bytes.isEmpty())
        emit controller->cropFailed();
    else
        emit controller->cropped(bytes);
}

} // namespace

CropController::CropController(QObject *parent) : QObject(parent) {}

void CropController::attach(ImageCropper *cropper)
{
    m_cropper = cropper;
}

void CropController::crop()
{
    ++m_requests;
    const QImage image = m_cropper ? m_cropper->image() : QImage();
    const QRect area = m_cropper ? m_cropper->cropRect() : QRect();
    startDetached(runCrop(this, image, area), "CropController::crop");
}
