#pragma once

class QLineEdit;

// The payment password and verification-code fields: what is typed stays in the field. Copy, cut, drag and
// the context menu are off (also while the text is shown), the platform is told the text is sensitive (no
// prediction, no history), and wipe() empties it where the page closes. While the text is shown it cannot
// be selected either: a selection made with the mouse would otherwise go to the X11 primary selection,
// where any program reads it and a middle click pastes it.
namespace payment_secret_field {

void harden(QLineEdit *field);
// Shows or hides the text of a hardened field; shown, it stays sensitive for the platform (the field's own
// echo change would tell it the text may be predicted and remembered).
void setShown(QLineEdit *field, bool shown);
// Empties the field and its undo history.
void wipe(QLineEdit *field);

} // namespace payment_secret_field
