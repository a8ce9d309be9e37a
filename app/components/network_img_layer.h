#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class CachedNetworkImage;

// A network picture in a fixed box, covering it, corners of radius 6, decoded no wider than the box
// needs on screen (wide boxes at the first view's physical width).
class NetworkImgLayer : public QWidget {
    Q_OBJECT
public:
    NetworkImgLayer(const QString &url, double width, double height, QWidget *parent = nullptr);

    struct ViewMetrics {
        double devicePixelRatio = 1;
        double physicalWidth = 0;
    };
    // The first view's metrics, read once per layer at construction; tests replace it.
    static inline std::function<ViewMetrics()> firstViewMetrics;

    // The width handed to the image view for decoding (run on every build).
    int setMemCacheSizes() const;
    double devicePixelRatioAtCreation() const { return _devicePixelRatio; }
    double screenWidthAtCreation() const { return _screenWidth; }
    CachedNetworkImage *imageView() const { return m_image; }

private:
    double m_width;
    double m_height;
    double _devicePixelRatio = 1;
    double _screenWidth = 0;
    CachedNetworkImage *m_image = nullptr;
};
