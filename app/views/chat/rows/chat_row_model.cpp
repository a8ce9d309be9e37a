/*
 * Linear lookups over a finished row model that return pointers into its own vectors, so a result
 * holds only until that vector changes or the model is destroyed.
 */
#include "app/views/chat/rows/chat_row_model.h"

namespace chat_rows {

const HitArea *RowViewModel::hitAt(const QPoint &point) const
{
    // Searched from the back, so a link area added after its bubble's area wins where both contain
    // the point.
    for (auto it = hits.crbegin(); it != hits.crend(); ++it) {
        if (it->rect.contains(point))
            return &*it;
    }
    return nullptr;
}

const HitArea *RowViewModel::hit(const QString &name) const
{
    for (const HitArea &area : hits) {
        if (area.name == name)
            return &area;
    }
    return nullptr;
}

QVector<const Element *> RowViewModel::elementsWithRole(const QString &role) const
{
    QVector<const Element *> found;
    for (const Element &e : elements) {
        if (e.role == role)
            found.push_back(&e);
    }
    return found;
}

const Element *RowViewModel::element(const QString &role) const
{
    for (const Element &e : elements) {
        if (e.role == role)
            return &e;
    }
    return nullptr;
}

} // namespace chat_rows
