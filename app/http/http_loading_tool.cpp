#include "app/http/http_loading_tool.h"

#include "app/components/loading_overlay.h"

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
