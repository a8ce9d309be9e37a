/*
 * Builds the crop page and runs its flow: a click on the button asks the controller for a crop,
 * success hands the bytes to the navigator as the page's result, and failure makes the button
 * usable again. Two flags steer this: m_cropping holds back a second request while one is out, and
 * m_done, once set, stays set and shuts out later clicks and answers.
 */
#include "app/components/crop_head_image.h"

#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/crop_controller.h"
#include "app/components/f_nav_bar.h"
#include "app/components/image_cropper.h"
#include "app/router/navigator.h"
#include "app/styles/f_style.h"
#include "app/theme/theme_constants.h"
#include "l10n/s.h"

CropHeadImage::CropHeadImage(const QByteArray &image, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CropHeadImage"));
    m_controller = new CropController(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_navBar = new FNavBar(S::current()->image_crop_title(), this);
    m_navBar->setCenterTitle(true);
    m_navBar->setAutomaticallyImplyLeading(true);
    m_navBar->setLeading(FNavBar::backButton());

    // Made without a parent: setActions() puts it in the bar's layout, which adopts it. The bar
    // deletes it if its actions are ever replaced.
    m_complete = new QPushButton(S::current()->complete());
    m_complete->setObjectName(QStringLiteral("cropComplete"));
    m_complete->setFlat(true);
    m_complete->setCursor(Qt::PointingHandCursor);
    QFont f = m_complete->font();
    f.setPixelSize(qRound(FStyle::fontSize16()));
    m_complete->setFont(f);
    m_complete->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 4px 8px; }"
                                             "QPushButton:disabled { color: #999999; }")
                                  .arg(theme_constants::accentColor.name()));
    m_navBar->setActions({m_complete});
    layout->addWidget(m_navBar);

    m_cropper = new ImageCropper(this);
    m_cropper->setImageData(image);
    m_controller->attach(m_cropper);
    layout->addWidget(m_cropper, 1);

    connect(m_complete, &QPushButton::clicked, this, &CropHeadImage::onComplete);
    connect(m_controller, &CropController::cropped, this, &CropHeadImage::onCropped);
    connect(m_controller, &CropController::cropFailed, this, &CropHeadImage::onCropFailed);
}

void CropHeadImage::onComplete()
{
    if (m_cropping || m_done)
        return;
    m_cropping = true;
    m_complete->setEnabled(false);
    m_controller->crop();
}

void CropHeadImage::onCropped(const QByteArray &bytes)
{
    if (m_done)
        return;
    Navigator *nav = Navigator::maybeOf(this);
    if (!nav)
        return; // no longer on a navigator: the answer has nobody to go to
    // Set before the removal, so another answer arriving during or after it is dropped and the
    // route is removed only once.
    m_done = true;
    nav->removeRoute(this, QVariant(bytes));
}

void CropHeadImage::onCropFailed()
{
    if (m_done)
        return;
    // The page stays open with its picture, so clearing the flag lets the user try again.
    m_cropping = false;
    m_complete->setEnabled(true);
}
