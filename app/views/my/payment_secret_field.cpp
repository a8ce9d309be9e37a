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

namespace {

constexpr Qt::InputMethodHints kPaymentSecretHints =
    Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;

} // namespace

void setShown(QLineEdit *field, bool shown)
{
    field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    field->setInputMethodHints(field->inputMethodHints() | kPaymentSecretHints);
}

void harden(QLineEdit *field)
{
    field->setEchoMode(QLineEdit::Password);
    field->setDragEnabled(false);
    field->setContextMenuPolicy(Qt::NoContextMenu);
    field->setInputMethodHints(field->inputMethodHints() | kPaymentSecretHints);
    field->installEventFilter(new NoCopyFilter(field));
    // The field hands a mouse selection to the primary selection as the button goes up (and a double
    // click's word at once); a shown secret keeps no selection for it to hand over. A hidden one is never
    // handed over.
    QObject::connect(field, &QLineEdit::selectionChanged, field, [field] {
        if (field->echoMode() != QLineEdit::Password && field->hasSelectedText())
            field->deselect();
    });
}

void wipe(QLineEdit *field)
{
    if (!field)
        return;
    // setText, unlike clear(), also drops the undo history that could bring the text back.
    field->setText(QString());
}

} // namespace payment_secret_field
