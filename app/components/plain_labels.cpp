/*
 * Puts one event filter on the application object as it starts. The filter looks at each Polish
 * event on its way to a widget and switches labels still on Qt::AutoText to plain text.
 */
#include "app/components/plain_labels.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>

namespace plain_labels {

namespace {

class PlainLabelFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *label = qobject_cast<QLabel *>(watched); label && label->textFormat() == Qt::AutoText)
                label->setTextFormat(Qt::PlainText);
        }
        // False lets the event travel on, so the label still gets its own polishing.
        return false;
    }
};

QPointer<PlainLabelFilter> &filter()
{
    // The application owns the filter as its child; the QPointer turns null once that is deleted.
    static QPointer<PlainLabelFilter> f;
    return f;
}

void installPlainLabels()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || filter())
        return;
    filter() = new PlainLabelFilter(app);
    app->installEventFilter(filter());
}

} // namespace

bool installed()
{
    return !filter().isNull();
}

// With every application the app's library is part of, as it is made.
Q_COREAPP_STARTUP_FUNCTION(installPlainLabels)

} // namespace plain_labels
