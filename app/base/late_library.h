#pragma once

// A shared library opened the first time it is needed instead of with the program. HTTP, TLS and
// printing come in this way: loading them and their own dependencies cost the first window a
// fifth of its start, and the sign-in screen uses none of them.

#include <QString>

namespace core {

class LateLibrary final {
public:
    /// Opens `soname` now, lazily bound and with its symbols kept to itself. A failure is kept in
    /// `error()`. The library is never closed: code may still run in it at exit.
    explicit LateLibrary(const char* soname);

    [[nodiscard]] bool loaded() const { return m_handle != nullptr; }
    /// Why the library or one of its symbols could not be had; empty when all went well.
    [[nodiscard]] const QString& error() const { return m_error; }

    /// Points `slot` at the library's function of that name; false (and `error()` set) when the
    /// library or the function is missing.
    template <typename Function>
    bool bind(Function& slot, const char* name)
    {
        slot = reinterpret_cast<Function>(symbol(name));
        return slot != nullptr;
    }

private:
    void* symbol(const char* name);

    void* m_handle = nullptr;
    QString m_error;
};

/// A table of one library's functions, opened and bound when made (keep it in a function-local
/// static: made once, at the first call from any thread). `bindAll(library, calls)` binds every
/// member and answers whether all were found and any set-up succeeded.
template <typename Calls>
class LateCalls final {
public:
    template <typename BindAll>
    LateCalls(const char* soname, BindAll bindAll)
    {
        LateLibrary library(soname);
        m_ok = library.loaded() && bindAll(library, m_calls);
        if (!m_ok)
            m_error = library.error().isEmpty() ? QStringLiteral("%1 could not be set up").arg(QLatin1String(soname)) : library.error();
    }

    /// The table, or nullptr when the library or one of its functions is missing.
    [[nodiscard]] const Calls* get() const { return m_ok ? &m_calls : nullptr; }
    [[nodiscard]] const QString& error() const { return m_error; }

private:
    Calls m_calls;
    bool m_ok = false;
    QString m_error;
};

} // namespace core
