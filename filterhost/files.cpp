/*
 * Reads and writes whole files and picks a picture decoder from a file's first bytes.
 * readFileBytes and writeFileAtomically retry interrupted or short transfers and turn failures
 * into HostError messages that name the path. checkPictureSize and appendRow give decoders a
 * shared size check and row-by-row growth of the samples.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "filterhost/hostError.h"
#include "filterhost/picture.h"
#include "fx/pictureBounds.h"

namespace filterhost {

namespace {

// 4 GiB: larger files are refused before any buffer is made.
constexpr int64_t kMaxFileBytes = int64_t(4) << 30;

// Reads errno, so it must run right after the failing call, before anything else can change errno.
std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, so that a failing close (a full disk on some file systems) is seen.
    bool close() {
        // fd_ is cleared before closing so that the destructor does not close the descriptor
        // again.
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool startsWith(const std::vector<uint8_t>& bytes, std::initializer_list<uint8_t> prefix) {
    if (bytes.size() < prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

void checkPictureSize(int64_t width, int64_t height, const std::string& what) {
    if (width <= 0 || height <= 0)
        throw HostError(what + " has no pixels (" + std::to_string(width) + " x " +
                        std::to_string(height) + ")");
    // The product is computed only after both sides pass kMaxSide, and it is computed in 64 bits.
    if (width > kMaxSide || height > kMaxSide || width * height > kMaxPixels)
        throw HostError(what + " is too large (" + std::to_string(width) + " x " +
                        std::to_string(height) + " pixels)");
}

uint16_t* appendRow(Picture& picture) {
    const size_t row = size_t(picture.width) * size_t(picture.channels);
    std::vector<uint16_t>& samples = picture.samples;
    // The returned row pointer is valid only until the samples grow again.
    samples.reserve(fx::pictureBounds::grownCapacity(samples.size(), row, samples.capacity(),
                                                     size_t(picture.sampleCount())));
    samples.resize(samples.size() + row);
    return samples.data() + samples.size() - row;
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw HostError(systemError("cannot open", path));
    struct stat info {};
    // fstat on the open descriptor checks the file actually being read. Only regular files pass,
    // because a pipe or device gives no usable size.
    if (::fstat(fd.get(), &info) != 0) throw HostError(systemError("cannot read", path));
    if (!S_ISREG(info.st_mode)) throw HostError(path + " is not a regular file");
    if (info.st_size > kMaxFileBytes) throw HostError(path + " is too large");
    std::vector<uint8_t> bytes(size_t(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw HostError(systemError("cannot read", path));
        if (n == 0) break;  // the file shrank while we read it
        done += size_t(n);
    }
    // A file that shrank gives what was there; a file that grew is cut at the size fstat gave.
    bytes.resize(done);
    return bytes;
}

void writeFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The temporary file sits beside the target, so the rename stays on one file system and
    // replaces the target in one step; mkstemp fills in the X's in place.
    std::string temp = path + ".XXXXXX";
    FileDescriptor fd(::mkstemp(temp.data()));
    if (fd.get() < 0) throw HostError(systemError("cannot write", path));
    auto fail = [&](const std::string& message) {
        ::unlink(temp.c_str());
        throw HostError(message);
    };
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(systemError("cannot write", path));
        done += size_t(n);
    }
    // mkstemp makes the file private; give it the usual permissions of a new file.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd.get(), 0666 & ~mask);
    // fsync runs before the rename so the name never points at unwritten contents. On failure,
    // fail removes the temporary file, and FileDescriptor closes it if it is still open.
    if (::fsync(fd.get()) != 0 || !fd.close()) fail(systemError("cannot write", path));
    if (::rename(temp.c_str(), path.c_str()) != 0) fail(systemError("cannot write", path));
}

Picture readPicture(const std::string& path, const ClaimCheck& check) {
    std::vector<uint8_t> bytes = readFileBytes(path);
    // An empty file matches neither signature and gets its own message.
    if (startsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}))
        return decodePng(bytes, path, check);
    if (startsWith(bytes, {0xff, 0xd8})) return decodeJpeg(bytes, path, check);
    if (bytes.empty()) throw HostError(path + " is empty");
    throw HostError(path + " is neither a PNG nor a JPEG picture");
}

}  // namespace filterhost
