#pragma once

// The catalogue data compiled into the program (generated at build time from
// app/generated/l10n/data). Entries are in ascending key order; a text holds {1} and {2}
// where a parameterised message inserts its arguments. The keys (ASCII) lie in one array of
// the catalogue and the texts in another, each followed by a zero; an entry names its key and
// text by their offsets there.
struct CatalogueEntry {
    int key;
    int text;
    int length;    // of the text, in UTF-16 code units
    int arguments; // the highest placeholder the text holds, 0 for a fixed text
};

struct CatalogueData {
    const char *keys;
    const char16_t *texts;
    const CatalogueEntry *entries;
    int count;

    const char *key(int i) const { return keys + entries[i].key; }
    const char16_t *text(int i) const { return texts + entries[i].text; }
};

namespace catalogue_tables {
extern const CatalogueData zh;
extern const CatalogueData zh_TW;
extern const CatalogueData en;
} // namespace catalogue_tables
