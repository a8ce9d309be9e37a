#pragma once

#include <QString>

// Why a page could not be loaded: the service's status (0 for a local or transport failure) and a text
// the screen may show.
struct ListLoadError {
    int code = 0;
    QString message;

    friend bool operator==(const ListLoadError &, const ListLoadError &) = default;
};
