#include "engine/process_state.h"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

namespace process_state {

namespace {

struct Entry {
    const char *name;
    Reset reset;
};

// Built on first use, so registrations from static initialisers of any file find it ready.
std::vector<Entry> &entries()
{
    static std::vector<Entry> list;
    return list;
}

} // namespace

bool registerReset(const char *name, Reset reset)
{
    entries().push_back({name, std::move(reset)});
    return true;
}

bool resetAll()
{
    bool ok = true;
    // A reset may register more state (a singleton built for the first time); index, do not iterate.
    for (std::size_t i = 0; i < entries().size(); ++i) {
        try {
            entries()[i].reset();
        } catch (const std::exception &e) {
            ok = false;
            std::fprintf(stderr, "reset of %s failed: %s\n", entries()[i].name, e.what());
        } catch (...) {
            ok = false;
            std::fprintf(stderr, "reset of %s failed\n", entries()[i].name);
        }
    }
    return ok;
}

int registeredCount()
{
    return int(entries().size());
}

} // namespace process_state
