#pragma once

#include <QString>

class QColor;

// A style sheet for a scroll area's vertical bar on a sheet of its own colour: a thin rounded thumb in
// `thumb` on no groove, without arrow buttons, instead of the platform's light bar.
QString thinScrollBarStyle(const QColor &thumb);
