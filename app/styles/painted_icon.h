#pragma once

#include <QIcon>

#include <functional>

class QPainter;

// An icon the app draws itself, `side` pixels square, sharp at the normal and the double pixel ratio:
// `paint` draws it in its own `side` coordinates on an antialiased painter over transparency.
QIcon paintedIcon(int side, const std::function<void(QPainter &, qreal side)> &paint);
