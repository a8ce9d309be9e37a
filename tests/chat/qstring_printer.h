#pragma once

#include <QString>

#include <ostream>

// Failures print texts as text. Global, so that GoogleTest finds it next to QString; inline, so that every
// test file of this program can include it, alone or compiled together with the others.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
