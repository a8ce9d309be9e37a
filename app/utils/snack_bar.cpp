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

QPointer<SnackBarLabel> g_current;

const bool kReset = process_state::registerReset("SnackBar", [] { delete g_current.data(); });

} // namespace

void SnackBar::show(const QString &text, std::chrono::milliseconds duration)
{
    QWidget *host = IMToast::overlayHost();
    if (!host)
        return;
    if (g_current && g_current->parentWidget() != host)
        delete g_current.data();
    if (!g_current)
        g_current = new SnackBarLabel(host);
    SnackBarLabel *bar = g_current;
    bar->setText(text);
    bar->place();
    bar->raise();
    bar->QWidget::show();
    // Each text stays its full time: the timer of a replaced text must not hide its successor.
    const int generation = bar->property("generation").toInt() + 1;
    bar->setProperty("generation", generation);
    QPointer<SnackBarLabel> guard(bar);
    ui_clock::singleShot(duration, bar, [guard, generation] {
        if (guard && guard->property("generation").toInt() == generation)
            guard->hide();
    });
}

QWidget *SnackBar::current()
{
    return g_current && !g_current->isHidden() ? g_current.data() : nullptr;
}

QString SnackBar::currentText()
{
    return current() ? g_current->text() : QString();
}
