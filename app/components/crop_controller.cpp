#include "app/components/crop_controller.h"

#include <QBuffer>
#include <QImage>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include "app/components/image_cropper.h"
#include "app/utils/future_awaiter.h"
#include "app/utils/detached_task.h"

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

QCoro::Task<void> runCrop(QPointer<CropController> controller, QImage image, QRect area)
{
    QByteArray bytes;
    // Futures go through FutureAwaiter in their own statement: g++ 12 may destroy a temporary
    // inside a co_await expression twice, corrupting the future's shared state.
    if (!image.isNull() && area.isValid() && !area.isEmpty()) {
        FutureAwaiter<QByteArray> encoded(QtConcurrent::run(cutAndEncode, image, area));
        bytes = co_await encoded;
    } else {
        // Still a round trip through the pool, so the outcome never arrives within the call.
        FutureAwaiter<bool> nothing(QtConcurrent::run([] { return true; }));
        co_await nothing;
    }
    if (!controller)
        co_return;
    if (bytes.isEmpty())
        emit controller->cropFailed();
    else
        emit controller->cropped(bytes);
}

} // namespace

CropController::CropController(QObject *parent)
    : QObject(parent)
{
}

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
