#include "libpanelctl/src/cctmtransport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <set>

#include "libpanelctl/model/cctmstatefile.h"
#include "libpanelctl/model/ctmstate.h"
#include "libpanelctl/model/vmon.h"
#include "libpanelctl/model/vmonbytes.h"
#include "libpanelctl/model/vmonmodel.h"
#include "libpanelctl/src/qrmstatus.h"
#include "platform/ctmcodec.h"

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
        return ToQrm(Update(
            [&](ctm::CtmState& s) { return vmon::HostGetFixedData(s.model, page, code, length); }));
    }

    std::int32_t GetValue(int page, int code, std::uint32_t* value) override
    {
        return ToQrm(Update([&](ctm::CtmState& s) {
            if (page == vmon::kPageExt && code == kSlotFlags) {
                ctm::CtmItems shown{};
                bool curvesLost = false;
                const std::int32_t st = Reconcile(s, shown, curvesLost);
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
        return ToQrm(Update([&](ctm::CtmState& s) {
            const bool inForce = page == vmon::kPageExt && code == kMatrixInForce;
            ctm::CtmItems shown{};
            bool curvesLost = false;
            if (inForce) {
                const std::int32_t st = Reconcile(s, shown, curvesLost);
                if (st != vmon::kStatusOk) {
                    return st;
                }
            }
            const std::int32_t st =
                vmon::HostGetArray(s.model, page, code, buffer, length, vmon::NowNs());
            // What the output really shows, as the poll must see it. A matrix
            // whose curves are gone works on encoded values: the conversion
            // is not in force, as the model (its slot now off) says.
            if (st == vmon::kStatusOk && inForce && !curvesLost) {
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
    // The state file is a record of the output, not the output: removed or
    // damaged while the output still shows this monitor, it is put back as
    // last read, as a scan would replace it, and a removed one serves this
    // very access. A damaged one fails the access that found it, as any
    // damaged monitor state does. An output that went away stays unplugged.
    std::int32_t Update(const std::function<std::int32_t(ctm::CtmState&)>& fn)
    {
        ctm::FileProblem problem = ctm::FileProblem::None;
        const std::int32_t st = m_file->Update(fn, &problem);
        std::string error;
        if (problem == ctm::FileProblem::None || !StillShown() || !m_file->Restore(error) ||
            problem == ctm::FileProblem::Damaged) {
            return st;
        }
        return m_file->Update(fn);
    }

    bool StillShown()
    {
        auto last = std::make_unique<ctm::CtmState>();
        m_file->LastState(*last);
        if (!ctm::StateOfServer(*last, m_display->Server())) {
            return false;
        }
        for (const auto& o : m_display->ScanOutputs()) {
            if (o.output == m_output && o.screen == static_cast<int>(last->screen) && o.connected &&
                o.hasCtm && ctm::Fnv1a(o.edid.data(), o.edid.size()) == last->edidHash) {
                return true;
            }
        }
        return false;
    }

    // A write as the model takes it; when it changes what the model shows,
    // the output's pipeline follows before the change counts.
    std::int32_t Write(const std::function<std::int32_t(vmon::VmonState&)>& fn)
    {
        return Update([&](ctm::CtmState& s) -> std::int32_t {
            double before[9];
            vmon::ShownMatrix(s.model, before);
            const std::int32_t st = fn(s.model);
            if (st != vmon::kStatusOk) {
                return st;
            }
            double after[9];
            vmon::ShownMatrix(s.model, after);
            ctm::CtmItems items{};
            const bool encodable = ctm::EncodeMatrix(after, items);
            // Another client may have set its own matrix since the last
            // read, even between two writes of one type switch: each write
            // leaves the output showing the model's matrix.
            if (Same(before, after) && !s.pipelineStale && (!encodable || PipelineHolds(items))) {
                return vmon::kStatusOk;
            }
            if (!encodable) {
                return vmon::kStatusBadValue;  // beyond what the driver takes
            }
            // The LUTs go along unless they still hold the curves: someone
            // else may have put their own there since.
            bool gone = false;
            const bool luts = s.degammaEntries > 0 && s.gammaEntries > 0 &&
                              !(s.lutsInPlace && CurvesHeld(s, gone));
            switch (m_display->WritePipeline(
                m_output, items, luts ? static_cast<int>(s.degammaEntries) : 0,
                luts ? static_cast<int>(s.gammaEntries) : 0, ctm::kPipelineGamma)) {
                case ctm::WriteResult::Ok:
                    s.lutsInPlace = s.degammaEntries > 0 ? 1 : 0;
                    s.pipelineStale = 0;
                    return vmon::kStatusOk;
                case ctm::WriteResult::Gone:
                    return vmon::kStatusGone;
                default:
                    return vmon::kStatusFailed;
            }
        });
    }

    bool PipelineHolds(const ctm::CtmItems& items)
    {
        ctm::CtmItems shown{};
        bool gone = false;
        return m_display->ReadCtm(m_output, shown, gone) && shown == items;
    }

    bool CurvesHeld(const ctm::CtmState& s, bool& gone)
    {
        return m_display->CurvesHeld(m_output, static_cast<int>(s.degammaEntries),
                                     static_cast<int>(s.gammaEntries), ctm::kPipelineGamma, gone);
    }

    // The X server may have put the output's matrix or LUTs back on its own
    // (a hot-plug, a switch of virtual terminals, a new server under the same
    // name) or someone set them by hand. The model then no longer shows its
    // conversion: the conversion slot counts as switched off, so the next
    // application of a type switches it on and writes the pipeline again, as
    // it would on a monitor reset at its own controls. curvesLost: the LUTs
    // no longer hold the curves under a matrix that needs them.
    std::int32_t Reconcile(ctm::CtmState& s, ctm::CtmItems& shown, bool& curvesLost)
    {
        bool gone = false;
        curvesLost = false;
        if (!m_display->ReadCtm(m_output, shown, gone)) {
            return gone ? vmon::kStatusGone : vmon::kStatusFailed;
        }
        double m[9];
        vmon::ShownMatrix(s.model, m);
        ctm::CtmItems expected{};
        const bool matrixHeld = ctm::EncodeMatrix(m, expected) && expected == shown;
        // Under the identity the LUTs cancel out whatever they hold; they
        // only need reading when that is not so, or when they are taken to
        // hold the curves. A matrix that differs sends them again anyway.
        const bool identity = shown == ctm::IdentityItems();
        if (matrixHeld && s.degammaEntries > 0 && s.gammaEntries > 0 &&
            (s.lutsInPlace || !identity) && !CurvesHeld(s, gone)) {
            s.lutsInPlace = 0;
            curvesLost = !identity;
        }
        if (matrixHeld && !curvesLost) {
            s.pipelineStale = 0;
            return vmon::kStatusOk;
        }
        s.lutsInPlace = 0;
        const std::uint32_t n = vmon::SlotCount(s.model);
        if (n > 0 && n <= 32 && !((s.model.slotFlags >> (n - 1)) & 1u)) {
            s.model.slotFlags |= 1u << (n - 1);
            ++s.model.generation;
        }
        vmon::ShownMatrix(s.model, m);
        s.pipelineStale = curvesLost || !ctm::EncodeMatrix(m, expected) || expected != shown;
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
        file->Snapshot(s) != vmon::kStatusOk || !ctm::StateOfServer(s, display->Server())) {
        return nullptr;
    }
    return std::make_unique<CCtmTransportDevice>(std::move(file), std::move(display), s.output);
}

}  // namespace panelctl
