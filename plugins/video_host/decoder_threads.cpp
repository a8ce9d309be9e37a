#include "plugins/video_host/decoder_threads.h"

#include <gst/gst.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<int> g_threads{video_decoders::kDefaultThreads};

// The framework's way to see every element as it is made, in whichever thread makes it: a tracer with one
// hook. Decoders are made while a stream is being opened, on the framework's own streaming threads, before
// they start any thread of their own, so setting the number there is in time.
struct DecoderTracer {
    GstTracer parent;
};
struct DecoderTracerClass {
    GstTracerClass parentClass;
};

G_DEFINE_TYPE(DecoderTracer, decoder_tracer, GST_TYPE_TRACER)

void onElementNew(GObject *, GstClockTime, GstElement *element)
{
    GstElementFactory *factory = gst_element_get_factory(element);
    if (!factory)
        return;
    // The FFmpeg-based decoders, the only ones here that start threads per processor.
    if (!g_str_has_prefix(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory)), "avdec_"))
        return;
    GParamSpec *spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "max-threads");
    if (!spec || G_PARAM_SPEC_VALUE_TYPE(spec) != G_TYPE_INT)
        return;
    g_object_set(element, "max-threads", g_threads.load(std::memory_order_relaxed), nullptr);
}

void decoder_tracer_class_init(DecoderTracerClass *) {}

void decoder_tracer_init(DecoderTracer *tracer)
{
    gst_tracing_register_hook(GST_TRACER(tracer), "element-new", G_CALLBACK(onElementNew));
}

} // namespace

namespace video_decoders {

int threadsFrom(const char *value)
{
    if (!value || !*value)
        return kDefaultThreads;
    errno = 0;
    char *end = nullptr;
    const long threads = std::strtol(value, &end, 10);
    if (errno != 0 || end == value || *end != '\0' || threads < 0 || threads > kMostThreads)
        return kDefaultThreads;
    return int(threads);
}

bool limitThreads(int threads)
{
    if (threads < 0 || threads > kMostThreads)
        return false;
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        g_clear_error(&error);
        return false;
    }
    g_threads.store(threads, std::memory_order_relaxed);
    // One tracer for the process; it stays, as the framework keeps its hooks until the process ends.
    static GObject *const tracer = G_OBJECT(g_object_new(decoder_tracer_get_type(), nullptr));
    return tracer != nullptr;
}

} // namespace video_decoders
