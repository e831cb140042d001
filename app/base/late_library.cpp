/*
 * Opens a shared library through the dynamic loader and looks up its symbols, keeping the loader's
 * message for callers.
 */
#include "base/late_library.h"

#include <dlfcn.h>

namespace core {

LateLibrary::LateLibrary(const char* soname)
    : m_handle(dlopen(soname, RTLD_LAZY | RTLD_LOCAL))
{
    if (!m_handle)
        m_error = QString::fromLocal8Bit(dlerror());
}

void* LateLibrary::symbol(const char* name)
{
    if (!m_handle)
        return nullptr;
    // Clears any older message, so that the text read below belongs to this lookup.
    dlerror();
    void* address = dlsym(m_handle, name);
    if (!address && m_error.isEmpty()) {
        const char* why = dlerror();
        m_error = why ? QString::fromLocal8Bit(why) : QStringLiteral("%1: no such symbol").arg(QLatin1String(name));
    }
    return address;
}

} // namespace core
