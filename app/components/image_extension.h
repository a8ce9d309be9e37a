#pragma once

class QWidget;

// Lengths in device pixels for decoding pictures.
class ImageExtension {
public:
    // `length` times the device pixel ratio of `context`, rounded (halves away from zero).
    static int cacheSize(double length, const QWidget *context);
    // Tests pin the ratio (0 = read it from the context).
    static inline double devicePixelRatioOverride = 0;
    static double devicePixelRatioOf(const QWidget *context);
};
