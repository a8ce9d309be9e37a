/*
 * Keeps a form's values in one map and derives the button's colour from them. Changes pass through
 * set(), which stores, recolours and then signals, so listeners find both up to date.
 */
#include "app/views/auth/widgets/auth_form.h"

#include <QLineEdit>

#include "app/utils/text_toast.h"
#include "app/utils/utils.h"
#include "app/views/auth/widgets/pill_button.h"
#include "l10n/s.h"

AuthForm::AuthForm(QVariantMap initial, QStringList required, QObject *parent)
    : QObject(parent), m_values(std::move(initial)), m_required(std::move(required))
{
}

void AuthForm::set(const QString &key, const QVariant &value)
{
    m_values[key] = value;
    recolour();
    emit changed();
}

bool AuthForm::checkPhone(QWidget *page) const
{
    const S &s = *S::current();
    const QString tel = text(kTel);
    if (tel.isEmpty()) {
        TextToast::show(page, s.login_error_tip_1());
        return false;
    }
    if (!Utils::checkTel(tel)) {
        TextToast::show(page, s.login_error_tip_2());
        return false;
    }
    return true;
}

bool AuthForm::filled() const
{
    // One empty or missing key is enough for false; with no required keys the form counts as
    // filled.
    for (const QString &key : m_required) {
        if (text(key).isEmpty())
            return false;
    }
    return true;
}

QColor AuthForm::buttonColor() const
{
    return PillButton::primary(filled());
}

void AuthForm::bindButton(PillButton *button)
{
    m_button = button;
    // Colours the button for the values already held, without waiting for a first change.
    recolour();
}

void AuthForm::bindField(const QString &key, QLineEdit *field)
{
    // Runs one way, from field to map: set() does not write to the field, and text already there
    // is not picked up. The form is the connection's context, so the connection ends with it.
    connect(field, &QLineEdit::textChanged, this, [this, key](const QString &text) { set(key, text); });
}

void AuthForm::recolour()
{
    if (m_button)
        m_button->setColor(buttonColor());
}
