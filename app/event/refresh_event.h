#pragma once

#include <QString>

// Asks a listener to reload; the text says which (e.g. "CircleSortHomeRefresh").
struct RefreshEvent {
    QString text;
};
