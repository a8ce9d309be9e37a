#include "app/http/http_loading_tool.h"

#include "app/components/loading_overlay.h"

#include <algorithm>

void HttpLoadingTool::showLoading()
{
    LoadingOverlay::show();
}

void HttpLoadingTool::dismissLoading()
{
    // One shared overlay: whichever loading request ends first takes it down for all of them.
    while (LoadingOverlay::count() > 0)
        LoadingOverlay::hide();
}

void HttpLoadingTool::showProgress(qint64 sent, qint64 total)
{
    if (total <= 0 || LoadingOverlay::count() == 0)
        return;
    LoadingOverlay::setProgress(int(std::clamp<qint64>(sent * 100 / total, 0, 100)));
}
