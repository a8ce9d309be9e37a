#pragma once

class QLineEdit;

// The payment password and verification-code fields: what is typed stays in the field. Copy, cut, drag and
// the context menu are off (also while the text is shown), the platform is told the text is sensitive (no
// prediction, no history), and wipe() empties it where the page closes.
namespace payment_secret_field {

void harden(QLineEdit *field);
// Empties the field and its undo history.
void wipe(QLineEdit *field);

} // namespace payment_secret_field
