#include "host/system/file_identity.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>
#include <vector>

#include "host/system/output_file.hpp"

namespace velvetreel::host {

namespace {

// What a file is, for comparing: its device and inode, or, not there yet, the path it would be
// made at (inode 0 and device 0 then, which no file has).
struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
    friend bool operator==(const Identity&, const Identity&) = default;
    friend bool operator<(const Identity& a, const Identity& b) {
        return std::tie(a.device, a.inode, a.path) < std::tie(b.device, b.inode, b.path);
    }
};

Identity identity_of(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) == 0) return {info.st_dev, info.st_ino, {}};
    std::error_code ec;
    const std::filesystem::path written = written_file(file);
    std::filesystem::path where = std::filesystem::absolute(written, ec);
    if (ec) where = written;
    // The directory as the system resolves it (its links, "..", "."), then the name.
    std::filesystem::path directory = std::filesystem::weakly_canonical(where.parent_path(), ec);
    if (ec) directory = where.parent_path().lexically_normal();
    return {0, 0, (directory / where.filename()).lexically_normal().string()};
}

}  // namespace

std::optional<std::pair<std::size_t, std::size_t>> same_file_with_an_output(
    std::span<const NamedFile> files) {
    std::vector<std::pair<Identity, std::size_t>> sorted;
    sorted.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        sorted.emplace_back(identity_of(files[i].file), i);
    std::sort(sorted.begin(), sorted.end());
    std::optional<std::pair<std::size_t, std::size_t>> first;
    for (std::size_t start = 0; start < sorted.size();) {
        std::size_t end = start + 1;
        while (end < sorted.size() && sorted[end].first == sorted[start].first)
            ++end;
        // Within one file, by the order given: the first name, and the first output after it
        // (or the first name after an output that comes first).
        const std::size_t earliest = sorted[start].second;
        for (std::size_t k = start + 1; k < end; ++k) {
            const std::size_t later = sorted[k].second;
            if (!files[earliest].output && !files[later].output) continue;
            if (!first || later < first->second) first = std::pair{earliest, later};
            break;
        }
        start = end;
    }
    return first;
}

}  // namespace velvetreel::host
