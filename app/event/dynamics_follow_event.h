#pragma once

// A follow toggle happened on a post's author.
struct DynamicsFollowEvent {};
