#pragma once

#include <qcoro/qcorotask.h>

#include <cstdint>

struct DraftNotes;

// Writes drafts into the signed-in user's "draft_notes" (nothing reads them back).
namespace DraftNotesMapper {

// Inserts the draft's columns and answers the new row id. Throws the driver's error (a NOT NULL column left
// empty, or any other failure) and adds no row then.
QCoro::Task<std::int64_t> insert(DraftNotes draft);

} // namespace DraftNotesMapper
