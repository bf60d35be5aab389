/*
 * Serves monitors whose state is held in state files, with reads and writes both run as updates of
 * the model in the file. A scan lists the state files of the current GNOME server and gives each a
 * key made of file name, device number and inode. Opening works only for keys of the latest scan,
 * and the device it returns owns its state file. The mutex guards the scan results, not the
 * accesses to an opened device.
 */
#include "libpanelctl/src/cgnometransport.h"

#include <sys/stat.h>

#include "libpanelctl/model/cctmstatefile.h"
#include "libpanelctl/model/ctmstate.h"
#include "libpanelctl/model/gnomeoutputs.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonmodel.h"
#include "libpanelctl/src/qrmstatus.h"

namespace panelctl {

namespace {

class CGnomeTransportDevice : public CTransportDevice {
public:
    explicit CGnomeTransportDevice(std::unique_ptr<ctm::CCtmStateFile> file)
        : m_file(std::move(file))
    {
    }

    std::int32_t GetFixedData(int page, int code, std::int32_t* length) override
    {
        return Model(
            [&](vmon::VmonState& m) { return vmon::HostGetFixedData(m, page, code, length); });
    }
    std::int32_t GetValue(int page, int code, std::uint32_t* value) override
    {
        return Model([&](vmon::VmonState& m) {
            return vmon::HostGetValue(m, page, code, value, vmon::NowNs());
        });
    }
    std::int32_t SetValue(int page, int code, std::uint32_t value) override
    {
        return Model([&](vmon::VmonState& m) {
            return vmon::HostSetValue(m, page, code, value, vmon::NowNs());
        });
    }
    std::int32_t GetArray(int page, int code, std::uint8_t* buffer, std::int32_t length) override
    {
        return Model([&](vmon::VmonState& m) {
            return vmon::HostGetArray(m, page, code, buffer, length, vmon::NowNs());
        });
    }
    std::int32_t SetArray(int page, int code, const std::uint8_t* buffer,
                          std::int32_t length) override
    {
        return Model([&](vmon::VmonState& m) {
            return vmon::HostSetArray(m, page, code, buffer, length, vmon::NowNs());
        });
    }

private:
    // The file is the monitor: the program removes it when GNOME no longer
    // shows the monitor, and the monitor is gone then.
    std::int32_t Model(const std::function<std::int32_t(vmon::VmonState&)>& fn)
    {
        // Only the model part of the state is handed to the access, so the fields beside it stay
        // out of its reach.
        return ToQrm(m_file->Update([&](ctm::CtmState& s) { return fn(s.model); }));
    }

    std::unique_ptr<ctm::CCtmStateFile> m_file;
};

std::string Key(const std::string& name, dev_t dev, ino_t ino)
{
    // A file "a" on device 5 with inode 12 gives "gnome:a:5:12". The prefix keeps these keys apart
    // from other transports' keys, which CPanelCtl looks up in the same table.
    return "gnome:" + name + ":" + std::to_string(dev) + ":" + std::to_string(ino);
}

}  // namespace

std::vector<std::string> CGnomeTransport::Enumerate()
{
    std::vector<std::string> keys;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_paths.clear();
    // Kept for Open, which must check a file's content against the server this scan was made for.
    m_server = ctm::GnomeServer();
    if (m_server.empty()) {
        return keys;
    }
    const std::string dir = ctm::StateDir();
    const std::string prefix = ctm::ServerPrefix(m_server);
    for (const std::string& name : ctm::ListStateFiles()) {
        // A name shorter than the prefix compares unequal too, so it is skipped without a length
        // check.
        if (name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string path = dir + "/" + name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            continue;
        }
        const std::string key = Key(name, st.st_dev, st.st_ino);
        keys.push_back(key);
        m_paths[key] = path;
    }
    return keys;
}

std::unique_ptr<CTransportDevice> CGnomeTransport::Open(const std::string& key)
{
    std::string path;
    std::string server;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto it = m_paths.find(key);
        if (it == m_paths.end()) {
            return nullptr;
        }
        path = it->second;
        server = m_server;
    }
    auto file = ctm::CCtmStateFile::Open(path);
    ctm::CtmState s;
    const std::string name = path.substr(path.rfind('/') + 1);
    // The file may have been replaced since the scan, so the key is built again from the opened
    // file and must match. The null test has to stay first, as the other tests use the file.
    if (!file || Key(name, file->FileDevice(), file->FileInode()) != key ||
        file->Snapshot(s) != vmon::kStatusOk || !ctm::StateOfServer(s, server)) {
        return nullptr;
    }
    return std::make_unique<CGnomeTransportDevice>(std::move(file));
}

}  // namespace panelctl
