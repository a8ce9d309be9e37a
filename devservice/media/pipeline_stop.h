#pragma once

typedef struct _GstElement GstElement;

namespace devservice::media {

// Takes `pipeline` (or any bin) to the null state. A child that fails to stop ends a bin's state change there,
// and the children after it (the sources come last) keep their streaming threads, which freeing the pipeline
// would then wait for: when the whole fails, each element in it is stopped on its own.
void stopPipeline(GstElement *pipeline);

} // namespace devservice::media
