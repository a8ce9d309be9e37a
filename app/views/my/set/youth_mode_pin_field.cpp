#include "app/views/my/set/youth_mode_pin_field.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

YouthModePinField::YouthModePinField(const QString &hint, QWidget *parent) : QLineEdit(parent)
{
    setObjectName(QStringLiteral("youthModePinField"));
    setPlaceholderText(hint);
    setAccessibleName(hint);
    setEchoMode(QLineEdit::Password);
    setMaxLength(kMaxDigits);
    // [0-9], not \d: \d would also let other scripts' digits through, which the PIN check then refuses.
    setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), this));
    setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhHiddenText | Qt::ImhSensitiveData |
                        Qt::ImhNoPredictiveText);
    setContextMenuPolicy(Qt::NoContextMenu);
    setMinimumHeight(44);
    // U+2022 as the mask on every platform style.
    setStyleSheet(QStringLiteral("QLineEdit{lineedit-password-character:8226;border:1px solid #C9CED6;"
                                 "border-radius:6px;padding:0 12px;font-size:16px;}"
                                 "QLineEdit:focus{border:1px solid #0063FF;}"));
}
