/*
 * Builds the page where a user picks or removes the chat background: a preview with two buttons in
 * a scrolling column. The buttons start coroutines that call ChatBackgroundStore, which publishes
 * the result through its path notifier; that signal runs refresh(), so the page never hands the
 * preview a picture itself. While m_busy is set, both actions return at once. A file dialog or a
 * copy can outlive the page, so each coroutine checks a guarded pointer after waiting and before
 * it touches members again.
 */
#include "app/views/chat/background/set_chat_background_view.h"

#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <exception>
#include <memory>

#include "app/components/f_nav_bar.h"
#include "app/theme/theme_manager.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/snack_bar.h"
#include "app/views/chat/background/chat_background_path_notifier.h"
#include "app/views/chat/background/chat_background_store.h"
#include "app/views/chat/background/chat_background_surface.h"
#include "engine/plugin_registrar.h"
#include "engine/services/file_selection_service.h"
#include "l10n/s.h"

namespace {

const QColor kBlue(0x00, 0x63, 0xFF);
constexpr int kButtonHeight = 48;
constexpr int kPadding = 16;
constexpr int kRingSize = 18;
constexpr int kPlaceholderIconSize = 56;
// Icons are drawn at twice their logical size, so they stay sharp on dense screens.
constexpr qreal kIconDpr = 2.0;

std::optional<QString> currentPicture()
{
    const std::optional<QString> &path = ChatBackgroundStore::pathNotifier().value();
    // The file can vanish after its path was published, so the path alone does not count as a
    // picture.
    if (path && QFileInfo(*path).isFile())
        return path;
    return std::nullopt;
}

QPixmap iconCanvas(int size)
{
    // A size of 20 gives 40 by 40 pixels; with the ratio set below, painters still work in
    // coordinates from 0 to 20.
    QPixmap pixmap(QSize(size, size) * kIconDpr);
    pixmap.setDevicePixelRatio(kIconDpr);
    // A new pixmap holds undefined pixels until it is filled.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// A picture frame with a hill and a sun: the landscape mark of pictures and wallpapers.
void drawLandscape(QPainter &p, const QRectF &frame, const QColor &color)
{
    // Pen and corners are fractions of the frame, so the mark keeps its look at both sizes: a
    // frame 13 wide gets a pen of about 1.2, the preview's 44.8 one of about 4.1.
    p.setPen(QPen(color, frame.width() / 11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, frame.width() / 9, frame.width() / 9);
    const qreal w = frame.width();
    const qreal h = frame.height();
    QPainterPath hill;
    hill.moveTo(frame.left() + w * 0.14, frame.bottom() - h * 0.18);
    hill.lineTo(frame.left() + w * 0.40, frame.top() + h * 0.48);
    hill.lineTo(frame.left() + w * 0.58, frame.top() + h * 0.66);
    hill.lineTo(frame.left() + w * 0.70, frame.top() + h * 0.55);
    hill.lineTo(frame.right() - w * 0.14, frame.bottom() - h * 0.18);
    hill.closeSubpath();
    p.setBrush(color);
    p.drawPath(hill);
    // Without an outline the sun keeps its exact radius of 9% of the frame's width.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(frame.left() + w * 0.70, frame.top() + h * 0.30), w * 0.09, w * 0.09);
}

QIcon photoLibraryIcon(const QColor &color)
{
    QPixmap pixmap = iconCanvas(20);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The stack behind the front picture.
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(2, 6), QPointF(2, 18), QPointF(14, 18)});
    drawLandscape(p, QRectF(5.5, 1.5, 13, 13), color);
    return QIcon(pixmap);
}

QIcon restoreIcon(const QColor &color)
{
    QPixmap pixmap = iconCanvas(20);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Most of a circle running anticlockwise back to its start, with the arrow head at its open end.
    const QRectF circle(3, 3, 14, 14);
    // Angles are in sixteenths of a degree, anticlockwise from three o'clock. The arc starts at
    // 150 degrees and sweeps 280, ending at 430, which is 70, so a gap of 80 degrees stays open at
    // the top.
    p.drawArc(circle, 150 * 16, 280 * 16);
    p.drawPolyline(QPolygonF{QPointF(2.2, 4.5), QPointF(3.8, 8.6), QPointF(7.8, 7.2)});
    p.drawLine(QPointF(10, 6.5), QPointF(10, 10.2));
    p.drawLine(QPointF(10, 10.2), QPointF(12.6, 11.8));
    return QIcon(pixmap);
}

QPushButton *actionButton(const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(kButtonHeight);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

QLabel *buttonLabel(const QString &text, const QColor &color, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps a translation that contains angle brackets from being read as markup.
    label->setTextFormat(Qt::PlainText);
    // The label lies on top of a button, and clicks on it must reach that button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setStyleSheet(QStringLiteral("background:transparent;color:%1;font-size:15px;").arg(color.name()));
    return label;
}

} // namespace

// The picture (cover) with rounded corners, or a card-coloured box with a grey landscape mark.
class BackgroundPreview : public QWidget {
public:
    explicit BackgroundPreview(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("backgroundPreview"));
    }

    // A file that exists but cannot be decoded counts as no picture, since picture() then answers
    // a null image.
    bool showsPicture() const { return currentPicture().has_value() && !picture().isNull(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // Set before the branch, so the picture and the placeholder get the same rounded corners.
        p.setClipPath(clip);
        const QImage image = picture();
        if (!image.isNull()) {
            p.drawImage(QRectF(rect()), image, ChatBackgroundSurface::coverSource(image.size(), size()));
            return;
        }
        p.fillRect(rect(), ThemeManager::currentCardColor());
        const qreal s = kPlaceholderIconSize;
        // The 56-unit box is centred and the frame inset by a tenth of it on each side, leaving
        // 44.8. In a preview of 300 by 400 the frame starts at x = 122 + 5.6 = 127.6 and y = 172 +
        // 5.6 = 177.6.
        const QRectF mark((width() - s) / 2 + s * 0.1, (height() - s) / 2 + s * 0.1, s * 0.8, s * 0.8);
        drawLandscape(p, mark, QColor(0x9E, 0x9E, 0x9E));
    }

private:
    // Decoded again only when another file (or a changed one) is to be shown.
    QImage picture() const
    {
        const std::optional<QString> path = currentPicture();
        if (!path)
            return {};
        const QFileInfo info(*path);
        const QString stamp = *path + QString::number(info.lastModified().toMSecsSinceEpoch()) +
                              QLatin1Char('/') + QString::number(info.size());
        // The stamp is stored before reading, so a file that fails to decode leaves a null image
        // and is not read again at every paint.
        if (stamp != m_stamp) {
            m_stamp = stamp;
            QImageReader reader(*path);
            // Applies the orientation stored in the file, so a photo taken sideways appears
            // upright and its size already has width and height the right way round for
            // coverSource().
            reader.setAutoTransform(true);
            m_image = reader.read();
        }
        return m_image;
    }

    // Mutable because the const picture() fills them as a cache; m_image always belongs to the
    // file described by m_stamp.
    mutable QString m_stamp;
    mutable QImage m_image;
};

// An 18 by 18 white ring with a gap, turning while shown.
class BackgroundBusyRing : public QWidget {
public:
    explicit BackgroundBusyRing(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("backgroundBusyRing"));
        setFixedSize(kRingSize, kRingSize);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        m_turn.setStartValue(0.0);
        m_turn.setEndValue(360.0);
        m_turn.setDuration(1000);
        // Loops without end, so hideEvent() has to stop it.
        m_turn.setLoopCount(-1);
        QObject::connect(&m_turn, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }

protected:
    // The animation is tied to visibility: refresh() only shows or hides the ring, and a hidden
    // ring causes no repaints.
    void showEvent(QShowEvent *) override { m_turn.start(); }
    void hideEvent(QHideEvent *) override { m_turn.stop(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        // Positive angles run anticlockwise, so the minus sign turns the ring clockwise: at a
        // value of 90 the arc starts at -1440 sixteenths. Its span of 270 degrees leaves a quarter
        // open.
        const int start = int(-m_turn.currentValue().toDouble() * 16);
        p.drawArc(QRectF(1, 1, kRingSize - 2, kRingSize - 2), start, 270 * 16);
    }

private:
    QVariantAnimation m_turn;
};

SetChatBackgroundView::SetChatBackgroundView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SetChatBackgroundView"));
    setAutoFillBackground(true);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_navBar = new FNavBar(S::current()->chat_background_title(), this);
    column->addWidget(m_navBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the scroll area stretch the body to the viewport's width, which the centred preview and
    // the expanding buttons rely on.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *body = new QWidget(m_scroll);
    body->setObjectName(QStringLiteral("backgroundBody"));
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    list->setSpacing(0);

    m_preview = new BackgroundPreview(body);
    list->addWidget(m_preview, 0, Qt::AlignHCenter);
    list->addSpacing(24);

    m_pick = actionButton(QStringLiteral("pickBackground"), body);
    m_pick->setStyleSheet(QStringLiteral("QPushButton{background:#0063FF;border:none;border-radius:8px;}"
                                         "QPushButton:pressed{background:#0052D6;}"
                                         "QPushButton:disabled{background:rgba(0,99,255,140);}"));
    // The button carries its own row of child widgets instead of a text and an icon, so refresh()
    // can swap the icon for the ring while the label stays.
    auto *pickRow = new QHBoxLayout(m_pick);
    pickRow->setContentsMargins(16, 0, 16, 0);
    pickRow->setSpacing(8);
    pickRow->addStretch(1);
    m_pickIcon = new QLabel(m_pick);
    m_pickIcon->setObjectName(QStringLiteral("pickIcon"));
    m_pickIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pickIcon->setStyleSheet(QStringLiteral("background:transparent;"));
    m_pickIcon->setPixmap(photoLibraryIcon(Qt::white).pixmap(QSize(20, 20)));
    pickRow->addWidget(m_pickIcon);
    m_ring = new BackgroundBusyRing(m_pick);
    m_ring->hide();
    pickRow->addWidget(m_ring);
    pickRow->addWidget(buttonLabel(S::current()->my_info_edit_head_album(), Qt::white, m_pick));
    pickRow->addStretch(1);
    list->addWidget(m_pick);
    list->addSpacing(12);

    m_restore = actionButton(QStringLiteral("restoreBackground"), body);
    m_restore->setText(S::current()->chat_background_restore());
    m_restore->setIcon(restoreIcon(kBlue));
    m_restore->setIconSize(QSize(20, 20));
    m_restore->setStyleSheet(
        QStringLiteral("QPushButton{background:transparent;border:1px solid #0063FF;border-radius:8px;"
                       "color:#0063FF;font-size:15px;}"
                       "QPushButton:pressed{background:rgba(0,99,255,20);}"
                       "QPushButton:disabled{border-color:rgba(0,99,255,97);color:rgba(0,99,255,97);}"));
    list->addWidget(m_restore);
    list->addStretch(1);
    m_scroll->setWidget(body);
    column->addWidget(m_scroll, 1);

    connect(m_pick, &QPushButton::clicked, this,
            [this] { startDetached(_selectBackground(), "SetChatBackgroundView: choose a background"); });
    connect(m_restore, &QPushButton::clicked, this,
            [this] { startDetached(_restoreDefault(), "SetChatBackgroundView: restore the default"); });
    // Reaches the page for every published change, including one caused by a different user
    // signing in, not just for its own two actions.
    connect(&ChatBackgroundStore::pathNotifier(), &ChatBackgroundPathNotifier::changed, this,
            &SetChatBackgroundView::refresh);

    m_scroll->viewport()->installEventFilter(this);
    // Gives the preview a first size at once; eventFilter() corrects it when the viewport is
    // resized.
    placePreview();
    refresh();
    ChatBackgroundStore::followSignedInUser();
    // Comes after the connection above, so a path published by this load already updates the page.
    // Loading again also drops a stored path whose file has gone.
    startDetached(ChatBackgroundStore::load(), "SetChatBackgroundView: load the background");
}

QWidget *SetChatBackgroundView::busyRing() const
{
    return m_ring;
}

QWidget *SetChatBackgroundView::preview() const
{
    return m_preview;
}

bool SetChatBackgroundView::previewShowsPicture() const
{
    return m_preview->showsPicture();
}

// Whoever sets the flag must clear it on every path on which the page still exists, or both
// buttons stay disabled.
void SetChatBackgroundView::setBusy(bool busy)
{
    m_busy = busy;
    refresh();
}

void SetChatBackgroundView::refresh()
{
    m_pick->setEnabled(!m_busy);
    m_pickIcon->setVisible(!m_busy);
    m_ring->setVisible(m_busy);
    // With no picture, or with its file gone, there is nothing to restore and the button stays
    // disabled even when the page is idle.
    m_restore->setEnabled(!m_busy && currentPicture().has_value());
    m_preview->update();
}

void SetChatBackgroundView::placePreview()
{
    // A viewport 360 wide leaves 360 - 32 = 328. If kPreviewMaxWidth is no smaller, the preview
    // becomes 328 by 437, as the integer division drops the third. The lower bound of 1 keeps the
    // size positive while the viewport is narrower than its padding.
    const int available = m_scroll->viewport()->width() - 2 * kPadding;
    const int w = std::max(1, std::min(kPreviewMaxWidth, available));
    m_preview->setFixedSize(w, w * 4 / 3);
}

bool SetChatBackgroundView::eventFilter(QObject *watched, QEvent *event)
{
    // The preview follows the width the list really has, which the scroll area settles after the page.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        placePreview();
    // The resize is only observed: the base class answers false, so the viewport still handles the
    // event itself.
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<void> SetChatBackgroundView::_selectBackground()
{
    if (m_busy)
        co_return;
    // Becomes null when the page is destroyed, which can happen during either wait below.
    QPointer<SetChatBackgroundView> self(this);
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    // Both a missing registrar and a registrar without this service end as a null picker, reported
    // below as one failure.
    std::shared_ptr<FileSelectionService> picker =
        registrar ? registrar->service<FileSelectionService>() : nullptr;
    QStringList picked;
    std::exception_ptr failure;
    if (!picker) {
        m_lastFailure = QStringLiteral("no file dialog");
        SnackBar::show(S::current()->chat_background_set_failed(), kSnackBarDuration);
        co_return;
    }
    try {
        FileSelectionService::OpenRequest request;
        request.title = S::current()->file_pick_image();
        request.nameFilters = {S::current()->general_image_desc() + QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.bmp *.gif)")};
        request.allowMultiple = false;
        auto choosing = picker->openFiles(request); // docs/coroutines.md
        picked = co_await std::move(choosing);
    } catch (...) {
        // Kept for later rather than reported here, because the page's existence has to be checked
        // before m_lastFailure is written.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        m_lastFailure = QStringLiteral("the file dialog failed");
        SnackBar::show(S::current()->chat_background_set_failed(), kSnackBarDuration);
        co_return;
    }
    // Picking nothing is not a failure: no message appears and m_lastFailure keeps its earlier
    // text.
    if (picked.isEmpty())
        co_return;

    setBusy(true);
    QString reason;
    try {
        const QString file = picked.first();
        // Checked before the store is called, so an unusable file gets its own reason. The
        // exception is caught just below and takes the same way as the store's own errors.
        if (file.isEmpty() || !QFileInfo(file).isFile() || !QFileInfo(file).isReadable())
            throw ChatBackgroundError(S::current()->chat_background_unreadable().toStdString());
        auto saving = ChatBackgroundStore::saveFromFile(file); // docs/coroutines.md
        co_await std::move(saving);
    } catch (const std::exception &e) {
        reason = QString::fromUtf8(e.what());
        if (reason.isEmpty())
            reason = QStringLiteral("unknown");
    }
    if (!self)
        co_return;
    // Assigned on success too, which clears the text of an earlier failure. The user sees only the
    // general message; the exact reason stays in this member.
    m_lastFailure = reason;
    if (!reason.isEmpty())
        SnackBar::show(S::current()->chat_background_set_failed(), kSnackBarDuration);
    setBusy(false);
}

QCoro::Task<void> SetChatBackgroundView::_restoreDefault()
{
    if (m_busy)
        co_return;
    QPointer<SetChatBackgroundView> self(this);
    setBusy(true);
    std::exception_ptr failure;
    try {
        auto clearing = ChatBackgroundStore::clear(); // docs/coroutines.md
        co_await std::move(clearing);
    } catch (...) {
        // Held back so that the buttons are released on success and failure alike before the error
        // travels on.
        failure = std::current_exception();
    }
    if (self)
        setBusy(false);
    // Passed on even when the page is gone. This action shows no message itself; the error leaves
    // through the task that the click handler gave to startDetached().
    if (failure)
        std::rethrow_exception(failure);
}
