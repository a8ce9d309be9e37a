/*
 * Passes whole session descriptions through withoutSimulcast and compares the results byte for
 * byte: a=rid: and a=simulcast: lines go together with their line ends, while other lines keep
 * their order and endings, even the extmap line that names rtp-stream-id.
 */
#include "devservice/media/offer_layers.h"

#include <gtest/gtest.h>

using devservice::media::withoutSimulcast;

TEST(OfferLayers, RidAndSimulcastLinesAreTakenOutAndEverythingElseIsKept)
{
    struct Case {
        const char *what;
        std::string offer, expected;
    };
    // A removed last line leaves the line end before it: "96\na=rid:f send" becomes "96\n". The
    // a=ridge:1 case shows that a line merely starting with a=rid is no match.
    const std::vector<Case> cases = {
        {"a camera m-line of three layers",
         "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\n"
         "a=extmap:10 urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id\r\na=rid:q send\r\na=rid:h send\r\n"
         "a=rid:f send\r\na=simulcast:send q;h;f\r\na=rtcp-fb:96 nack pli\r\n",
         "v=0\r\nm=audio 9 UDP/TLS/RTP/SAVPF 111\r\na=mid:0\r\nm=video 9 UDP/TLS/RTP/SAVPF 96\r\na=mid:1\r\n"
         "a=extmap:10 urn:ietf:params:rtp-hdrext:sdes:rtp-stream-id\r\na=rtcp-fb:96 nack pli\r\n"},
        {"bare line ends, the last line without one", "m=video 9 RTP/SAVPF 96\na=rid:f send\na=mid:1",
         "m=video 9 RTP/SAVPF 96\na=mid:1"},
        {"a last line that is a rid line", "m=video 9 RTP/SAVPF 96\na=rid:f send",
         "m=video 9 RTP/SAVPF 96\n"},
        {"nothing to take out", "v=0\r\na=ridge:1\r\nm=audio 9 RTP/SAVPF 111\r\n",
         "v=0\r\na=ridge:1\r\nm=audio 9 RTP/SAVPF 111\r\n"},
        {"empty", "", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(withoutSimulcast(c.offer), c.expected) << c.what;
}
