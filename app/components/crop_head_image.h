#pragma once

#include <QByteArray>
#include <QWidget>

class CropController;
class FNavBar;
class ImageCropper;
class QPushButton;

// The page on which the user crops a picture before it becomes an avatar. Its page result is
// the cropped picture's bytes (QByteArray), or nothing when the user leaves with back.
class CropHeadImage : public QWidget {
    Q_OBJECT
public:
    explicit CropHeadImage(const QByteArray &image, QWidget *parent = nullptr);

    CropController *controller() const { return m_controller; }
    ImageCropper *cropper() const { return m_cropper; }
    QPushButton *completeButton() const { return m_complete; }
    FNavBar *navBar() const { return m_navBar; }
    bool isCropping() const { return m_cropping; }

private:
    void onComplete();
    void onCropped(const QByteArray &bytes);
    void onCropFailed();

    CropController *m_controller = nullptr;
    ImageCropper *m_cropper = nullptr;
    FNavBar *m_navBar = nullptr;
    QPushButton *m_complete = nullptr;
    bool m_cropping = false;
    bool m_done = false;
};
