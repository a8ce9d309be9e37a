/*
 * Copies a session description line by line, leaving out the lines that announce simulcast layers.
 */
#include "devservice/media/offer_layers.h"

#include <string_view>

namespace devservice::media {

std::string withoutSimulcast(const std::string &sdp)
{
    std::string out;
    out.reserve(sdp.size());
    std::size_t start = 0;
    while (start < sdp.size()) {
        std::size_t end = sdp.find('\n', start);
        // Past the newline, so a kept line keeps its ending; the last line may have none.
        end = end == std::string::npos ? sdp.size() : end + 1;
        const std::string_view line(sdp.data() + start, end - start);
        if (!line.starts_with("a=rid:") && !line.starts_with("a=simulcast:"))
            out.append(line);
        start = end;
    }
    return out;
}

} // namespace devservice::media
