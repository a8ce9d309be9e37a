#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>

// Complete for QPointer<ImageCropper>, which cropper() converts to a plain pointer.
#include "app/components/image_cropper.h"

// Drives an ImageCropper: crop() asks for the selected area and answers later, with the
// encoded bytes or a failure, through the signals.
class CropController : public QObject {
    Q_OBJECT
public:
    explicit CropController(QObject *parent = nullptr);

    void attach(ImageCropper *cropper);
    ImageCropper *cropper() const { return m_cropper.data(); }

    // Starts one crop; the answer comes from the event loop, never from inside the call.
    void crop();
    int cropRequests() const { return m_requests; }

signals:
    void cropped(const QByteArray &bytes);
    void cropFailed();

private:
    QPointer<ImageCropper> m_cropper;
    int m_requests = 0;
};
