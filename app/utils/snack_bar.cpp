/*
 * Shows a short text in a label laid over the bottom of the overlay host. One label is created on
 * first use, then reused: each call sets its text, places and raises it, and starts a timer that
 * hides it. The label follows its host's size through an event filter, and the queries read the
 * same shared pointer.
 */
#include "app/utils/snack_bar.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>

#include "app/utils/im_toast.h"
#include "app/utils/ui_clock.h"
#include "engine/process_state.h"

namespace {

constexpr int kBarHeight = 48;

// Keeps the bar along the host's bottom edge while the host is resized.
class SnackBarLabel : public QLabel {
public:
    explicit SnackBarLabel(QWidget *host) : QLabel(host)
    {
        setObjectName(QStringLiteral("appSnackBar"));
        setTextFormat(Qt::PlainText);
        setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
        setStyleSheet(QStringLiteral("background:#323232;color:white;padding:0 16px;font-size:14px;"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        host->installEventFilter(this);
        place();
    }

    void place()
    {
        // A host 600 high puts the bar's top at 552.
        if (QWidget *host = parentWidget())
            setGeometry(0, host->height() - kBarHeight, host->width(), kBarHeight);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            place();
        return QLabel::eventFilter(watched, event);
    }
};

// Becomes null when the host destroys its child bar, so the next show() builds a new one.
QPointer<SnackBarLabel> g_currentBar;

PROCESS_STATE_RESET("SnackBar", [] { delete g_currentBar.data(); });

} // namespace

void SnackBar::show(const QString &text, std::chrono::milliseconds duration)
{
    QWidget *host = IMToast::overlayHost();
    if (!host)
        return;
    // Deleting also nulls the pointer, which makes the next check create a bar in the new host.
    if (g_currentBar && g_currentBar->parentWidget() != host)
        delete g_currentBar.data();
    if (!g_currentBar)
        g_currentBar = new SnackBarLabel(host);
    SnackBarLabel *bar = g_currentBar;
    bar->setText(text);
    bar->place();
    bar->raise();
    bar->QWidget::show();
    // Each text stays its full time: the timer of a replaced text must not hide its successor.
    const int generation = bar->property("generation").toInt() + 1;
    // Text A stores 1, then B stores 2; A's timer still holds 1, finds 2 and leaves B showing.
    bar->setProperty("generation", generation);
    QPointer<SnackBarLabel> guard(bar);
    ui_clock::singleShot(duration, bar, [guard, generation] {
        if (guard && guard->property("generation").toInt() == generation)
            guard->hide();
    });
}

QWidget *SnackBar::current()
{
    // isHidden() ignores whether the host itself is on screen, unlike isVisible().
    return g_currentBar && !g_currentBar->isHidden() ? g_currentBar.data() : nullptr;
}

QString SnackBar::currentText()
{
    return current() ? g_currentBar->text() : QString();
}
