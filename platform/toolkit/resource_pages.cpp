// SPDX-License-Identifier: GPL-3.0-or-later
// The memory pages of built-in resources handed back once they have been read.
#include "resource_pages.h"

#include <QResource>

#include <algorithm>
#include <cstdint>
#include <link.h>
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

// Whether the bytes lie in a read-only part of the program or of a library it has loaded: pages
// mapped privately from the file and never written. Resources registered from memory are not.
bool InReadOnlyPartOfLoadedFile(TSpan span) {
    auto found = std::make_pair(span, false);
    dl_iterate_phdr(
        [](dl_phdr_info* object, std::size_t /*size*/, void* data) {
            auto& [wanted, inside] = *static_cast<std::pair<TSpan, bool>*>(data);
            for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
                const ElfW(Phdr)& segment = object->dlpi_phdr[i];
                const std::uintptr_t begin = object->dlpi_addr + segment.p_vaddr;
                if (segment.p_type == PT_LOAD && (segment.p_flags & PF_W) == 0 &&
                    wanted.first >= begin && wanted.second <= begin + segment.p_filesz) {
                    inside = true;
                    return 1;
                }
            }
            return 0;
        },
        &found);
    return found.second;
}

// Pages mapped privately from a file and never written: dropping them loses nothing.
void GiveBackWholePages(TSpan span, std::uintptr_t pageSize) {
    const std::uintptr_t first = (span.first + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t end = span.second / pageSize * pageSize;
    if (end > first && InReadOnlyPartOfLoadedFile({first, end})) {
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
    }
}

} // namespace

void GiveBackResourcePages(const QStringList& paths) {
    static const auto kPageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    // Each request makes the system flush the pages from every processor the program runs on:
    // resources less than a page apart go in one (what lies between is read-only data too; a
    // joined span that does not lie in one read-only part is left alone).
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
