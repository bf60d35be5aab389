#include "monitor/core/featureaccess.h"

#include "libpanelctl/libpanelctl.h"
#include "libpaneltag/libpaneltag.h"
#include "monitor/core/featureids.h"
#include "monitor/core/modeltable.h"

using namespace feature;

namespace {

// Asks one tag of the parsed block with the 4-byte result the tags use.
bool QueryTag(std::uint32_t tag, std::uint32_t& value)
{
    value = 0;
    std::uint32_t size = 4;
    return QrmpGetTagData(&tag, &value, &size) >= 0;
}

bool ParseTags(const std::vector<std::uint8_t>& block)
{
    const auto length = static_cast<std::uint16_t>(block.size());
    return QrmpTagParse(block.data(), &length) >= 0;
}

}  // namespace

int FeatureLength(std::int32_t device, int page, int code)
{
    std::int32_t status = -1;
    std::int32_t length = 0;
    const std::int32_t r =
        QrmGetFixedData(device, page, code, nullptr, nullptr, nullptr, &status, &length);
    if (r < 0 || status != 0 || length < 0) {
        return 0;
    }
    return length == 0 ? 1 : length;
}

bool ReadFeatureValue(std::int32_t device, int page, int code, std::uint32_t& value)
{
    if (FeatureLength(device, page, code) == 0) {
        return false;
    }
    std::uint32_t v = 0;
    if (QrmGetFeatureValue(device, page, code, &v) < 0) {
        return false;
    }
    value = v;
    return true;
}

bool WriteFeatureValue(std::int32_t device, int page, int code, std::uint32_t value)
{
    return FeatureLength(device, page, code) != 0 &&
           QrmSetFeatureValue(device, page, code, value) >= 0;
}

bool ReadFeatureArray(std::int32_t device, int page, int code, std::uint8_t* buffer, int length)
{
    return FeatureLength(device, page, code) != 0 &&
           QrmGetFeatureArray(device, page, code, buffer, length) >= 0;
}

bool WriteFeatureArray(std::int32_t device, int page, int code, const std::uint8_t* buffer,
                       int length)
{
    return FeatureLength(device, page, code) != 0 &&
           QrmSetFeatureArray(device, page, code, buffer, length) >= 0;
}

bool ReadFeatureBytes(std::int32_t device, int page, int code, std::vector<std::uint8_t>& out)
{
    const int length = FeatureLength(device, page, code);
    if (length == 0) {
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    if (QrmGetFeatureArray(device, page, code, bytes.data(), length) < 0) {
        return false;
    }
    out = std::move(bytes);
    return true;
}

std::uint16_t GetColourMode(std::int32_t device)
{
    std::uint32_t value = 0;
    if (!ReadFeatureValue(device, kPageMain, kColourMode, value)) {
        return 0xFFFF;
    }
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

std::uint16_t GetWordFeature(std::int32_t device, int page, int code)
{
    if (FeatureLength(device, page, code) != 2) {
        return 0;
    }
    std::uint32_t value = 0;
    if (QrmGetFeatureValue(device, page, code, &value) < 0) {
        return 0;
    }
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

bool IsMonitorReady(std::int32_t device)
{
    if (FeatureLength(device, kPageMain, kReady) == 0) {
        return true;
    }
    std::uint32_t value = 0;
    const std::int32_t r = QrmGetFeatureValue(device, kPageMain, kReady, &value);
    if (r < 0 && r != QRM_E_NO_ACK) {
        return false;
    }
    return value != kNotReady;
}

bool IsStatusIdle(std::int32_t device)
{
    std::uint32_t value = 0;
    QrmGetFeatureValue(device, kPageExt, kStatus, &value);
    return value < kStatusBusyFrom;
}

bool ShowInformationScreen(std::int32_t device, bool show)
{
    return WriteFeatureValue(device, kPageMain, kOnScreenDisplay,
                             show ? kOsdInformation : kOsdClose);
}

bool ShowMainMenu(std::int32_t device, bool show)
{
    return WriteFeatureValue(device, kPageMain, kOnScreenDisplay, show ? kOsdMainMenu : kOsdClose);
}

bool GetSettingBit15(std::int32_t device, int& out)
{
    std::uint32_t value = 0;
    if (!ReadFeatureValue(device, kPageMain, kSettingBits, value)) {
        return false;
    }
    out = static_cast<int>((value >> 15) & 1u);
    return true;
}

bool SetSettingBit15(std::int32_t device, bool on)
{
    std::uint32_t value = 0;
    if (!ReadFeatureValue(device, kPageMain, kSettingBits, value)) {
        return false;
    }
    value = on ? (value | 0x8000u) : (value & ~0x8000u);
    return WriteFeatureValue(device, kPageMain, kSettingBits, value & 0xFFFF);
}

bool GetSettingBit3State(std::int32_t device, int& out)
{
    if (device == 0) {
        return false;
    }
    std::uint32_t value = 0;
    if (!ReadFeatureValue(device, kPageMain, kSettingBits, value)) {
        return false;
    }
    out = (value & (1u << 3)) ? 2 : 1;
    return true;
}

bool ReadTagBlock(std::int32_t device, std::vector<std::uint8_t>& out)
{
    return ReadFeatureBytes(device, kPageMain, kTagBlock, out);
}

bool HasInformationScreen(std::int32_t device, int& out)
{
    std::vector<std::uint8_t> block;
    if (!ReadTagBlock(device, block) || !ParseTags(block)) {
        return false;
    }
    std::uint32_t value = 0;
    if (!QueryTag(kTagScreens, value)) {
        return false;
    }
    out = (value & kTagInformationBit) ? 1 : 0;
    QrmpReleaseTagData();
    return true;
}

bool ReadIdentity(std::int32_t device, std::string& first, std::string& second)
{
    std::vector<std::uint8_t> bytes;
    if (!ReadFeatureBytes(device, kPageMain, kIdentity, bytes)) {
        return false;
    }
    const std::size_t split = std::min<std::size_t>(8, bytes.size());
    first.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(split));
    second.assign(bytes.begin() + static_cast<std::ptrdiff_t>(split), bytes.end());
    // Blanks first, then NULs: a name padded with blanks and then NULs keeps
    // its blanks, which is how "QV-A02 " is told from "QV-A02".
    while (!second.empty() && second.back() == ' ') {
        second.pop_back();
    }
    while (!second.empty() && second.back() == '\0') {
        second.pop_back();
    }
    return true;
}

bool SetModelColourMode(std::int32_t device, int row)
{
    const ModelTableRow* r = GetModelRow(row);
    if (!r) {
        return false;
    }
    if (r->colourMode == kNoColourMode) {
        return true;
    }
    std::uint32_t value = 0;
    if (!ReadFeatureValue(device, kPageMain, kColourMode, value)) {
        return false;
    }
    if ((value & 0xFFFF) == r->colourMode) {
        return true;
    }
    return QrmSetFeatureValue(device, kPageMain, kColourMode, r->colourMode) >= 0;
}

bool CommitColourModeSetting(std::int32_t device, int row)
{
    switch (row) {
        case 0:
        case 1:
        case kMultistepRow: {
            const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(kColourMode), 0};
            return WriteFeatureArray(device, kPageMain, kCommit, bytes, 2);
        }
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 7:
            return true;
        default:
            return false;
    }
}

bool IsPreMatrixModel(std::int32_t device)
{
    std::string first;
    std::string model;
    if (!ReadIdentity(device, first, model)) {
        return false;
    }
    for (const auto name : kPreMatrixModels) {
        if (model == name) {
            return true;
        }
    }
    return false;
}

int FindModelRow(std::int32_t device, const std::string& modelName)
{
    // Every row is searched: a monitor reporting the name of row 3 to 7 must
    // get its own row (colour mode, matrix method), not the tag fallback.
    for (int row = 0; row < kModelRowCount; ++row) {
        if (modelName == GetModelRow(row)->name) {
            return row;
        }
        if (modelName == kMultistepModelName) {
            return kMultistepRow;
        }
    }
    std::vector<std::uint8_t> block;
    if (!ReadTagBlock(device, block) || !ParseTags(block)) {
        return -1;
    }
    std::uint32_t usable = 0;
    if (!QueryTag(kTagUsable, usable)) {
        return -1;
    }
    int row = -1;
    if (usable & kTagUsableBit) {
        std::uint32_t cls = 0;
        row = (QueryTag(kTagClass, cls) && (cls & kTagMultistepBit)) ? kMultistepRow : kExternalRow;
    }
    QrmpReleaseTagData();
    return row;
}
