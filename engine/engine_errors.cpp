/*
 * Passes an exception to one process-wide handler and falls back to printing its type name when no
 * handler is set or the handler throws. setHandler, hasHandler and report share the single object
 * behind installed().
 */
#include "engine/engine_errors.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <typeinfo>

#include "engine/process_state.h"

namespace engine_errors {

namespace {

Handler &installed()
{
    // Built on first use, so a call made during another file's static initialisation still finds
    // it constructed.
    static Handler handler;
    return handler;
}

PROCESS_STATE_RESET("engine_errors", [] { installed() = nullptr; });

// The error's type only: its message may carry user content.
void writeToStandardError(std::exception_ptr error, const char *where)
{
    const char *typeName = "unknown";
    char *readable = nullptr;
    try {
        // Rethrowing makes the error the current exception, which lets the ABI call name its type
        // even when it does not derive from std::exception.
        std::rethrow_exception(error);
    } catch (...) {
        if (const std::type_info *type = abi::__cxa_current_exception_type()) {
            int status = 0;
            readable = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
            typeName = status == 0 && readable ? readable : type->name();
        }
    }
    std::fprintf(stderr, "Uncaught error in %s: %s\n", where ? where : "the event loop", typeName);
    std::fflush(stderr);
    // The demangled name is a malloc buffer that typeName may point into, so it is freed only
    // after printing; freeing null does nothing.
    std::free(readable);
}

} // namespace

void setHandler(Handler handler)
{
    installed() = std::move(handler);
}

bool hasHandler()
{
    return static_cast<bool>(installed());
}

void report(std::exception_ptr error, const char *where) noexcept
{
    if (!error)
        return;
    // Copied: a handler may replace itself while it runs.
    const Handler handler = installed();
    if (handler) {
        try {
            handler(error, where);
            return;
        } catch (...) {
            // Falls through afterwards, so two lines appear: the handler's own failure, then the
            // original error.
            writeToStandardError(std::current_exception(), "the error handler");
        }
    }
    writeToStandardError(error, where);
}

} // namespace engine_errors
