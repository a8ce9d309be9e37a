#pragma once

#include <string>

namespace devservice::media {

// The offer with its "a=rid:" and "a=simulcast:" lines taken out, so the answer takes each m-line as one
// layer and the client sends one stream per track (this room forwards without switching layers). Line ends
// are kept as they were.
std::string withoutSimulcast(const std::string &sdp);

} // namespace devservice::media
