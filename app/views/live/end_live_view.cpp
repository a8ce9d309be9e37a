#include "app/views/live/end_live_view.h"

namespace live {

EndLiveView::EndLiveView(LiveHomeListDetailEntity record, QWidget *parent)
    : PlaceholderPage(QStringLiteral("直播已结束"), parent), m_record(std::move(record))
{
    setObjectName(QStringLiteral("EndLiveView"));
}

} // namespace live
