/*
 * Sets or removes a property on the native X11 window through function pointers resolved at run
 * time. applyTitleBarTheme first rules out other platforms, then resolves the libxcb functions,
 * turns the two names it needs into atoms and queues the property request. A failure at any of
 * these steps returns false before the window's property is touched.
 */
#include "runner/platform/title_bar_theme.h"

#include <QGuiApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

// The handful of libxcb entry points used here, looked up in the copy of libxcb that Qt's X11 platform plugin
// has already loaded, so the program needs no X11 development files to build.
struct XcbCookie {
    unsigned int sequence;
};
// Overlays the reply memory that libxcb returns, so field order and widths must match its layout:
// atom is read at byte offset 8.
struct XcbInternAtomReply {
    std::uint8_t responseType;
    std::uint8_t pad0;
    std::uint16_t sequence;
    std::uint32_t length;
    std::uint32_t atom;
};
using InternAtom = XcbCookie (*)(void *, std::uint8_t, std::uint16_t, const char *);
using InternAtomReply = XcbInternAtomReply *(*)(void *, XcbCookie, void **);
using ChangeProperty = XcbCookie (*)(void *, std::uint8_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                     std::uint8_t, std::uint32_t, const void *);
using DeleteProperty = XcbCookie (*)(void *, std::uint32_t, std::uint32_t);
using Flush = int (*)(void *);

struct Xcb {
    InternAtom internAtom = nullptr;
    InternAtomReply internAtomReply = nullptr;
    ChangeProperty changeProperty = nullptr;
    DeleteProperty deleteProperty = nullptr;
    Flush flush = nullptr;
    bool ok = false;
};

const Xcb &xcb()
{
    // Looked up once per process, and a failed lookup is kept as well, so the first call must come
    // after Qt's X11 plugin has loaded libxcb.
    static const Xcb functions = [] {
        Xcb f;
        // RTLD_NOLOAD yields a handle only if the library is already in the process; it never
        // brings in a second copy.
        void *library = ::dlopen("libxcb.so.1", RTLD_LAZY | RTLD_NOLOAD);
        if (library == nullptr)
            return f;
        f.internAtom = reinterpret_cast<InternAtom>(::dlsym(library, "xcb_intern_atom"));
        f.internAtomReply = reinterpret_cast<InternAtomReply>(::dlsym(library, "xcb_intern_atom_reply"));
        f.changeProperty = reinterpret_cast<ChangeProperty>(::dlsym(library, "xcb_change_property"));
        f.deleteProperty = reinterpret_cast<DeleteProperty>(::dlsym(library, "xcb_delete_property"));
        f.flush = reinterpret_cast<Flush>(::dlsym(library, "xcb_flush"));
        f.ok = f.internAtom && f.internAtomReply && f.changeProperty && f.deleteProperty && f.flush;
        return f;
    }();
    return functions;
}

// Waits for a round trip to the X server. The 0 passed as only-if-exists creates a missing atom,
// so a result of 0 means the request failed.
std::uint32_t atom(void *connection, const char *name)
{
    const XcbCookie cookie =
        xcb().internAtom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
    XcbInternAtomReply *reply = xcb().internAtomReply(connection, cookie, nullptr);
    if (reply == nullptr)
        return 0;
    const std::uint32_t value = reply->atom;
    // libxcb allocates the reply with malloc and leaves freeing it to the caller.
    std::free(reply);
    return value;
}

} // namespace

bool applyTitleBarTheme(QWidget *window, std::optional<bool> dark)
{
    if (window == nullptr || QGuiApplication::platformName() != QStringLiteral("xcb"))
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The x11 test comes first, so the cached lookup in xcb() does not run without an X11
    // application.
    if (x11 == nullptr || !xcb().ok)
        return false;
    void *connection = x11->connection();
    // winId() creates the native window if the widget has none yet.
    const auto windowId = static_cast<std::uint32_t>(window->winId());
    const std::uint32_t variant = atom(connection, "_GTK_THEME_VARIANT");
    const std::uint32_t utf8 = atom(connection, "UTF8_STRING");
    if (variant == 0 || utf8 == 0)
        return false;
    if (!dark) {
        xcb().deleteProperty(connection, windowId, variant);
    } else {
        const char *value = *dark ? "dark" : "light";
        constexpr std::uint8_t kReplace = 0;
        // Format 8 counts the length in bytes, without the terminator: 4 for "dark", 5 for
        // "light".
        xcb().changeProperty(connection, kReplace, windowId, variant, utf8, 8,
                             static_cast<std::uint32_t>(std::strlen(value)), value);
    }
    // Requests sit in libxcb's buffer until flushed. No reply is awaited, so true means sent, not
    // honoured.
    xcb().flush(connection);
    return true;
}
