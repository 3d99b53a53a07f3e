#pragma once
// Files this program makes for itself (the log file, the log's text dump):
// never through a symbolic link, and in a folder of our own when the parent
// is shared with other users.
#include <cstdint>
#include <string>

namespace vx {

// A new folder "<prefix>XXXXXX" below `parent`, mode 0700 (mkdtemp). Empty on failure.
[[nodiscard]] std::string MakePrivateFolder(const std::string& parent, const std::string& prefix);

// An open file descriptor, closed with the object.
class COwnFile {
public:
    COwnFile() = default;
    ~COwnFile() { Close(); }
    COwnFile(const COwnFile&) = delete;
    COwnFile& operator=(const COwnFile&) = delete;
    COwnFile(COwnFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    COwnFile& operator=(COwnFile&& other) noexcept;

    // A file that must not exist yet (O_EXCL|O_NOFOLLOW), mode 0600.
    [[nodiscard]] static COwnFile CreateNew(const std::string& path);
    // CreateNew after removing what the path holds; for a folder of our own.
    [[nodiscard]] static COwnFile Replace(const std::string& path);
    // A file to append to, made when missing; a symbolic link is refused (O_NOFOLLOW).
    [[nodiscard]] static COwnFile OpenForAppend(const std::string& path, bool truncate);

    [[nodiscard]] bool IsOpen() const { return fd_ >= 0; }
    [[nodiscard]] bool Write(const std::string& bytes);
    [[nodiscard]] uint64_t Size() const;
    [[nodiscard]] bool Truncate();
    void Close();

private:
    explicit COwnFile(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace vx
