#pragma once

// How many threads each of the media framework's software video decoders may start in the video host. Left
// to themselves they start one per processor (and their own copy of the decoder's state in each), which on
// a machine of eight processors made the decoders of a pager's three players a third of the host's own
// memory; two threads decode a full-HD picture many times faster than it is shown.
namespace video_decoders {

constexpr int kDefaultThreads = 2;
// More than this is taken as a typing slip, not a wish.
constexpr int kMostThreads = 64;

// The number the environment's value asks for (TELVI_VIDEO_DECODER_THREADS): a whole number from 0 (the
// decoder's own choice, one per processor) to kMostThreads; anything else, or no value, gives the default.
int threadsFrom(const char *value);

// From now on, every software video decoder the media framework makes in this process starts at most
// `threads` threads (0: its own choice). Starts the framework if it has not started yet; false when it
// cannot be started or cannot be told, and then decoders keep their own choice.
bool limitThreads(int threads);

} // namespace video_decoders
