/*
 * Offers the virtual monitors found by the device listing as transport devices, each backed by a
 * regular file. A scan records path and number under a key, and opening looks the key up, opens
 * the path and checks that it is still the same file. The opened device forwards each access and
 * turns the result into a QRM code.
 */
#include "libpanelctl/src/cvmontransport.h"

#include <sys/stat.h>

#include "libpanelctl/libpanelctl.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/src/qrmstatus.h"
#include "vmon/cvmondevice.h"
#include "vmon/vmonbus.h"

namespace panelctl {

namespace {

class CVmonTransportDevice : public CTransportDevice {
public:
    explicit CVmonTransportDevice(std::unique_ptr<vmon::CVmonDevice> dev) : m_dev(std::move(dev)) {}
    std::int32_t GetFixedData(int page, int code, std::int32_t* length) override
    {
        return ToQrm(m_dev->GetFixedData(page, code, length));
    }
    std::int32_t GetValue(int page, int code, std::uint32_t* value) override
    {
        return ToQrm(m_dev->GetValue(page, code, value));
    }
    std::int32_t SetValue(int page, int code, std::uint32_t value) override
    {
        return ToQrm(m_dev->SetValue(page, code, value));
    }
    std::int32_t GetArray(int page, int code, std::uint8_t* buffer, std::int32_t length) override
    {
        return ToQrm(m_dev->GetArray(page, code, buffer, length));
    }
    std::int32_t SetArray(int page, int code, const std::uint8_t* buffer,
                          std::int32_t length) override
    {
        return ToQrm(m_dev->SetArray(page, code, buffer, length));
    }

private:
    std::unique_ptr<vmon::CVmonDevice> m_dev;
};

// The file's identity is part of the key: a device removed and added again
// under the same number is a new device.
std::string Key(unsigned number, dev_t dev, ino_t ino)
{
    // Number 3 on device 5 with inode 12 gives "vmon:3:5:12". The separators matter: without them,
    // different numbers could run together into the same key.
    std::string key = "vmon:";
    key += std::to_string(number);
    key += ':';
    key += std::to_string(dev);
    key += ':';
    key += std::to_string(ino);
    return key;
}

}  // namespace

std::vector<std::string> CVmonTransport::Enumerate()
{
    std::vector<std::string> keys;
    std::lock_guard<std::mutex> guard(m_mutex);
    // Keys of an earlier scan stop opening here unless this scan finds them again. Both maps are
    // cleared and filled together under the lock, so they hold the same keys.
    m_paths.clear();
    m_numbers.clear();
    for (const auto& e : vmon::ListDevices()) {
        struct stat st {};
        // Entries that vanished since the listing, or that are not regular files, get no key.
        if (stat(e.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        const std::string key = Key(e.number, st.st_dev, st.st_ino);
        keys.push_back(key);
        m_paths[key] = e.path;
        m_numbers[key] = e.number;
    }
    return keys;
}

std::unique_ptr<CTransportDevice> CVmonTransport::Open(const std::string& key)
{
    std::string path;
    unsigned number = 0;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto it = m_paths.find(key);
        if (it == m_paths.end()) {
            return nullptr;
        }
        path = it->second;
        // The lookup cannot insert a new entry, because the key was just found in the other map
        // under the same lock.
        number = m_numbers[key];
    }
    auto dev = vmon::CVmonDevice::Open(path);
    // The file behind the name may have been replaced since the scan.
    if (!dev || Key(number, dev->FileDevice(), dev->FileInode()) != key) {
        return nullptr;
    }
    return std::make_unique<CVmonTransportDevice>(std::move(dev));
}

}  // namespace panelctl
