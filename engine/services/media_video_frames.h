#pragma once

#include <QImage>
#include <QObject>

#include <memory>

#include "engine/engine_export.h"

// One video track as pictures: the camera preview of this client or a remote participant's video. Whoever
// decodes the track (the camera, the media room, a test's pattern) hands each new picture to `setFrame`;
// views draw `frame()` and redraw on `frameChanged`. Lives on the UI thread.
class ENGINE_EXPORT MediaVideoFrames : public QObject {
    Q_OBJECT
public:
    explicit MediaVideoFrames(bool mirrored = false, QObject *parent = nullptr);
    ~MediaVideoFrames() override;

    // The latest picture; null before the first one and after `clear`.
    const QImage &frame() const { return m_frame; }
    // True for the local front camera, which people expect to see as in a mirror.
    bool isMirrored() const { return m_mirrored; }
    void setMirrored(bool mirrored);

    void setFrame(QImage frame);
    void clear();

signals:
    void frameChanged();

private:
    QImage m_frame;
    bool m_mirrored = false;
};

// A camera for a media room: while started it hands each picture to `into`. The product opens the system's
// camera; tests feed a pattern.
class ENGINE_EXPORT CameraInput {
public:
    virtual ~CameraInput();
    // False when there is no camera or it cannot be opened.
    virtual bool start(std::shared_ptr<MediaVideoFrames> into) = 0;
    virtual void stop() = 0;
};
