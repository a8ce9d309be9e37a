#pragma once

#include <QByteArray>
#include <QString>

#include <type_traits>

// A shared library that the app does not link but loads when a feature first needs it, so a start does not
// pay for loading and relocating it (docs/startup.md). Its functions are looked up by name, with the
// signatures of the headers the caller was compiled against. A file that cannot be loaded or lacks one of the
// functions leaves the feature unavailable, with a reason that names the file and what is missing.
class OnDemandLibrary {
public:
    // Loads `file` (a name the dynamic loader looks up, or a path). `feature` begins the reason of a failure:
    // "<feature> is unavailable: <file> could not be loaded (...)".
    OnDemandLibrary(const QByteArray &file, const QString &feature);
    // Unloads the library unless keep() was called.
    ~OnDemandLibrary();
    OnDemandLibrary(const OnDemandLibrary &) = delete;
    OnDemandLibrary &operator=(const OnDemandLibrary &) = delete;

    // Sets `slot` to the address of `symbol` (a function, or a variable when `slot` points to its type).
    // After the first failure nothing more is looked up and `slot` is left as it was.
    template <typename Pointer> void resolve(Pointer &slot, const char *symbol)
    {
        static_assert(std::is_pointer_v<Pointer>);
        if (void *address = lookup(symbol))
            slot = reinterpret_cast<Pointer>(address);
    }

    // Loaded, and every function looked up so far was found.
    bool usable() const { return m_handle && m_error.isEmpty(); }
    // Why it is not usable; empty when it is.
    const QString &error() const { return m_error; }
    // Keeps the library loaded for the life of the process (the functions found stay valid) when it is
    // usable; returns usable().
    bool keep();

private:
    void *lookup(const char *symbol);

    void *m_handle = nullptr;
    QString m_file;
    QString m_feature;
    QString m_error;
    bool m_kept = false;
};
