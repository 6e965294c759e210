// SPDX-License-Identifier: GPL-3.0-or-later
// The memory pages of built-in resources handed back once they have been read.
#include "resource_pages.h"

#include <QResource>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using TSpan = std::pair<std::uintptr_t, std::uintptr_t>; // [first byte, end)

std::vector<TSpan> SpansOf(const QStringList& paths) {
    std::vector<TSpan> spans;
    for (const QString& path : paths) {
        const QResource resource(path);
        if (resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression) {
            const auto begin = reinterpret_cast<std::uintptr_t>(resource.data());
            spans.emplace_back(begin, begin + static_cast<std::uintptr_t>(resource.size()));
        }
    }
    std::sort(spans.begin(), spans.end());
    return spans;
}

// Private, never written pages of the program file: dropping them loses nothing.
void GiveBackWholePages(TSpan span, std::uintptr_t pageSize) {
    const std::uintptr_t first = (span.first + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t end = span.second / pageSize * pageSize;
    if (end > first) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
}

} // namespace

void GiveBackResourcePages(const QStringList& paths) {
    static const auto kPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Each request makes the system flush the pages from every processor the program runs on:
    // resources less than a page apart (what lies between is read-only data of the program
    // too) go in one.
    std::optional<TSpan> joined;
    for (const TSpan& span : SpansOf(paths)) {
        if (joined && span.first <= joined->second + kPageSize) {
            joined->second = std::max(joined->second, span.second);
            continue;
        }
        if (joined) {
            GiveBackWholePages(*joined, kPageSize);
        }
        joined = span;
    }
    if (joined) {
        GiveBackWholePages(*joined, kPageSize);
    }
}
