#pragma once

#include <QString>

class DevService;

// Something to try in every area for the devservice that scripts/run starts (never for the tests, whose
// fixtures seed what each test needs): circles with posts and pictures, moments of the demo users, a short
// drama of generated clips shared into the demo users' chat, meetings in the history and good numbers for
// sale. The live room is LiveEndpoints::seedDemo's.
//
// Pictures and clips live in the service's bucket (in memory, made again at every start), so the posts and
// the drama that name them are put again at every start with the address the service listens on now; posts
// and messages the users made themselves stay as they are.
namespace demo_world {

// `origin` is the service's own address, "http://127.0.0.1:<port>". Answers what could not be made (empty
// when everything is there); the rest is seeded all the same.
QString seed(DevService &dev, const QString &origin);

} // namespace demo_world
