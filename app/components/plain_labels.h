#pragma once

// Every label of the app shows its text as typed: names, titles, places and texts on labels come from other
// people, and a label left to guess the format would draw "<b>…</b>" bold and load the pictures and links
// rich text names. A label that is meant to show rich text (a link in a consent line) says so with
// setTextFormat(Qt::RichText); every label still on Qt::AutoText when it is first polished (before it is
// sized, shown or drawn) is made Qt::PlainText. Installed on the application as it starts.
namespace plain_labels {

// Whether the application's labels are being made plain (true once the application exists).
bool installed();

} // namespace plain_labels
