#include "app/styles/font_size_provider.h"

#include "app/styles/f_style.h"
#include "app/utils/detached_task.h"
#include "app/utils/sp_util.h"

FontSizeProvider &FontSizeProvider::instance()
{
    static FontSizeProvider provider;
    return provider;
}

void FontSizeProvider::setFontSize(double offset)
{
    startDetached(SpUtil::saveChangeFontSize(offset), "save font size");
    // Applied before listeners hear of it so whatever they rebuild reads the new sizes.
    FStyle::applyFontOffset(offset);
    emit changed();
}
