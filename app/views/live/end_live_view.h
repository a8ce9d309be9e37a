#pragma once

#include "app/components/placeholder_page.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"

namespace live {

// The end of a live: the room's summary. It stands in, titled, until its screen is built, and keeps the
// record it was opened with.
class EndLiveView : public PlaceholderPage {
    Q_OBJECT
public:
    explicit EndLiveView(LiveHomeListDetailEntity record, QWidget *parent = nullptr);

    const LiveHomeListDetailEntity &record() const { return m_record; }

private:
    LiveHomeListDetailEntity m_record;
};

} // namespace live
