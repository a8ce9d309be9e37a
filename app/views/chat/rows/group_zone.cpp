/*
 * Turns a logical width into whole device pixels for the resized picture address: 150 at a ratio
 * of 1.25 gives 188.
 */
#include "app/views/chat/rows/group_zone.h"

#include <algorithm>
#include <cmath>

#include "app/utils/oss_image_util.h"

int GroupZone::pixels(double dpr, double width)
{
    const double wanted = std::ceil(dpr * width);
    return int(std::clamp(wanted, 120.0, 720.0));
}

QString GroupZone::imageAddress(const QString &url, double width, double dpr)
{
    return OssImageUtil::convertUrl(url, pixels(dpr, width));
}
