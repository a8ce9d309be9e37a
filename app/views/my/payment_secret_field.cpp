#include "app/views/my/payment_secret_field.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QObject>

namespace payment_secret_field {

namespace {

// Swallows the copy and cut keys before the field acts on them.
class NoCopyFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)) {
                event->accept();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void harden(QLineEdit *field)
{
    field->setEchoMode(QLineEdit::Password);
    field->setDragEnabled(false);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setInputMethodHints(field->inputMethodHints() | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                               Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    field->installEventFilter(new NoCopyFilter(field));
}

void wipe(QLineEdit *field)
{
    if (!field)
        return;
    // setText, unlike clear(), also drops the undo history that could bring the text back.
    field->setText(QString());
}

} // namespace payment_secret_field
