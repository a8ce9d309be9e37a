/*
 * Checks a link and builds a panel that either offers to open it or only says it is unusable. A
 * click runs `_open`, which awaits `launchExternal` and reports a false result in a snack bar.
 * That bar is one label per window, looked up by object name, so repeated calls reuse it and the
 * text can be read back without keeping a pointer.
 */
#include "app/desktop/external_browser_fallback.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/ui_clock.h"
#include "engine/plugin_registrar.h"
#include "engine/services/url_launcher_service.h"
#include "l10n/s.h"

namespace {

// Shared by `showSnackBar` and `snackBarText`; both find the bar by this name alone.
const char kSnackBarName[] = "appSnackBar";

QLabel *plainLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Keeps markup in a message or host from being rendered; it appears literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    label->setFont(f);
    return label;
}

// The open-in-new mark: a square open at its upper right with an arrow leaving through the gap.
QIcon openInNewIcon()
{
    const qreal dpr = 2.0;
    QPixmap pixmap(QSize(16, 16) * dpr);
    // Set before the painter is created, so the 32x32 pixel image is drawn in 16x16 logical
    // coordinates.
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF{QPointF(7, 2.5), QPointF(2.5, 2.5), QPointF(2.5, 13.5), QPointF(13.5, 13.5),
                             QPointF(13.5, 9)});
    p.drawLine(QPointF(7.5, 8.5), QPointF(13.5, 2.5));
    p.drawPolyline(QPolygonF{QPointF(9.5, 2.5), QPointF(13.5, 2.5), QPointF(13.5, 6.5)});
    return QIcon(pixmap);
}

} // namespace

std::optional<QUrl> ExternalBrowserFallback::usableUrl(const QString &url, bool allowHttp)
{
    // Strict parsing rejects malformed input that the tolerant mode would try to repair.
    const QUrl uri(url.trimmed(), QUrl::StrictMode);
    if (!uri.isValid() || uri.host().isEmpty())
        return std::nullopt;
    // "user@host" and "user:password@host" alike.
    if (!uri.userInfo().isEmpty() || uri.authority().contains(QLatin1Char('@')))
        return std::nullopt;
    const QString scheme = uri.scheme();
    if (scheme != QLatin1String("https") && !(allowHttp && scheme == QLatin1String("http")))
        return std::nullopt;
    return uri;
}

ExternalBrowserFallback::ExternalBrowserFallback(const QString &url, const QString &message, bool allowHttp,
                                                 QWidget *parent)
    : QWidget(parent), m_uri(usableUrl(url, allowHttp))
{
    setObjectName(QStringLiteral("ExternalBrowserFallback"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addStretch(1);
    // This branch returns early and leaves `m_host` and `m_button` null, so callers of `hostLabel`
    // and `openButton` must allow for null.
    if (!m_uri) {
        m_message = plainLabel(S::current()->browser_link_invalid(), 15, this);
        m_message->setObjectName(QStringLiteral("fallbackMessage"));
        column->addWidget(m_message);
        column->addStretch(1);
        return;
    }
    m_message = plainLabel(message, 15, this);
    m_message->setObjectName(QStringLiteral("fallbackMessage"));
    column->addWidget(m_message);
    m_host = plainLabel(m_uri->host(), 13, this);
    m_host->setObjectName(QStringLiteral("fallbackHost"));
    m_host->setStyleSheet(QStringLiteral("color:#888888;"));
    column->addWidget(m_host);
    m_button = new QPushButton(S::current()->browser_open_in(), this);
    m_button->setObjectName(QStringLiteral("fallbackOpen"));
    m_button->setCursor(Qt::PointingHandCursor);
    m_button->setIcon(openInNewIcon());
    m_button->setIconSize(QSize(16, 16));
    m_button->setStyleSheet(
        QStringLiteral("QPushButton{background:#0063FF;color:white;border:none;border-radius:18px;"
                       "padding:8px 22px;font-size:15px;}"
                       "QPushButton:pressed{background:#0052D6;}"));
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    column->addStretch(1);
    // Reached only with a link present, which makes the dereference valid. The coroutine takes its
    // own copy of the URL, so it does not depend on this widget's member while suspended.
    connect(m_button, &QPushButton::clicked, this,
            [this]() { startDetached(_open(*m_uri), "ExternalBrowserFallback: open"); });
}

QCoro::Task<bool> ExternalBrowserFallback::launchExternal(QUrl uri)
{
    PluginRegistrar *registrar = app_state::pluginRegistrar();
    // The shared pointer lives in the coroutine frame and keeps the launcher alive until the
    // launch finishes.
    std::shared_ptr<UrlLauncherService> launcher =
        registrar ? registrar->service<UrlLauncherService>() : nullptr;
    if (!launcher)
        co_return false;
    try {
        auto launching = launcher->launch(uri); // docs/coroutines.md
        const bool opened = co_await std::move(launching);
        co_return opened;
    } catch (const std::runtime_error &) {
        co_return false;
    }
}

QCoro::Task<void> ExternalBrowserFallback::_open(QUrl uri)
{
    // The panel can be destroyed while the launch is pending; the pointer then reads null and the
    // failure message is skipped.
    QPointer<ExternalBrowserFallback> self(this);
    auto launching = launchExternal(uri); // docs/coroutines.md
    const bool opened = co_await std::move(launching);
    if (!opened && self)
        showSnackBar(self, S::current()->browser_default_failed());
}

void ExternalBrowserFallback::showSnackBar(QWidget *context, const QString &text,
                                           std::chrono::milliseconds duration)
{
    QWidget *host = context ? context->window() : nullptr;
    if (!host)
        return;
    auto *bar = host->findChild<QLabel *>(QString::fromLatin1(kSnackBarName), Qt::FindDirectChildrenOnly);
    if (!bar) {
        bar = new QLabel(host);
        bar->setObjectName(QString::fromLatin1(kSnackBarName));
        bar->setTextFormat(Qt::PlainText);
        bar->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        bar->setStyleSheet(
            QStringLiteral("background:#323232;color:white;padding:14px 16px;font-size:14px;"));
        // Clicks go through the bar to the widgets it covers.
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bar->setText(text);
    // Recomputed on each call from the window's present size: in an 800x600 window the bar sits at
    // y 552, 800 wide.
    bar->setGeometry(0, host->height() - 48, host->width(), 48);
    bar->raise();
    bar->show();
    // Each bar stays its full time; the timer of an earlier one must not cut a newer one short.
    const int generation = bar->property("generation").toInt() + 1;
    // The unset property reads as 0, so the first bar is generation 1. With the 4 s default, a
    // second bar at 3 s becomes generation 2; the first timer at 4 s sees the mismatch and does
    // nothing, and the second hides the bar at 7 s.
    bar->setProperty("generation", generation);
    QPointer<QLabel> guard(bar);
    ui_clock::singleShot(duration, bar, [guard, generation] {
        if (guard && guard->property("generation").toInt() == generation)
            guard->hide();
    });
}

QString ExternalBrowserFallback::snackBarText(QWidget *context)
{
    QWidget *host = context ? context->window() : nullptr;
    auto *bar =
        host ? host->findChild<QLabel *>(QString::fromLatin1(kSnackBarName), Qt::FindDirectChildrenOnly)
             : nullptr;
    // An expired bar is hidden, not deleted, and still holds its old text, hence the check.
    // `isHidden` looks at the bar's own state, so a bar put up in a window not yet on screen still
    // counts.
    return bar && !bar->isHidden() ? bar->text() : QString();
}
