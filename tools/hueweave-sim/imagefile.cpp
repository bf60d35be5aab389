/*
 * Turns a file or the standard input into an RgbImage. The first 64 KiB decide the path: a bitmap
 * is read as far as its headers say and goes to ReadBmp, while the rest goes to Qt's readers if
 * they are built in and is refused otherwise. Both paths share one CInput and one byte vector that
 * only gets longer, so nothing is read twice and a pipe, which cannot be rewound, works like a
 * file.
 */
#include "tools/hueweave-sim/imagefile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#ifdef HUEWEAVE_SIM_WITH_QT
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#endif

namespace {

// Enough to tell the format and to hold every bitmap header.
constexpr size_t kSniffBytes = 65536;

#ifdef HUEWEAVE_SIM_WITH_QT
// Other formats are compressed or at most as large as a 32-bit bitmap of
// the largest picture; whatever is longer is not read to its end (a device
// such as /dev/zero has none).
constexpr uint64_t kMaxInputBytes = 4 * kMaxImagePixels + kSniffBytes;
#endif

// Owns one descriptor and closes it at the end of its scope. Copying is deleted because two owners
// would close the same descriptor twice.
class CInput {
public:
    // The standard input is duplicated so that the destructor closes the copy and leaves the
    // process's own descriptor open. A failure leaves -1, which Ok reports.
    explicit CInput(const std::string& path)
        : m_fd(path == "-" ? dup(STDIN_FILENO) : open(path.c_str(), O_RDONLY | O_CLOEXEC))
    {
    }
    ~CInput()
    {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;
    bool Ok() const { return m_fd >= 0; }

    // Reads until bytes holds size bytes or the input ends; false on a read
    // error.
    bool FillTo(std::vector<uint8_t>& bytes, uint64_t size)
    {
        // size is the total wanted, not an addition: with 65536 bytes held and a size of 100000,
        // 34464 more are asked for. If enough is already there, nothing is read.
        while (bytes.size() < size) {
            // At most 1 MiB is added per pass, so memory grows with the data that really arrives
            // and not with a size claimed in a header.
            const size_t want =
                static_cast<size_t>(std::min<uint64_t>(size - bytes.size(), 1 << 20));
            const size_t have = bytes.size();
            bytes.resize(have + want);
            const ssize_t n = read(m_fd, bytes.data() + have, want);
            if (n < 0 && errno == EINTR) {
                // Takes back the room made for this read; otherwise its zero bytes would count as
                // input.
                bytes.resize(have);
                continue;
            }
            bytes.resize(have + static_cast<size_t>(n > 0 ? n : 0));
            if (n < 0) {
                return false;
            }
            // An input that ends early is still a success, so callers must look at bytes.size()
            // and not assume that they got size bytes.
            if (n == 0) {
                return true;
            }
        }
        return true;
    }

private:
    int m_fd;
};

#ifdef HUEWEAVE_SIM_WITH_QT
// Expects bytes to hold the start of the input already. image is written only after every check
// has passed, so a failure leaves it unchanged.
bool ReadWithQt(CInput& input, std::vector<uint8_t>& bytes, RgbImage& image, std::string& error)
{
    {
        // The format from the first bytes alone: what no reader knows is not
        // read any further.
        QByteArray head(reinterpret_cast<const char*>(bytes.data()),
                        static_cast<qsizetype>(bytes.size()));
        QBuffer probe(&head);
        probe.open(QIODevice::ReadOnly);
        if (QImageReader::imageFormat(&probe).isEmpty()) {
            error = "not a picture this tool can read (BMP, PNG, ...)";
            return false;
        }
    }
    // One byte more than the limit is asked for: an input of exactly the limit passes, and a
    // longer one shows itself without being read to its end.
    if (!input.FillTo(bytes, kMaxInputBytes + 1)) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (bytes.size() > kMaxInputBytes) {
        error = "larger than the " + std::to_string(kMaxInputBytes) +
                " bytes of the largest picture this tool reads";
        return false;
    }
    // fromRawData does not copy, so bytes must neither change nor go away while the reader is in
    // use.
    QByteArray all = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&all);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Refuses a large picture before its pixels are decoded. The product is taken in 64 bits, as
    // 70000 x 70000 is 4900000000 and overflows an int.
    if (size.isValid() &&
        static_cast<uint64_t>(size.width()) * static_cast<uint64_t>(size.height()) >
            kMaxImagePixels) {
        error = "picture of " + std::to_string(size.width()) + " x " +
                std::to_string(size.height()) + " pixels is larger than the " +
                std::to_string(kMaxImagePixels) + " pixels this tool reads";
        return false;
    }
    QImage picture;
    if (!reader.read(&picture)) {
        error = "not a picture this tool can read (" + reader.errorString().toStdString() + ")";
        return false;
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // Repeats the limit on the decoded picture, because a format that cannot tell its size
    // beforehand skips the check above.
    if (static_cast<uint64_t>(rgb.width()) * static_cast<uint64_t>(rgb.height()) >
        kMaxImagePixels) {
        error = "picture size out of range";
        return false;
    }
    image.width = rgb.width();
    image.height = rgb.height();
    image.pixels.resize(static_cast<size_t>(rgb.width()) * static_cast<size_t>(rgb.height()));
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        // RGB32 keeps 0xFF in the top byte; the mask turns 0xFF102030 into 0x102030.
        for (int x = 0; x < rgb.width(); ++x) {
            image.pixels[static_cast<size_t>(y) * static_cast<size_t>(rgb.width()) +
                         static_cast<size_t>(x)] = line[x] & 0xFFFFFFu;
        }
    }
    return true;
}
#endif

}  // namespace

bool ReadImageFile(const std::string& path, RgbImage& image, std::string& error)
{
    CInput input(path);
    if (!input.Ok()) {
        error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> bytes;
    // An input shorter than this, such as a small icon, is no error and is then held completely.
    if (!input.FillTo(bytes, kSniffBytes)) {
        error = std::string("cannot read: ") + std::strerror(errno);
        return false;
    }
    if (LooksLikeBmp(bytes.data(), bytes.size())) {
        // The bitmap reader's verdict stands: no other reader gets a bitmap
        // it refused, and only as much is read as its headers describe.
        uint64_t needed = 0;
        if (!BmpFileSize(bytes.data(), bytes.size(), needed, error)) {
            return false;
        }
        // Reads nothing when the first block already covers the bitmap. A truncated file gets
        // through as well, and ReadBmp is given the length that was really read.
        if (!input.FillTo(bytes, needed)) {
            error = std::string("cannot read: ") + std::strerror(errno);
            return false;
        }
        return ReadBmp(bytes.data(), bytes.size(), image, error);
    }
#ifdef HUEWEAVE_SIM_WITH_QT
    return ReadWithQt(input, bytes, image, error);
#else
    error = "only Windows bitmaps can be read (this build has no Qt image readers)";
    return false;
#endif
}
