/*
 * Puts the diagnostics report on the clipboard and shows the outcome on a label laid over the
 * bottom of the button's window. A click starts copyReport as a detached coroutine, which suspends
 * until the report is ready and goes on only if the button still exists and is visible. The label
 * is found by object name among the window's children, so showSnackBar and snackBarText share it
 * without a member.
 */
#include "app/desktop/desktop_diagnostics_button.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>

#include "app/desktop/desktop_diagnostics.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {

const char kSnackBarName[] = "desktopDiagnosticsSnackBar";

// A receipt: a sheet with a zigzag bottom edge and three text lines.
QIcon receiptIcon(const QColor &color)
{
    const int size = 18;
    // The pixmap has 36 by 36 device pixels at ratio 2, so the painter works in 18 by 18 logical
    // units.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, 1.5);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath sheet;
    sheet.moveTo(4, 2);
    sheet.lineTo(14, 2);
    sheet.lineTo(14, 16);
    // From (14, 16) the edge steps left by 2 while y alternates: (12, 14.5), (10, 16), and so on
    // to (4, 14.5).
    for (int i = 0; i < 5; ++i)
        sheet.lineTo(14 - 2 * (i + 1), i % 2 == 0 ? 14.5 : 16);
    sheet.lineTo(4, 2);
    painter.drawPath(sheet);
    painter.drawLine(QPointF(6.5, 6), QPointF(11.5, 6));
    painter.drawLine(QPointF(6.5, 9), QPointF(11.5, 9));
    painter.drawLine(QPointF(6.5, 12), QPointF(9.5, 12));
    return QIcon(pixmap);
}

} // namespace

DesktopDiagnosticsButton::DesktopDiagnosticsButton(QWidget *parent) : QPushButton(parent)
{
    setText(S::current()->diagnostics_copy());
    setIcon(receiptIcon(palette().color(QPalette::ButtonText)));
    setIconSize(QSize(18, 18));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QPushButton::clicked, this,
            [this] { startDetached(copyReport(), "DesktopDiagnosticsButton::copyReport"); });
}

QCoro::Task<void> DesktopDiagnosticsButton::copyReport()
{
    // The button can be destroyed during the await, so after it members are reached through this
    // guard.
    QPointer<DesktopDiagnosticsButton> self(this);
    const QString report = co_await DesktopDiagnostics::instance().report();
    // Leaving here skips copyFinished as well as the clipboard, so that signal does not mark the
    // end of every press.
    if (!self || !self->isVisible())
        co_return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    bool copied = false;
    if (clipboard) {
        clipboard->setText(report, QClipboard::Clipboard);
        // QClipboard reports no failure; a platform that refused the text reads back something else.
        copied = clipboard->text(QClipboard::Clipboard) == report;
    }
    if (self->isVisible())
        self->showSnackBar(copied ? S::current()->diagnostics_copied() : S::current()->diagnostics_clipboard_failed());
    emit self->copyFinished();
}

QString DesktopDiagnosticsButton::snackBarText() const
{
    QWidget *host = window();
    auto *bar = host ? host->findChild<QLabel *>(QString::fromLatin1(kSnackBarName)) : nullptr;
    return bar && bar->isVisible() ? bar->text() : QString();
}

void DesktopDiagnosticsButton::showSnackBar(const QString &text)
{
    QWidget *host = window();
    auto *bar = host->findChild<QLabel *>(QString::fromLatin1(kSnackBarName));
    if (!bar) {
        // The window owns the label, which is hidden rather than deleted and reused by later
        // calls.
        bar = new QLabel(host);
        bar->setObjectName(QString::fromLatin1(kSnackBarName));
        bar->setTextFormat(Qt::PlainText);
        bar->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        bar->setStyleSheet(QStringLiteral("background:#323232;color:white;padding:14px 16px;"));
        bar->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    bar->setText(text);
    bar->setGeometry(0, host->height() - 48, host->width(), 48);
    bar->raise();
    bar->show();
    // Each snack bar stays its full time; an earlier timer must not cut a newer bar short.
    const int generation = bar->property("generation").toInt() + 1;
    bar->setProperty("generation", generation);
    QPointer<QLabel> guard(bar);
    // With 4 s, a bar shown at 0 s and again at 3 s has generation 2 when the first timer fires,
    // so only the second timer hides it, at 7 s.
    QTimer::singleShot(snackBarDuration, bar, [guard, generation] {
        if (guard && guard->property("generation").toInt() == generation)
            guard->hide();
    });
}
