#pragma once

#include <QMetaObject>
#include <QWidget>

#include <memory>

class MediaVideoFrames;

// One participant's video, or this client's camera preview: the latest picture scaled to cover the whole box
// (cropped on the long side, never letterboxed), mirrored where the source asks for it (the local front
// camera). Without a source, or before its first picture, it draws nothing and what lies beneath shows.
class VideoView : public QWidget {
public:
    explicit VideoView(QWidget *parent = nullptr);
    ~VideoView() override;

    void setSource(std::shared_ptr<MediaVideoFrames> source);
    const std::shared_ptr<MediaVideoFrames> &source() const { return m_source; }

    // The part of a `frame`-sized picture that fills a `box`-sized view.
    static QRectF coverSourceRect(const QSizeF &frame, const QSizeF &box);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::shared_ptr<MediaVideoFrames> m_source;
    QMetaObject::Connection m_frameConnection;
};
