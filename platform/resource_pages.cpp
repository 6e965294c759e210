// SPDX-License-Identifier: GPL-3.0-or-later
// The memory pages of a built-in resource handed back once it has been read.
#include "resource_pages.h"

#include <QResource>

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

void GiveBackResourcePages(QByteArrayView data) {
    static const auto kPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<std::uintptr_t>(data.data());
    const std::uintptr_t first = (begin + kPageSize - 1) / kPageSize * kPageSize;
    const std::uintptr_t end =
        (begin + static_cast<std::uintptr_t>(data.size())) / kPageSize * kPageSize;
    if (end > first) {
        // Private, never written pages of the program file: dropping them loses nothing.
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
}

void GiveBackResourcePages(const QString& path) {
    const QResource resource(path);
    if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
        GiveBackResourcePages({reinterpret_cast<const char*>(resource.data()), resource.size()});
    }
}
