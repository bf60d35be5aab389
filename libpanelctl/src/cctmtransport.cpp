#include "cctmtransport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "cctmstatefile.h"
#include "ctmcodec.h"
#include "ctmstate.h"
#include "qrmstatus.h"
#include "vmon.h"
#include "vmonbytes.h"
#include "vmonmodel.h"

namespace panelctl {

namespace {

constexpr int kMatrixInForce = 212;
constexpr int kSlotFlags = 211;

bool Same(const double* a, const double* b)
{
    return std::equal(a, a + 9, b);
}

class CCtmTransportDevice : public CTransportDevice {
public:
    CCtmTransportDevice(std::unique_ptr<ctm::CCtmStateFile> file,
                        std::shared_ptr<ctm::CCtmDisplay> display, std::uint32_t output)
        : m_file(std::move(file)), m_display(std::move(display)), m_output(output)
    {
    }

    std::int32_t GetFixedData(int page, int code, std::int32_t* length) override
    {
        return ToQrm(m_file->Update(
            [&](ctm::CtmState& s) { return vmon::HostGetFixedData(s.model, page, code, length); }));
    }

    std::int32_t GetValue(int page, int code, std::uint32_t* value) override
    {
        return ToQrm(m_file->Update([&](ctm::CtmState& s) {
            if (page == vmon::kPageExt && code == kSlotFlags) {
                ctm::CtmItems shown{};
                const std::int32_t st = Reconcile(s, shown);
                if (st != vmon::kStatusOk) {
                    return st;
                }
            }
            return vmon::HostGetValue(s.model, page, code, value, vmon::NowNs());
        }));
    }

    std::int32_t SetValue(int page, int code, std::uint32_t value) override
    {
        return ToQrm(Write([&](vmon::VmonState& m) {
            return vmon::HostSetValue(m, page, code, value, vmon::NowNs());
        }));
    }

    std::int32_t GetArray(int page, int code, std::uint8_t* buffer, std::int32_t length) override
    {
        return ToQrm(m_file->Update([&](ctm::CtmState& s) {
            const bool inForce = page == vmon::kPageExt && code == kMatrixInForce;
            ctm::CtmItems shown{};
            if (inForce) {
                const std::int32_t st = Reconcile(s, shown);
                if (st != vmon::kStatusOk) {
                    return st;
                }
            }
            const std::int32_t st =
                vmon::HostGetArray(s.model, page, code, buffer, length, vmon::NowNs());
            if (st == vmon::kStatusOk && inForce) {
                // What the output really shows, as the poll must see it.
                double m[9];
                ctm::DecodeMatrix(shown, m);
                for (int i = 0; i < 9; ++i) {
                    const double v = std::clamp(std::trunc(m[i] * 8192.0), -32768.0, 32767.0);
                    vmon::PutLe16(buffer + 2 * i, static_cast<std::int32_t>(v));
                }
            }
            return st;
        }));
    }

    std::int32_t SetArray(int page, int code, const std::uint8_t* buffer,
                          std::int32_t length) override
    {
        return ToQrm(Write([&](vmon::VmonState& m) {
            return vmon::HostSetArray(m, page, code, buffer, length, vmon::NowNs());
        }));
    }

private:
    // A write as the model takes it; when it changes what the model shows,
    // the output's pipeline follows before the change counts.
    std::int32_t Write(const std::function<std::int32_t(vmon::VmonState&)>& fn)
    {
        return m_file->Update([&](ctm::CtmState& s) -> std::int32_t {
            double before[9];
            vmon::ShownMatrix(s.model, before);
            const std::int32_t st = fn(s.model);
            if (st != vmon::kStatusOk) {
                return st;
            }
            double after[9];
            vmon::ShownMatrix(s.model, after);
            if (Same(before, after)) {
                return vmon::kStatusOk;
            }
            ctm::CtmItems items{};
            if (!ctm::EncodeMatrix(after, items)) {
                return vmon::kStatusBadValue;  // beyond what the driver takes
            }
            const bool luts = s.degammaEntries > 0 && s.gammaEntries > 0 && !s.lutsInPlace;
            switch (m_display->WritePipeline(
                m_output, items, luts ? static_cast<int>(s.degammaEntries) : 0,
                luts ? static_cast<int>(s.gammaEntries) : 0, ctm::kPipelineGamma)) {
                case ctm::WriteResult::Ok:
                    s.lutsInPlace = s.degammaEntries > 0 ? 1 : 0;
                    return vmon::kStatusOk;
                case ctm::WriteResult::Gone:
                    return vmon::kStatusGone;
                default:
                    return vmon::kStatusFailed;
            }
        });
    }

    // The X server may have put the output's matrix back on its own (a
    // hot-plug, a switch of virtual terminals) or someone set it by hand.
    // The model then no longer shows its conversion: the conversion slot
    // counts as switched off, so the next application of a type switches it
    // on and writes the matrix again, as it would on a monitor reset at its
    // own controls.
    std::int32_t Reconcile(ctm::CtmState& s, ctm::CtmItems& shown)
    {
        bool gone = false;
        if (!m_display->ReadCtm(m_output, shown, gone)) {
            return gone ? vmon::kStatusGone : vmon::kStatusFailed;
        }
        double m[9];
        vmon::ShownMatrix(s.model, m);
        ctm::CtmItems expected{};
        if (ctm::EncodeMatrix(m, expected) && expected == shown) {
            return vmon::kStatusOk;
        }
        s.lutsInPlace = 0;
        const std::uint32_t n = vmon::SlotCount(s.model);
        if (n > 0 && n <= 32 && !((s.model.slotFlags >> (n - 1)) & 1u)) {
            s.model.slotFlags |= 1u << (n - 1);
            ++s.model.generation;
        }
        return vmon::kStatusOk;
    }

    std::unique_ptr<ctm::CCtmStateFile> m_file;
    std::shared_ptr<ctm::CCtmDisplay> m_display;
    std::uint32_t m_output;
};

std::string Key(const std::string& name, dev_t dev, ino_t ino)
{
    return "ctm:" + name + ":" + std::to_string(dev) + ":" + std::to_string(ino);
}

}  // namespace

std::shared_ptr<ctm::CCtmDisplay> CCtmTransport::Display()
{
    const char* env = std::getenv("DISPLAY");
    const std::string wanted = env ? ctm::ServerOf(env) : std::string();
    if (m_display && (m_display->Broken() || m_display->Server() != wanted)) {
        m_display.reset();
    }
    if (!m_display && !wanted.empty()) {
        m_display = ctm::CCtmDisplay::Open();
    }
    return m_display;
}

std::vector<std::string> CCtmTransport::Enumerate()
{
    std::vector<std::string> keys;
    std::lock_guard<std::mutex> guard(m_mutex);
    m_paths.clear();
    auto display = Display();
    if (!display) {
        return keys;
    }
    auto outputs = display->ScanOutputs();
    // A server that ended since the last scan shows only now, when the
    // connection is used; one started again under the same name is another
    // server with other outputs.
    if (display->Broken()) {
        m_display.reset();
        display = Display();
        if (!display) {
            return keys;
        }
        outputs = display->ScanOutputs();
    }
    outputs.erase(std::remove_if(outputs.begin(), outputs.end(),
                                 [](const ctm::CtmOutput& o) { return !o.connected || !o.hasCtm; }),
                  outputs.end());
    ctm::AssignIdentities(outputs);
    const std::string dir = ctm::StateDir();
    std::set<std::string> present;
    for (const auto& o : outputs) {
        std::string error;
        const std::string path = ctm::EnsureStateFile(display->Server(), o, error);
        struct stat st {};
        if (path.empty() || stat(path.c_str(), &st) != 0) {
            continue;
        }
        const std::string name = path.substr(dir.size() + 1);
        present.insert(name);
        const std::string key = Key(name, st.st_dev, st.st_ino);
        keys.push_back(key);
        m_paths[key] = path;
    }
    // An output that went away, or shows another monitor now, is unplugged:
    // its state goes, and a monitor that comes back is a new device.
    const std::string prefix = ctm::ServerPrefix(display->Server());
    for (const auto& name : ctm::ListStateFiles()) {
        if (name.compare(0, prefix.size(), prefix) == 0 && !present.count(name)) {
            unlink((dir + "/" + name).c_str());
        }
    }
    return keys;
}

std::unique_ptr<CTransportDevice> CCtmTransport::Open(const std::string& key)
{
    std::shared_ptr<ctm::CCtmDisplay> display;
    std::string path;
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        const auto it = m_paths.find(key);
        if (it == m_paths.end() || !m_display) {
            return nullptr;
        }
        path = it->second;
        display = m_display;
    }
    auto file = ctm::CCtmStateFile::Open(path);
    ctm::CtmState s;
    const std::string name = path.substr(path.rfind('/') + 1);
    if (!file || Key(name, file->FileDevice(), file->FileInode()) != key ||
        file->Snapshot(s) != vmon::kStatusOk ||
        std::string(s.server, strnlen(s.server, sizeof s.server)) != display->Server()) {
        return nullptr;
    }
    return std::make_unique<CCtmTransportDevice>(std::move(file), std::move(display), s.output);
}

}  // namespace panelctl
