#pragma once

// A whole file as read-only memory, mapped once (no copy into the heap): for reading a large
// download back, where a fresh heap buffer of its size costs more than the work on it.

#include <QString>

#include <memory>

namespace platform {

class MappedFile final {
public:
    /// Maps the file at `path`; on failure `isValid()` is false and `size()` is what could be
    /// learned of the file's size (0 when it cannot be opened).
    explicit MappedFile(const QString& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    [[nodiscard]] bool isValid() const { return m_data != nullptr || (m_opened && m_size == 0); }
    [[nodiscard]] const char* data() const { return static_cast<const char*>(m_data); }
    [[nodiscard]] qint64 size() const { return m_size; }

private:
    void* m_data = nullptr;
    qint64 m_size = 0;
    bool m_opened = false;
};

} // namespace platform
