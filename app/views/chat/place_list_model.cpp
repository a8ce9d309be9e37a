/*
 * Gives list views each place's name as display and accessible text and its area as tool tip;
 * other roles get nothing.
 */
#include "app/views/chat/place_list_model.h"

PlaceListModel::PlaceListModel(QObject *parent) : PagedRecordModel<LocationEntity>({}, parent) {}

QVariant PlaceListModel::recordData(const LocationEntity &place, int role) const
{
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return place.locationName;
    if (role == Qt::ToolTipRole)
        return place.locationArea;
    return {};
}
