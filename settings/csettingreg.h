#pragma once
// The parameter files params.ini and paramF.ini, and the detailed-parameter
// mode. Every read uses the text "nil" as its default: a result of "nil"
// means the key is missing. Results: 0 for success, kFailure for a missing
// value or a simulation type outside 0-3.
//
// A store is made for one piece of work: it reads each file once, at its
// first use, and sees its own writes; each operation writes a file at most
// once. A file larger than kMaxFileBytes (a real one has a few KB) is
// neither read nor written: the defaults apply and one warning says why.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/cinidocument.h"
#include "platform/privateprofile.h"
#include "settings/cregistry.h"

class CMatrix;
class CParameter;

class CSettingReg : public CRegistry {
public:
    static constexpr uint32_t kSuccess = 0;
    static constexpr uint32_t kFailure = 0x80000000;

    static const char* const kParamsFile;
    static const char* const kParamFFile;
    static constexpr std::size_t kMaxFileBytes = 1024 * 1024;

    // Determines (and creates) the parameter folder.
    CSettingReg();
    ~CSettingReg() override;

    // The folder without a trailing slash; empty when none can be had.
    std::string GetParamFolder();

    uint32_t ReadIniInt(const std::string& section, const std::string& key,
                        const std::string& fileName, int32_t& value);
    uint32_t ReadIniDouble(const std::string& section, const std::string& key,
                           const std::string& fileName, double& value);
    uint32_t WriteIniInt(const std::string& section, const std::string& key, int32_t value,
                         const std::string& fileName);
    uint32_t WriteIniDouble(const std::string& section, const std::string& key, double value,
                            const std::string& fileName);

    uint32_t ReadGamma(int32_t type, double& gamma);
    uint32_t ReadVertices(int32_t type, CParameter& parameter);
    uint32_t WriteVertices(int32_t type, const CParameter& parameter);
    uint32_t ReadChromaticity(CMatrix& red, CMatrix& green, CMatrix& blue, CMatrix& white);

    bool IsFullFunction();
    bool IsDetailedMode();

    // Fills and derives the whole parameter set from paramF.ini, with the
    // monitor's four chromaticity values for the panel values missing there
    // (red, green, blue, white: x in the low 16 bits, y in the high, in
    // 1/10000). LoadDetailed (standardloader.h) reads them from a monitor.
    uint32_t LoadDetailedFrom(int32_t type, CParameter& parameter, const uint32_t panel[4]);
    uint32_t SaveDetailed(int32_t type, const CParameter& parameter);

protected:
    std::string m_paramFolder;

private:
    // A parameter file as this store read it: once, at its first use, so
    // that a load of all four types reads each file once.
    struct CFileState {
        hwini::ProfileRead read = hwini::ProfileRead::Missing;
        CIniDocument doc;                          // with this store's own changes
        std::vector<CIniDocument::Entry> pending;  // written at the end of the operation
    };
    // Holds the writes of one operation back until its end, so that they
    // reach each file in one update.
    class CWriteBatch {
    public:
        explicit CWriteBatch(const CSettingReg& store);
        ~CWriteBatch();
        CWriteBatch(const CWriteBatch&) = delete;
        CWriteBatch& operator=(const CWriteBatch&) = delete;

    private:
        const CSettingReg& m_store;
    };

    mutable std::map<std::string, CFileState> m_files;  // by file name
    mutable int m_batchDepth = 0;
    std::string m_folderProblem;  // why there is no folder

    // How a checked read found a key.
    enum class IniRead {
        Found,       // a value the tools would take
        Missing,     // no such key, "nil", or no number at all: its default, written back
        Refused,     // a number the tools would refuse: its default, the file left as it is
        Unreadable,  // the file could not be read: its default, and nothing written back
    };
    CFileState& File(const std::string& fileName) const;
    void Flush() const;
    IniRead ReadIniRaw(const std::string& section, const std::string& key,
                       const std::string& fileName, std::string& text) const;
    IniRead ReadIniReal(const std::string& section, const std::string& key,
                        const std::string& fileName, double& value, double min,
                        bool aboveMin = false) const;
    IniRead ReadIniWhole(const std::string& section, const std::string& key,
                         const std::string& fileName, int32_t& value, int32_t min,
                         int32_t max) const;
    std::string FilePath(const std::string& fileName) const;
    // The key's text with the "nil" default; false when it is "nil".
    bool ReadIniText(const std::string& section, const std::string& key,
                     const std::string& fileName, std::string& text) const;
    void WriteIniText(const std::string& section, const std::string& key, const std::string& text,
                      const std::string& fileName) const;
};
