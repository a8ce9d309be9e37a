#pragma once

// Hands memory the allocator keeps after a large release back to the system. glibc's allocator keeps what
// was freed in its arenas (one per thread that allocated, so decoder and media threads leave theirs behind)
// and returns it only when asked; after a video pager or a media room closes, that is most of what they used.
namespace memory_return {

// Asks the allocator now to return the free pages of every arena (malloc_trim); a few milliseconds with a
// large heap. Nothing where the allocator has no such call, or while turned off.
void now();
// The same once the event loop is next idle; several calls before then cost one trim. Needs an application
// object; without one it trims now.
void soon();

// Caps the allocator's arenas at kArenas for the threads made from now on (M_ARENA_MAX). glibc gives every
// thread that allocates an arena of its own, up to eight per core; the media threads of each player come and
// go, and what a trim leaves in each of dozens of arenas (the pages still holding a live block) added up to
// tens of megabytes after the pager closed. The host calls it at its start.
inline constexpr int kArenas = 2;
void limitArenas();

// Trims on by default; benchmarks turn them off to measure what they buy.
void setEnabled(bool enabled);
bool isEnabled();
// Trims done since the process began (tests and benchmarks).
int trimCount();

} // namespace memory_return
