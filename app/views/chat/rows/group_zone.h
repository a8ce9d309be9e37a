#pragma once

#include <QString>

// The tile of a received picture message: a network picture sized for the screen, 220 high, that opens
// the full-screen viewer on the original address.
class GroupZone {
public:
    GroupZone() = delete;

    static constexpr int kHeight = 220;

    // The picture width asked of the service: the device pixel ratio times the width, rounded up,
    // within 120..720.
    static int pixels(double dpr, double width);
    // The resized address the tile loads.
    static QString imageAddress(const QString &url, double width, double dpr);
};
