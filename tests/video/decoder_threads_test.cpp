/*
 * Checks the limit on decoder threads at three points: how a text value becomes a count, what
 * decoders made by name afterwards report, and what the decoder a real pipeline picks for itself
 * reports. The limit is shared by the whole process and takes hold when a decoder is made, so the
 * tests set it before making one and read the result from the max-threads property.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <gst/gst.h>

#include <optional>
#include <string>

#include "plugins/video_host/decoder_threads.h"
#include "tests/support/video_clips.h"

namespace {

TEST(VideoDecoderThreadsTest, TheEnvironmentsValueIsTakenOnlyWhenItIsAPlausibleCount)
{
    using video_decoders::kDefaultThreads;
    // Accepted counts run from 0 to 64 and must fill the whole text: 65, 3x and 2.5 fall back to
    // the default, and so does a number too long for an integer.
    const struct {
        const char *value;
        int threads;
    } cases[] = {
        {nullptr, kDefaultThreads},
        {"", kDefaultThreads},
        {"0", 0},
        {"1", 1},
        {"4", 4},
        {"64", 64},
        {"65", kDefaultThreads},
        {"-1", kDefaultThreads},
        {"two", kDefaultThreads},
        {"3x", kDefaultThreads},
        {"2.5", kDefaultThreads},
        {"99999999999999999999", kDefaultThreads},
    };
    for (const auto &c : cases)
        EXPECT_EQ(video_decoders::threadsFrom(c.value), c.threads) << (c.value ? c.value : "(unset)");
}

// -100 tells of a factory that is not installed, -1 of a property left unwritten; neither can pass
// for a count.
int madeDecodersThreads(const char *factory)
{
    GstElement *decoder = gst_element_factory_make(factory, nullptr);
    if (!decoder)
        return -100;
    int threads = -1;
    g_object_get(decoder, "max-threads", &threads, nullptr);
    gst_object_unref(decoder);
    return threads;
}

TEST(VideoDecoderThreadsTest, DecodersMadeAfterTheLimitStartAtMostThatMany)
{
    ASSERT_TRUE(video_decoders::limitThreads(3));
    EXPECT_EQ(madeDecodersThreads("avdec_h264"), 3);
    EXPECT_EQ(madeDecodersThreads("avdec_mpeg4"), 3);
    // A later number holds for decoders made after it; 0 gives them their own choice back.
    ASSERT_TRUE(video_decoders::limitThreads(0));
    EXPECT_EQ(madeDecodersThreads("avdec_h264"), 0);
    // Out of range: refused, and the number before stays.
    EXPECT_FALSE(video_decoders::limitThreads(-1));
    EXPECT_FALSE(video_decoders::limitThreads(video_decoders::kMostThreads + 1));
    EXPECT_EQ(madeDecodersThreads("avdec_h264"), 0);
    // An audio decoder of the same family has no such number and is made as before.
    GstElement *audio = gst_element_factory_make("avdec_aac", nullptr);
    ASSERT_NE(audio, nullptr);
    gst_object_unref(audio);
}

// The video decoder a playing pipeline chose for itself, on its own streaming thread, as a player's does.
std::optional<int> threadsOfThePipelinesDecoder(GstElement *pipeline)
{
    std::optional<int> threads;
    // decodebin keeps its decoder in a bin of its own, so a walk over the top level alone would
    // miss it.
    GstIterator *elements = gst_bin_iterate_recurse(GST_BIN(pipeline));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(elements, &item) == GST_ITERATOR_OK) {
        // The value holds the reference; element is good until the reset below gives it up.
        auto *element = GST_ELEMENT(g_value_get_object(&item));
        GstElementFactory *factory = gst_element_get_factory(element);
        if (factory && std::string(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))) == "avdec_h264") {
            int value = -1;
            g_object_get(element, "max-threads", &value, nullptr);
            threads = value;
        }
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(elements);
    return threads;
}

TEST(VideoDecoderThreadsTest, TheDecoderAPlayingStreamPicksForItselfIsLimited)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("clip.mp4"));
    video_clips::Spec spec;
    spec.sound = false;
    ASSERT_EQ(video_clips::write(path, spec), QString());
    ASSERT_TRUE(video_decoders::limitThreads(1));

    GError *error = nullptr;
    const std::string description =
        "filesrc location=\"" + path.toStdString() + "\" ! decodebin ! fakesink sync=false";
    GstElement *pipeline = gst_parse_launch(description.c_str(), &error);
    ASSERT_NE(pipeline, nullptr) << (error ? error->message : "");
    g_clear_error(&error);
    // Going to PAUSED usually goes on in the background, so this catches an immediate refusal and
    // the wait below gives the outcome.
    ASSERT_NE(gst_element_set_state(pipeline, GST_STATE_PAUSED), GST_STATE_CHANGE_FAILURE);
    // Prerolled: the stream was typed and its decoder made and given a picture.
    const GstStateChangeReturn prerolled = gst_element_get_state(pipeline, nullptr, nullptr, 60 * GST_SECOND);
    // Read before the pipeline goes to NULL, where decodebin lets go of its decoder. The checks on
    // the results wait until after the unref, so a failed ASSERT there does not leave a pipeline
    // behind.
    const std::optional<int> threads = threadsOfThePipelinesDecoder(pipeline);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    EXPECT_EQ(prerolled, GST_STATE_CHANGE_SUCCESS);
    ASSERT_TRUE(threads.has_value()) << "no H.264 decoder was made";
    EXPECT_EQ(*threads, 1);
    // Puts the shared limit back for what runs later in this process.
    video_decoders::limitThreads(video_decoders::kDefaultThreads);
}

} // namespace
