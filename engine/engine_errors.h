#pragma once

#include <exception>
#include <functional>

#include "engine/engine_export.h"

// Errors that reach the host without a place to go: exceptions escaping an event handler (the host's
// application object catches them in its event dispatch). The app installs the handler that records them
// (its diagnostics); without one the host writes the error's type to the standard error. Either way the
// program carries on.
namespace engine_errors {

// `where` is a static text naming the place that caught the error (never user content).
using Handler = std::function<void(std::exception_ptr error, const char *where)>;

// Replaces the handler; an empty one restores the host's own reporting.
ENGINE_EXPORT void setHandler(Handler handler);
ENGINE_EXPORT bool hasHandler();
// Hands `error` to the handler. Never throws: a handler that throws is reported the host's way.
ENGINE_EXPORT void report(std::exception_ptr error, const char *where) noexcept;

} // namespace engine_errors
