#include "shell/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

namespace zkv::shell {

namespace fs = std::filesystem;

namespace {

// The process's file mode mask, read without changing it.
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::stoul(line.substr(6), nullptr, 8));
    return 022;
}

// The longest name of a folder entry that file systems take, in bytes.
constexpr std::size_t kMaxNameBytes = 255;

// The system's words for an error and, at the end, its code ("(ENOSPC)"),
// which tells the page why without reading a translated text.
std::string error_text(int err) {
    std::string text = std::strerror(err);
    if (const char* code = ::strerrorname_np(err); code != nullptr) text += std::string(" (") + code + ")";
    return text;
}

}  // namespace

Result<> write_file_atomically(const fs::path& path, std::string_view data, std::optional<mode_t> new_mode) {
    const auto fail = [&](int err) { return failure("cannot write " + path.string() + ": " + error_text(err)); };
    const fs::path dir = path.parent_path();
    // The temporary name is the file's own, cut so that it fits wherever the
    // file's name does.
    const std::string suffix = ".XXXXXX";
    const std::string name = path.filename().string().substr(0, kMaxNameBytes - 1 - suffix.size());
    std::string tmpl = (dir / ("." + name + suffix)).string();
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return fail(errno);
    const auto abandon = [&](int err) {
        ::close(fd);
        ::unlink(tmpl.c_str());
        return fail(err);
    };
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return abandon(n < 0 ? errno : EIO);
        p += n;
        left -= std::size_t(n);
    }
    // mkstemp makes the file 0600: give it the mode of the file it replaces,
    // or the one asked for a new file.
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777)
                                                             : new_mode.value_or(0666 & ~current_umask());
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return abandon(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return fail(err);
    }
    if (::rename(tmpl.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmpl.c_str());
        return fail(err);
    }
    // The rename itself must reach the disk too.
    if (const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return success();
}

}  // namespace zkv::shell
