/*
 * Makes owner-only files and folders for this program's own use. MakePrivateFolder gets a fresh
 * 0700 folder from mkdtemp. COwnFile holds one descriptor exclusively, closing it on destruction
 * or when assigned over, and each open adds O_NOFOLLOW and O_CLOEXEC.
 */
#include "platform/OwnFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "platform/Paths.h"

namespace vx {

std::string MakePrivateFolder(const std::string& parent, const std::string& prefix) {
    std::string pattern = JoinPath(parent, prefix + "XXXXXX");
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp rewrites the six X's in place, hence the writable copy of the pattern.
    if (!::mkdtemp(buffer.data())) return {};
    return buffer.data();
}

COwnFile& COwnFile::operator=(COwnFile&& other) noexcept {
    if (this != &other) {
        // Self-assignment is skipped, since closing first would lose the descriptor.
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

COwnFile COwnFile::CreateNew(const std::string& path) {
    return COwnFile(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

COwnFile COwnFile::Replace(const std::string& path) {
    ::unlink(path.c_str());
    return CreateNew(path);
}

COwnFile COwnFile::OpenForAppend(const std::string& path, bool truncate) {
    int flags = O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC | (truncate ? O_TRUNC : 0);
    return COwnFile(::open(path.c_str(), flags, 0600));
}

bool COwnFile::Write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        // A write returning 0 or -1 gives false, leaving any bytes already written in the file.
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

uint64_t COwnFile::Size() const {
    struct stat st{};
    // 0 when fstat fails, the same as an empty file.
    return ::fstat(fd_, &st) == 0 ? uint64_t(st.st_size) : 0;
}

bool COwnFile::Truncate() { return ::ftruncate(fd_, 0) == 0; }

void COwnFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace vx
