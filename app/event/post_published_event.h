#pragma once

// A new post (a moment, a circle post or a note) was published; an edited one is DynamicsEditEvent.
struct PostPublishedEvent {};
