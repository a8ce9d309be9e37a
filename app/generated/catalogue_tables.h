#pragma once

// The catalogue data compiled into the program (generated at build time from
// app/generated/l10n/data). Entries are in ascending key order; a text holds {1} and {2}
// where a parameterised message inserts its arguments.
struct CatalogueEntry {
    const char16_t *key;
    const char16_t *text;
};

struct CatalogueData {
    const CatalogueEntry *entries;
    int count;
};

namespace catalogue_tables {
extern const CatalogueData zh;
extern const CatalogueData zh_TW;
extern const CatalogueData en;
} // namespace catalogue_tables
