#pragma once
// The display pipeline as a transport: every connected RandR output whose
// driver takes a colour transformation matrix is one monitor of the
// multistep class, whose shown matrix is the output's CTM.

#include <map>
#include <memory>
#include <mutex>

#include "libpanelctl/src/ctransport.h"
#include "platform/cctmdisplay.h"

namespace panelctl {

class CCtmTransport : public CTransport {
public:
    std::vector<std::string> Enumerate() override;
    std::unique_ptr<CTransportDevice> Open(const std::string& key) override;

private:
    // The connection to the server DISPLAY names, opened again when that
    // changed or the connection broke; null without a reachable server.
    std::shared_ptr<ctm::CCtmDisplay> Display();

    std::mutex m_mutex;
    std::shared_ptr<ctm::CCtmDisplay> m_display;
    std::map<std::string, std::string> m_paths;  // key -> state file
};

}  // namespace panelctl
