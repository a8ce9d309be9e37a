#pragma once

#include <QString>

class QWidget;

// Until the login forms are built, the login pages show their title and a note in the login frame's
// scrollable form area.
QWidget *loginFormPlaceholder(const QString &title);
