/*
 * Opens a shared library at construction, then looks symbols up in it until the first failure,
 * whose text stays in m_error and turns every later lookup into null.
 */
#include "app/utils/on_demand_library.h"

#include <dlfcn.h>

namespace {

QString dlErrorText()
{
    // dlerror() clears its message when read, so the one result is kept and tested.
    const char *why = dlerror();
    return why ? QString::fromLocal8Bit(why) : QStringLiteral("no reason given");
}

} // namespace

OnDemandLibrary::OnDemandLibrary(const QByteArray &file, const QString &feature)
    : m_file(QString::fromLocal8Bit(file)), m_feature(feature)
{
    dlerror();
    m_handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle)
        m_error = QStringLiteral("%1 is unavailable: %2 could not be loaded (%3)")
                      .arg(m_feature, m_file, dlErrorText());
}

OnDemandLibrary::~OnDemandLibrary()
{
    // Unloading would leave resolved addresses dangling, so a kept handle is never closed.
    if (m_handle && !m_kept)
        dlclose(m_handle);
}

void *OnDemandLibrary::lookup(const char *symbol)
{
    if (!usable())
        return nullptr;
    dlerror();
    void *address = dlsym(m_handle, symbol);
    if (!address)
        m_error = QStringLiteral("%1 is unavailable: %2 has no function %3")
                      .arg(m_feature, m_file, QString::fromLatin1(symbol));
    return address;
}

bool OnDemandLibrary::keep()
{
    m_kept = usable();
    return m_kept;
}
