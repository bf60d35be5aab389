#include "imagefile.h"

#include <fstream>
#include <iterator>
#include <vector>

#ifdef HUEWEAVE_SIM_WITH_QT
#include <QImage>
#include <QString>
#endif

namespace {

#ifdef HUEWEAVE_SIM_WITH_QT
bool ReadWithQt(const std::vector<uint8_t>& bytes, RgbImage& image, std::string& error)
{
    QImage picture;
    if (!picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
        error = "not a picture this tool can read (BMP, PNG, ...)";
        return false;
    }
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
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
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    if (LooksLikeBmp(bytes.data(), bytes.size())) {
        if (ReadBmp(bytes.data(), bytes.size(), image, error)) {
            return true;
        }
#ifndef HUEWEAVE_SIM_WITH_QT
        return false;
#endif
    }
#ifdef HUEWEAVE_SIM_WITH_QT
    return ReadWithQt(bytes, image, error);
#else
    error = "only Windows bitmaps can be read (this build has no Qt image readers)";
    return false;
#endif
}
