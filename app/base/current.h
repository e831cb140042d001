#pragma once

#include <utility>

namespace core {

/// The slot behind a process-wide seam's `current()`/`setCurrent()`: empty until the shell or a
/// test installs a service, which then stands in for the default.
template <typename Service>
class CurrentSlot {
public:
    /// The installed service, else `fallback`.
    [[nodiscard]] Service& get(Service& fallback) const { return m_installed ? *m_installed : fallback; }
    [[nodiscard]] Service* installed() const { return m_installed; }
    /// Installs `service` (nullptr goes back to the default) and answers the one it replaced.
    Service* install(Service* service) { return std::exchange(m_installed, service); }

private:
    Service* m_installed = nullptr;
};

/// Installs the object as the current `Service` (through `Service::setCurrent`) while it lives
/// and puts back the one before; the recording fakes of the seams derive from it.
template <typename Service>
class InstalledWhileAlive {
protected:
    explicit InstalledWhileAlive(Service* self)
        : m_previous(Service::setCurrent(self))
    {
    }
    ~InstalledWhileAlive() { Service::setCurrent(m_previous); }
    InstalledWhileAlive(const InstalledWhileAlive&) = delete;
    InstalledWhileAlive& operator=(const InstalledWhileAlive&) = delete;

private:
    Service* m_previous;
};

} // namespace core
