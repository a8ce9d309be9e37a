/*
 * Builds one view per picture up front and stacks them, so an index means the same picture in
 * m_images, m_views and the pager. Swipes and arrow keys go through setCurrentIndex(), which keeps
 * the page, the label and m_index in step and then emits the signal. Taps and Escape go to
 * close(), which has the navigator remove this widget's route.
 */
#include "app/components/image_viewer.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/components/zoomable_image_view.h"
#include "app/router/navigator.h"

namespace {
constexpr int kIndicatorTop = 15;
} // namespace

ImageViewer::ImageViewer(const QStringList &images, int initialIndex, QWidget *parent)
    : QWidget(parent), m_images(images)
{
    // A plain child widget paints its Window colour only with this set; the black palette alone
    // would not show.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    setFocusPolicy(Qt::StrongFocus);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pager = new QStackedWidget(this);
    layout->addWidget(m_pager);

    const bool single = images.size() == 1;
    for (const QString &image : images) {
        auto *view = new ZoomableImageView(image, single, m_pager);
        connect(view, &ZoomableImageView::tapped, this, &ImageViewer::close);
        connect(view, &ZoomableImageView::swiped, this,
                [this](int direction) { setCurrentIndex(m_index + direction); });
        m_pager->addWidget(view);
        m_views << view;
    }

    if (images.size() >= 2) {
        m_indicator = new QLabel(this);
        m_indicator->setTextFormat(Qt::PlainText);
        m_indicator->setAlignment(Qt::AlignHCenter);
        // The label lies over the pager across the full width and would otherwise take the mouse
        // events meant for the picture below.
        m_indicator->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont font = m_indicator->font();
        font.setPixelSize(16);
        m_indicator->setFont(font);
        QPalette textPal = m_indicator->palette();
        textPal.setColor(QPalette::WindowText, Qt::white);
        m_indicator->setPalette(textPal);
    }
    // Set directly, so construction emits no indexChanged. An initial index of 7 with three
    // pictures becomes 2; the empty list is handled apart because its upper bound would be -1.
    m_index = images.isEmpty() ? 0 : qBound(0, initialIndex, int(images.size()) - 1);
    if (!m_views.isEmpty())
        m_pager->setCurrentIndex(m_index);
    if (m_indicator) {
        m_indicator->setText(indexText());
        layoutIndicator();
        m_indicator->raise();
    }
}

QString ImageViewer::indexText() const
{
    return QString::number(m_index + 1) + QLatin1String(" / ") + QString::number(m_images.size());
}

ZoomableImageView *ImageViewer::view(int index) const
{
    return index >= 0 && index < m_views.size() ? m_views.at(index) : nullptr;
}

void ImageViewer::setCurrentIndex(int index)
{
    // A single picture does not page.
    if (m_views.size() < 2)
        return;
    // Clamping comes before the comparison, so a step past either end lands on the current index
    // and emits nothing: with three pictures, 3 becomes 2.
    index = qBound(0, index, int(m_views.size()) - 1);
    if (index == m_index)
        return;
    m_index = index;
    m_pager->setCurrentIndex(index);
    if (m_indicator)
        m_indicator->setText(indexText());
    emit indexChanged(index);
}

void ImageViewer::close()
{
    // With no navigator found, closing does nothing.
    if (Navigator *nav = Navigator::maybeOf(this))
        nav->removeRoute(this);
}

void ImageViewer::layoutIndicator()
{
    if (!m_indicator)
        return;
    const int h = m_indicator->sizeHint().height();
    // The label is not in the layout, so its width has to be set again on each resize.
    m_indicator->setGeometry(0, kIndicatorTop, width(), h);
}

void ImageViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutIndicator();
}

void ImageViewer::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Key presses go to the focused widget, so the arrows and Escape need the focus here.
    setFocus();
}

void ImageViewer::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        setCurrentIndex(m_index - 1);
        return;
    case Qt::Key_Right:
        setCurrentIndex(m_index + 1);
        return;
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Plus:
    // On many keyboards plus is Shift with the equals key, so the unshifted key zooms in too.
    case Qt::Key_Equal:
        if (auto *v = view(m_index))
            v->setScale(v->scale() * 1.25);
        return;
    case Qt::Key_Minus:
        if (auto *v = view(m_index))
            v->setScale(v->scale() / 1.25);
        return;
    default:
        // The base class ignores the event, which lets a parent widget handle the key.
        QWidget::keyPressEvent(event);
    }
}
