/*
 * Stops a whole pipeline in one state change, or element by element when that change fails.
 */
#include "devservice/media/pipeline_stop.h"

#include <gst/gst.h>

namespace devservice::media {

void stopPipeline(GstElement *pipeline)
{
    if (gst_element_set_state(pipeline, GST_STATE_NULL) != GST_STATE_CHANGE_FAILURE || !GST_IS_BIN(pipeline))
        return;
    GstIterator *it = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    for (bool more = true; more;) {
        switch (gst_iterator_next(it, &item)) {
        case GST_ITERATOR_OK:
            gst_element_set_state(GST_ELEMENT(g_value_get_object(&item)), GST_STATE_NULL);
            g_value_reset(&item);
            break;
        // The bin's children changed during the walk; it starts over, and stopping an element a
        // second time does no harm.
        case GST_ITERATOR_RESYNC:
            gst_iterator_resync(it);
            break;
        default:
            more = false;
        }
    }
    g_value_unset(&item);
    gst_iterator_free(it);
}

} // namespace devservice::media
