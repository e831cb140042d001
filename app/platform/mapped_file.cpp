/*
 * Maps a regular file read-only for the object's lifetime; the descriptor is closed straight away,
 * as a mapping does not need it.
 */
#include "platform/mapped_file.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

MappedFile::MappedFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    m_opened = true;
    struct stat st { };
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        m_size = static_cast<qint64>(st.st_size);
        // `mmap` rejects a length of zero, so an empty file stays unmapped and counts as valid
        // through `m_opened`.
        if (m_size > 0) {
            // All pages at once: one pass over the file follows.
            void* data = ::mmap(nullptr, static_cast<size_t>(m_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (data != MAP_FAILED)
                m_data = data;
        }
    }
    ::close(fd);
}

MappedFile::~MappedFile()
{
    if (m_data)
        ::munmap(m_data, static_cast<size_t>(m_size));
}

} // namespace platform
