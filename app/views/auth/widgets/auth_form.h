#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class PillButton;
class QLineEdit;

// The small input map of a login-area form ("tel", "code", "pwd", "isVisiblePwd", "agree"), kept in step with
// the fields on every change, and the colour rule of the form's main button: the primary blue at full
// strength while every key the step requires is filled, at 70 % otherwise. The form never disables the
// button; pages that must (a running submission) do so themselves.
class AuthForm : public QObject {
    Q_OBJECT
public:
    static inline const QString kTel = QStringLiteral("tel");
    static inline const QString kCode = QStringLiteral("code");
    static inline const QString kPwd = QStringLiteral("pwd");
    static inline const QString kIsVisiblePwd = QStringLiteral("isVisiblePwd");
    static inline const QString kAgree = QStringLiteral("agree");

    // `initial` holds every key with its starting value; `required` the keys that must be non-empty texts
    // for the button to be shown at full strength.
    AuthForm(QVariantMap initial, QStringList required, QObject *parent = nullptr);

    const QVariantMap &values() const { return m_values; }
    QString text(const QString &key) const { return m_values.value(key).toString(); }
    bool flag(const QString &key) const { return m_values.value(key).toBool(); }

    // Stores `value` under `key` and recolours the button.
    void set(const QString &key, const QVariant &value);

    bool filled() const;
    // Whether the phone number under kTel is there and well-formed; if not, says which of the two on `page`
    // with a toast.
    bool checkPhone(QWidget *page) const;
    QColor buttonColor() const;

    // The button whose colour follows the rule (one per form).
    void bindButton(PillButton *button);
    // Every change of `field` is stored under `key`.
    void bindField(const QString &key, QLineEdit *field);

signals:
    void changed();

private:
    void recolour();

    QVariantMap m_values;
    QStringList m_required;
    QPointer<PillButton> m_button;
};
