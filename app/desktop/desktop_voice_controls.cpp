#include "app/desktop/desktop_voice_controls.h"

#include <QAbstractButton>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

#include <utility>

#include "app/desktop/desktop_voice_capture.h"
#include "app/desktop/desktop_voice_exception.h"
#include "app/my_app.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "l10n/s.h"

namespace {

QString kRecorderStartFailed()
{
    return S::current()->voice_record_start_failed();
}

QString kRecorderTooShort()
{
    return S::current()->voice_record_too_short();
}

QString kRecorderNoSound()
{
    return S::current()->voice_record_no_sound();
}

QString kRecorderSaveFailed()
{
    return S::current()->voice_record_save_failed();
}

QString kRecorderFileGone()
{
    return S::current()->voice_record_file_gone();
}

QString kRecorderSendFailed()
{
    return S::current()->voice_record_send_failed();
}

const QColor kRecorderEnabledText(0x00, 0x63, 0xFF);
const QColor kRecorderDisabledText(0x9E, 0x9E, 0x9E);
constexpr int kRecorderIconSize = 18;
constexpr int kRecorderIconGap = 5;

enum class RecorderIcon { microphone, stopCircle, send, close };

// The row's icons, drawn as outlines in the text's colour.
void paintRecorderIcon(QPainter &painter, RecorderIcon icon, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const double s = box.width();
    const QPointF o = box.topLeft();
    const auto at = [&](double x, double y) { return o + QPointF(x * s, y * s); };
    switch (icon) {
    case RecorderIcon::microphone:
        painter.drawRoundedRect(QRectF(at(0.36, 0.1), at(0.64, 0.6)), 0.14 * s, 0.14 * s);
        painter.drawArc(QRectF(at(0.22, 0.3), at(0.78, 0.74)), 180 * 16, 180 * 16);
        painter.drawLine(at(0.5, 0.74), at(0.5, 0.9));
        painter.drawLine(at(0.36, 0.9), at(0.64, 0.9));
        break;
    case RecorderIcon::stopCircle:
        painter.drawEllipse(QRectF(at(0.1, 0.1), at(0.9, 0.9)));
        painter.drawRect(QRectF(at(0.37, 0.37), at(0.63, 0.63)));
        break;
    case RecorderIcon::send: {
        QPainterPath plane;
        plane.moveTo(at(0.1, 0.15));
        plane.lineTo(at(0.92, 0.5));
        plane.lineTo(at(0.1, 0.85));
        plane.lineTo(at(0.22, 0.5));
        plane.closeSubpath();
        painter.setBrush(color);
        painter.drawPath(plane);
        break;
    }
    case RecorderIcon::close:
        painter.drawLine(at(0.22, 0.22), at(0.78, 0.78));
        painter.drawLine(at(0.78, 0.22), at(0.22, 0.78));
        break;
    }
    painter.restore();
}

// The text button of the row: icon, gap, a one-line label cut with an ellipsis; blue, grey when disabled.
class VoiceRowButton : public QAbstractButton {
public:
    explicit VoiceRowButton(QWidget *parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(DesktopVoiceControls::kHeight);
    }

    void setIconKind(RecorderIcon icon)
    {
        if (m_icon != icon) {
            m_icon = icon;
            update();
        }
    }

    QSize sizeHint() const override { return {160, DesktopVoiceControls::kHeight}; }
    QSize minimumSizeHint() const override { return {kRecorderIconSize + 16, DesktopVoiceControls::kHeight}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const QColor color = isEnabled() ? kRecorderEnabledText : kRecorderDisabledText;
        if (isDown() || underMouse()) {
            QColor wash = kRecorderEnabledText;
            wash.setAlpha(isDown() ? 0x24 : 0x12);
            if (isEnabled())
                painter.fillRect(rect(), wash);
        }
        QFont font = this->font();
        font.setPixelSize(14);
        painter.setFont(font);
        const QFontMetrics metrics(font);
        const int room = std::max(0, width() - 16 - kRecorderIconSize - kRecorderIconGap);
        const QString shown = metrics.elidedText(text(), Qt::ElideRight, room);
        const int contentWidth = kRecorderIconSize + kRecorderIconGap + metrics.horizontalAdvance(shown);
        const int left = std::max(8, (width() - contentWidth) / 2);
        const QRectF iconBox(left, (height() - kRecorderIconSize) / 2.0, kRecorderIconSize,
                             kRecorderIconSize);
        paintRecorderIcon(painter, m_icon, iconBox, color);
        painter.setPen(color);
        painter.drawText(QRect(left + kRecorderIconSize + kRecorderIconGap, 0, room, height()),
                         Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }

private:
    RecorderIcon m_icon = RecorderIcon::microphone;
};

QIcon recorderCloseIcon(qreal dpr, QColor color)
{
    QPixmap pixmap(QSize(kRecorderIconSize, kRecorderIconSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintRecorderIcon(painter, RecorderIcon::close, QRectF(0, 0, kRecorderIconSize, kRecorderIconSize),
                      color);
    return QIcon(pixmap);
}

// Disposes without waiting; the task keeps the capture alive until it is done.
void disposeCaptureDetached(std::shared_ptr<DesktopVoiceCapture> capture)
{
    startDetached(
        [](std::shared_ptr<DesktopVoiceCapture> held) -> QCoro::Task<void> {
            auto disposing = held->dispose();
            co_await std::move(disposing);
        }(std::move(capture)),
        "DesktopVoiceControls: dispose capture");
}

} // namespace

DesktopVoiceControls::DesktopVoiceControls(SendCallback onSend, std::function<void()> onRecordingStarted,
                                           CaptureFactory captureFactory, QWidget *parent)
    : QWidget(parent), m_onSend(std::move(onSend)), m_onRecordingStarted(std::move(onRecordingStarted)),
      m_captureFactory(std::move(captureFactory))
{
    setObjectName(QStringLiteral("desktop-voice-controls"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *button = new VoiceRowButton(this);
    button->setObjectName(QStringLiteral("voice-record-button"));
    m_button = button;
    row->addWidget(m_button, 1);
    m_cancel = new QToolButton(this);
    m_cancel->setObjectName(QStringLiteral("voice-cancel-button"));
    m_cancel->setAutoRaise(true);
    m_cancel->setCursor(Qt::PointingHandCursor);
    m_cancel->setFixedSize(kHeight, kHeight);
    m_cancel->setIconSize(QSize(kRecorderIconSize, kRecorderIconSize));
    m_cancel->setToolTip(S::current()->voice_record_cancel());
    m_cancel->setAccessibleName(S::current()->voice_record_cancel());
    row->addWidget(m_cancel, 0);
    connect(m_button, &QAbstractButton::clicked, this, &DesktopVoiceControls::onPressed);
    connect(m_cancel, &QToolButton::clicked, this,
            [this] { startDetached(_discard(), "DesktopVoiceControls: cancel"); });
    if (MyApp *app = MyApp::instance())
        connect(app, &MyApp::lifecycleStateChanged, this, &DesktopVoiceControls::didChangeAppLifecycleState);
    refresh();
}

DesktopVoiceControls::~DesktopVoiceControls()
{
    m_mounted = false;
    cancelTicker();
    std::shared_ptr<DesktopVoiceCapture> capture = std::exchange(m_capture, nullptr);
    // A send in progress finishes first; its own step disposes the capture afterwards.
    if (capture && m_phase != Phase::sending)
        disposeCaptureDetached(std::move(capture));
}

QString DesktopVoiceControls::label() const
{
    switch (m_phase) {
    case Phase::idle:
        return m_error.value_or(S::current()->voice_record_start());
    case Phase::starting:
        return S::current()->voice_record_opening_mic();
    case Phase::recording:
        return S::current()->voice_record_stop(m_elapsed);
    case Phase::stopping:
        return S::current()->voice_record_saving();
    case Phase::ready:
        return m_error.value_or(S::current()->voice_record_send(m_elapsed));
    case Phase::sending:
        return S::current()->voice_record_sending();
    case Phase::cancelling:
        return S::current()->voice_record_closing_mic();
    }
    return QString();
}

bool DesktopVoiceControls::buttonEnabled() const
{
    return m_phase == Phase::idle || m_phase == Phase::recording || m_phase == Phase::ready;
}

bool DesktopVoiceControls::cancelVisible() const
{
    return m_capture && m_phase != Phase::sending;
}

void DesktopVoiceControls::refresh()
{
    const QString text = label();
    m_button->setText(text);
    m_button->setToolTip(text);
    m_button->setAccessibleName(text);
    m_button->setEnabled(buttonEnabled());
    RecorderIcon icon = RecorderIcon::microphone;
    if (m_phase == Phase::recording)
        icon = RecorderIcon::stopCircle;
    else if (m_phase == Phase::ready || m_phase == Phase::sending)
        icon = RecorderIcon::send;
    static_cast<VoiceRowButton *>(m_button)->setIconKind(icon);
    // The close icon follows the theme's text colour, softened.
    QColor closeColor = palette().color(QPalette::WindowText);
    closeColor.setAlphaF(0.6);
    m_cancel->setIcon(recorderCloseIcon(devicePixelRatioF(), closeColor));
    m_cancel->setVisible(cancelVisible());
    m_button->update();
}

void DesktopVoiceControls::onPressed()
{
    switch (m_phase) {
    case Phase::idle:
        startDetached(_start(), "DesktopVoiceControls: start");
        break;
    case Phase::recording:
        startDetached(_stop(), "DesktopVoiceControls: stop");
        break;
    case Phase::ready:
        startDetached(_send(), "DesktopVoiceControls: send");
        break;
    default:
        break;
    }
}

void DesktopVoiceControls::didChangeAppLifecycleState(AppLifecycleState state)
{
    // Focus moving elsewhere (inactive) keeps the recording.
    if (state == AppLifecycleState::hidden || state == AppLifecycleState::paused ||
        state == AppLifecycleState::detached)
        discard();
}

void DesktopVoiceControls::discard()
{
    startDetached(_discard(), "DesktopVoiceControls: discard");
}

void DesktopVoiceControls::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    watchRoute();
}

void DesktopVoiceControls::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void DesktopVoiceControls::watchRoute()
{
    Navigator *navigator = Navigator::maybeOf(parentWidget());
    if (navigator == m_navigator)
        return;
    if (m_navigator)
        disconnect(m_navigator, nullptr, this, nullptr);
    m_navigator = navigator;
    if (navigator)
        connect(navigator, &Navigator::stackChanged, this, [this] {
            if (!routeIsCurrent())
                discard();
        });
}

bool DesktopVoiceControls::routeIsCurrent() const
{
    Navigator *navigator = Navigator::maybeOf(parentWidget());
    if (!navigator)
        return true;
    const QList<QWidget *> entries = navigator->widgets();
    for (QWidget *entry : entries) {
        if (entry == this || entry->isAncestorOf(this))
            return navigator->topWidget() == entry;
    }
    return true;
}

bool DesktopVoiceControls::_owns(const std::shared_ptr<DesktopVoiceCapture> &capture) const
{
    return m_mounted && capture && capture == m_capture;
}

void DesktopVoiceControls::startTicker()
{
    cancelTicker();
    armTick(m_tickerGeneration, 1);
}

void DesktopVoiceControls::armTick(quint64 generation, int count)
{
    ui_clock::singleShot(kTick, this, [this, generation, count] {
        if (generation != m_tickerGeneration || m_phase != Phase::recording)
            return;
        m_elapsed = count;
        refresh();
        if (m_elapsed >= kMaxSeconds) {
            startDetached(_stop(), "DesktopVoiceControls: stop at the limit");
            return;
        }
        armTick(generation, count + 1);
    });
}

void DesktopVoiceControls::cancelTicker()
{
    ++m_tickerGeneration;
}

QCoro::Task<void> DesktopVoiceControls::_start()
{
    if (m_phase != Phase::idle)
        co_return;
    QPointer<DesktopVoiceControls> self(this);
    std::shared_ptr<DesktopVoiceCapture> capture = m_captureFactory ? m_captureFactory() : nullptr;
    if (!capture) {
        m_error = kRecorderStartFailed();
        refresh();
        co_return;
    }
    m_capture = capture;
    m_phase = Phase::starting;
    m_error.reset();
    refresh();

    std::optional<QString> failure;
    try {
        if (m_onRecordingStarted)
            m_onRecordingStarted();
        auto starting = capture->start();
        co_await std::move(starting);
        if (!self || !self->_owns(capture))
            co_return;
        m_phase = Phase::recording;
        m_elapsed = 0;
        startTicker();
        refresh();
    } catch (const DesktopVoiceException &refused) {
        failure = refused.message;
    } catch (...) {
        failure = kRecorderStartFailed();
    }
    if (failure && self && self->_owns(capture)) {
        auto discarding = _discard(failure);
        co_await std::move(discarding);
    }
}

QCoro::Task<void> DesktopVoiceControls::_stop()
{
    if (m_phase != Phase::recording || !m_capture)
        co_return;
    QPointer<DesktopVoiceControls> self(this);
    std::shared_ptr<DesktopVoiceCapture> capture = m_capture;
    cancelTicker();
    m_phase = Phase::stopping;
    refresh();
    if (m_elapsed < 1) {
        auto discarding = _discard(kRecorderTooShort());
        co_await std::move(discarding);
        co_return;
    }
    bool failed = false;
    try {
        auto stopping = capture->stop();
        const std::optional<QString> file = co_await std::move(stopping);
        if (!self || !self->_owns(capture))
            co_return;
        if (file) {
            const QFileInfo info(*file);
            if (info.exists() && info.size() != 0) {
                m_recordedFile = *file;
                m_phase = Phase::ready;
                refresh();
                co_return;
            }
        }
    } catch (...) {
        failed = true;
    }
    if (!self || !self->_owns(capture))
        co_return;
    auto discarding = _discard(failed ? kRecorderSaveFailed() : kRecorderNoSound());
    co_await std::move(discarding);
}

QCoro::Task<void> DesktopVoiceControls::_send()
{
    if (m_phase != Phase::ready || !m_capture || !m_recordedFile)
        co_return;
    QPointer<DesktopVoiceControls> self(this);
    std::shared_ptr<DesktopVoiceCapture> capture = m_capture;
    const QString file = *m_recordedFile;
    const int seconds = m_elapsed;
    m_phase = Phase::sending;
    m_error.reset();
    refresh();

    const QFileInfo info(file);
    if (!info.exists() || info.size() == 0) {
        m_phase = Phase::ready;
        auto discarding = _discard(kRecorderFileGone());
        co_await std::move(discarding);
        co_return;
    }

    bool sent = false;
    // The copy lives in this frame: the row may go while the send runs, and a coroutine callback's
    // captures must outlive it.
    const SendCallback send = m_onSend;
    if (routeIsCurrent() && send) {
        try {
            auto sending = send(file, seconds);
            sent = co_await std::move(sending);
        } catch (...) {
            sent = false;
        }
    }
    if (!self || !self->_owns(capture)) {
        // The screen went away while sending: the capture goes now that the file is no longer needed.
        disposeCaptureDetached(capture);
        co_return;
    }
    m_phase = Phase::ready;
    if (!sent && routeIsCurrent()) {
        m_error = kRecorderSendFailed();
        refresh();
        co_return;
    }
    auto discarding = _discard();
    co_await std::move(discarding);
}

QCoro::Task<void> DesktopVoiceControls::_discard(std::optional<QString> error)
{
    if (!m_capture || m_phase == Phase::sending)
        co_return;
    QPointer<DesktopVoiceControls> self(this);
    cancelTicker();
    std::shared_ptr<DesktopVoiceCapture> capture = std::exchange(m_capture, nullptr);
    m_recordedFile.reset();
    m_elapsed = 0;
    m_phase = Phase::cancelling;
    refresh();
    try {
        auto disposing = capture->dispose();
        co_await std::move(disposing);
    } catch (...) {
    }
    if (!self || !self->m_mounted)
        co_return;
    m_phase = Phase::idle;
    m_error = std::move(error);
    refresh();
}
