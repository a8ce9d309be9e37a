#pragma once

#include "app/components/list/paged_record_model.h"
#include "app/views/chat/entity/location_entity.h"

// The places of the location picker as list rows. The picker's view-model does the paging (it pages on
// scroll and keeps a failed page for a retry), so this model only mirrors its places: no loader of its own.
class PlaceListModel : public PagedRecordModel<LocationEntity> {
    Q_OBJECT
public:
    explicit PlaceListModel(QObject *parent = nullptr);

protected:
    QVariant recordData(const LocationEntity &place, int role) const override;
};
