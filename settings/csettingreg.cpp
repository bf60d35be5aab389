/*
 * Loads and saves simulation parameters in two INI files, working on one in-memory document per
 * file that is read at first use. Each checked read ends as found, missing, refused or unreadable,
 * and that outcome decides whether a default is merely used or also written back. Writes change
 * the document and queue an entry; the queue goes to disk when the outermost CWriteBatch ends, or
 * at once when none is open. A file that could not be read, or is too large, takes no writes from
 * this object.
 */
#include "settings/csettingreg.h"

#include <array>
#include <cstdio>
#include <limits>

#include "engine/cmatrix.h"
#include "engine/cparameter.h"
#include "engine/simulationtype.h"
#include "platform/filetrace.h"
#include "platform/hwpaths.h"
#include "platform/privateprofile.h"
#include "settings/numbertext.h"

const char* const CSettingReg::kParamsFile = "params.ini";
const char* const CSettingReg::kParamFFile = "paramF.ini";

namespace {

// Works both ways: ReadIniText hands it out when there is no value, and a value stored with
// exactly this text counts as missing.
constexpr const char* kNil = "nil";
constexpr size_t kValueBuffer = 256;  // 255 characters and the terminating zero
constexpr double kDefaultGamma = 2.2;
constexpr int32_t kDefaultDegree = 100;

constexpr const char* kFullFunctionSection = "{3C1F0B7A-5D42-4e8b-A6E9-12F4C07D9B3E}";

// The three helpers below list fields, values and defaults in this same order, and loops use one
// index for all of them. A change in one place alone would store a vertex under another's key.
constexpr std::array<const char*, 6> kVertexKeys = {"POINT1R", "POINT1G", "POINT1B",
                                                    "POINT2R", "POINT2G", "POINT2B"};

std::array<int32_t*, 6> VertexFields(CParameter& p)
{
    return {&p.m_point1R, &p.m_point1G, &p.m_point1B, &p.m_point2R, &p.m_point2G, &p.m_point2B};
}

std::array<int32_t, 6> VertexValues(const CParameter& p)
{
    return {p.m_point1R, p.m_point1G, p.m_point1B, p.m_point2R, p.m_point2G, p.m_point2B};
}

std::array<int32_t, 6> VertexDefaultsOf(const VertexDefaults& d)
{
    return {d.point1R, d.point1G, d.point1B, d.point2R, d.point2G, d.point2B};
}

// One kChromaticity entry: the INI key and the number used when the file gives no usable one.
struct ChromaKey {
    const char* key;
    double fallback;
};

// Key, then default, in the order they are read: x and y of red, green, blue, white.
constexpr std::array<ChromaKey, 8> kChromaticity = {{{"Rx", 0.64},
                                                     {"Ry", 0.33},
                                                     {"Gx", 0.3},
                                                     {"Gy", 0.6},
                                                     {"Bx", 0.15},
                                                     {"By", 0.06},
                                                     {"Wx", 0.3127},
                                                     {"Wy", 0.329}}};

// Indexed by 2 * c + xy, where c counts red, green, blue, white and xy is 0 for x and 1 for y:
// blue's y is 2 * 2 + 1 = 5, "Panel By".
constexpr std::array<const char*, 8> kPanelKeys = {"Panel Rx", "Panel Ry", "Panel Gx", "Panel Gy",
                                                   "Panel Bx", "Panel By", "Panel Wx", "Panel Wy"};

// Row and column count from 0 and follow each other without a separator: row 1, column 2 of
// "XYZ2LMS" is "XYZ2LMS_12".
std::string MatrixKey(const char* stem, int row, int col)
{
    return std::string(stem) + "_" + std::to_string(row) + std::to_string(col);
}

// An element of a matrix that may not have the expected shape.
double ElementOr0(const CMatrix& m, int row, int col)
{
    return (row < m.Rows() && col < m.Cols()) ? m(row, col) : 0.0;
}

// Callers assign elements by index right afterwards, so the shape must be right first. A matrix
// that already fits keeps its elements.
void Ensure(CMatrix& m, int16_t rows, int16_t cols)
{
    if (m.Rows() != rows || m.Cols() != cols) {
        m = CMatrix(rows, cols);
    }
}

// These two stand for "no lower limit", and the read methods also compare against them to word
// their trace. The negated max is needed because min() of a double is the smallest positive normal
// number.
constexpr double kAnyReal = -std::numeric_limits<double>::max();
constexpr int32_t kAnyInt = std::numeric_limits<int32_t>::min();

// Trouble with a file is met at every load; it is said once.
void SettingsTrace(const std::string& line)
{
    FileTraceOnce(line);
}

}  // namespace

CSettingReg::CSettingReg()
{
    // The reason for a missing folder is kept, as it is WriteIniText that reports it, when a value
    // cannot be saved.
    m_paramFolder = hwpaths::ParamFolder(&m_folderProblem);
}

CSettingReg::~CSettingReg()
{
    Flush();
}

std::string CSettingReg::GetParamFolder()
{
    // Looks the folder up afresh, without a store object, and drops the reason when there is none.
    return hwpaths::ParamFolder();
}

std::string CSettingReg::FilePath(const std::string& fileName) const
{
    // Without a folder there is no file: reads find nothing, writes do
    // nothing (rather than landing in the root folder).
    return m_paramFolder.empty() ? std::string() : m_paramFolder + "/" + fileName;
}

// Batches nest by counting. When ReadVertices calls WriteVertices the depth goes to 2, the inner
// end brings it back to 1, and the disk write waits for the outer end. A batch works on the store
// itself and must end before the store goes.
CSettingReg::CWriteBatch::CWriteBatch(const CSettingReg& store) : m_store(store)
{
    ++m_store.m_batchDepth;
}

CSettingReg::CWriteBatch::~CWriteBatch()
{
    if (--m_store.m_batchDepth == 0) {
        m_store.Flush();
    }
}

// Reads the file once per store object; later calls get the cached state, so changes made by
// others meanwhile are not noticed here. It is const because reads fill the cache too.
CSettingReg::CFileState& CSettingReg::File(const std::string& fileName) const
{
    const auto known = m_files.find(fileName);
    if (known != m_files.end()) {
        return known->second;
    }
    CFileState& file = m_files[fileName];
    const std::string path = FilePath(fileName);
    if (path.empty()) {
        // No folder: the fresh entry stays in the map without a disk read, and the next call finds
        // it there.
        return file;
    }
    std::string error;
    file.read = hwini::ReadProfileDocument(path, file.doc, &error, kMaxFileBytes);
    // Its defaults are used; written back, they would replace the values
    // it holds.
    if (file.read == hwini::ProfileRead::Unreadable) {
        SettingsTrace("parameter file " + error +
                      "; the defaults are used and none is written to it");
    } else if (file.read == hwini::ProfileRead::TooLarge) {
        SettingsTrace("parameter file " + error +
                      " (a real one has a few KB); it is neither read nor written, the defaults "
                      "are used");
    }
    return file;
}

void CSettingReg::Flush() const
{
    for (auto& [fileName, file] : m_files) {
        // A file that was only read has no entries, so it is not touched.
        if (file.pending.empty()) {
            continue;
        }
        std::string error;
        CIniDocument written;
        if (hwini::WriteProfileStrings(FilePath(fileName), file.pending, &error, kMaxFileBytes,
                                       &written)) {
            // Later reads answer from the document the write handed back, not from the one read at
            // first.
            file.doc = std::move(written);
        } else if (!error.empty()) {
            SettingsTrace("parameter file not written: " + error + "; its values are not saved");
        }
        // Happens after a failed write too: the entries are not tried again, though the cached
        // document still holds them, so this object keeps using the new values.
        file.pending.clear();
    }
}

// Reduces the outcomes of ReadIniRaw to found or not, for callers that write no defaults back.
bool CSettingReg::ReadIniText(const std::string& section, const std::string& key,
                              const std::string& fileName, std::string& text) const
{
    if (ReadIniRaw(section, key, fileName, text) == IniRead::Found) {
        return true;
    }
    text = kNil;
    return false;
}

CSettingReg::IniRead CSettingReg::ReadIniRaw(const std::string& section, const std::string& key,
                                             const std::string& fileName, std::string& text) const
{
    text.clear();
    const CFileState& file = File(fileName);
    // A file that does not exist still goes on to the lookup, as its document may hold values set
    // through this object.
    switch (file.read) {
        case hwini::ProfileRead::Unreadable:
        case hwini::ProfileRead::TooLarge:
            return IniRead::Unreadable;
        case hwini::ProfileRead::Found:
        case hwini::ProfileRead::Missing:
            break;
    }
    if (!file.doc.Get(section, key, text)) {
        text.clear();
        return IniRead::Missing;
    }
    // Longer values are cut to 255 bytes without notice, before they are compared or parsed.
    if (text.size() > kValueBuffer - 1) {
        text.resize(kValueBuffer - 1);
    }
    return text == kNil ? IniRead::Missing : IniRead::Found;
}

// Sets value only when the result is Found, so callers supply the default for the other outcomes.
// With min 0 and aboveMin, "2.4" is Found, "0" is a number but out of range and thus Refused, and
// "abc" is Missing, which lets the caller write a default over it.
CSettingReg::IniRead CSettingReg::ReadIniReal(const std::string& section, const std::string& key,
                                              const std::string& fileName, double& value,
                                              double min, bool aboveMin) const
{
    std::string text;
    const IniRead found = ReadIniRaw(section, key, fileName, text);
    if (found != IniRead::Found) {
        return found;
    }
    double v = 0.0;
    if (hwnumber::ParseExactDouble(text, v) && (aboveMin ? v > min : v >= min)) {
        value = v;
        return IniRead::Found;
    }
    // A number the user wrote stays for them to correct; only a value with
    // no number in it at all is replaced by the default.
    const bool numeric = hwnumber::StartsWithNumber(text);
    // The wording knows two cases, no limit and greater than 0; a caller with another bound needs
    // a text of its own here.
    SettingsTrace(FilePath(fileName) + " [" + section + "] " + key + ": \"" + text + "\" is not " +
                  (min == kAnyReal ? std::string("a number") : "a number greater than 0") +
                  "; the default is used" + (numeric ? " and the file is left as it is" : ""));
    return numeric ? IniRead::Refused : IniRead::Missing;
}

// Like ReadIniReal, but both limits are allowed values. For 0 to 100, "100" is Found, "150" is
// Refused and stays in the file, and a text without a leading number is Missing.
CSettingReg::IniRead CSettingReg::ReadIniWhole(const std::string& section, const std::string& key,
                                               const std::string& fileName, int32_t& value,
                                               int32_t min, int32_t max) const
{
    std::string text;
    const IniRead found = ReadIniRaw(section, key, fileName, text);
    if (found != IniRead::Found) {
        return found;
    }
    // The leading number, as the platform's integer read takes it: a
    // hand-written 30.000000 is 30.
    int32_t v = 0;
    const bool numeric = hwnumber::ParseLeadingInt(text, v);
    if (numeric && v >= min && v <= max) {
        value = v;
        return IniRead::Found;
    }
    SettingsTrace(FilePath(fileName) + " [" + section + "] " + key + ": \"" + text + "\" is not " +
                  (min == kAnyInt ? std::string("a whole number")
                                  : "a whole number from " + std::to_string(min) + " to " +
                                        std::to_string(max)) +
                  "; the default is used" + (numeric ? " and the file is left as it is" : ""));
    return numeric ? IniRead::Refused : IniRead::Missing;
}

void CSettingReg::WriteIniText(const std::string& section, const std::string& key,
                               const std::string& text, const std::string& fileName) const
{
    // Tested before File, so that the reason for the missing folder is traced rather than the
    // value silently dropped.
    if (FilePath(fileName).empty()) {
        SettingsTrace("parameter files: " + m_folderProblem + "; their values are not saved");
        return;
    }
    CFileState& file = File(fileName);
    if (file.read == hwini::ProfileRead::Unreadable || file.read == hwini::ProfileRead::TooLarge) {
        return;  // said when it was read
    }
    // Only a Set that returns true queues an entry; otherwise no disk write follows.
    if (!file.doc.Set(section, key, text)) {
        return;
    }
    file.pending.push_back(CIniDocument::Entry{section, key, text});
    // Outside a batch this means one file write per value, so callers that store several values
    // open a CWriteBatch first.
    if (m_batchDepth == 0) {
        Flush();
    }
}

// An absent value gives 0 and kFailure, with no default written. A text that is present gives
// kSuccess whatever ParseInt makes of it, so a caller that needs a valid number must check it.
uint32_t CSettingReg::ReadIniInt(const std::string& section, const std::string& key,
                                 const std::string& fileName, int32_t& value)
{
    std::string text;
    const bool found = ReadIniText(section, key, fileName, text);
    value = found ? hwnumber::ParseInt(text) : 0;
    return found ? kSuccess : kFailure;
}

uint32_t CSettingReg::ReadIniDouble(const std::string& section, const std::string& key,
                                    const std::string& fileName, double& value)
{
    std::string text;
    const bool found = ReadIniText(section, key, fileName, text);
    value = found ? hwnumber::ParseDouble(text) : 0.0;
    return found ? kSuccess : kFailure;
}

// Returns kSuccess even when nothing was saved; trouble shows only in the trace.
uint32_t CSettingReg::WriteIniInt(const std::string& section, const std::string& key, int32_t value,
                                  const std::string& fileName)
{
    WriteIniText(section, key, hwnumber::FormatInt(value), fileName);
    return kSuccess;
}

uint32_t CSettingReg::WriteIniDouble(const std::string& section, const std::string& key,
                                     double value, const std::string& fileName)
{
    WriteIniText(section, key, hwnumber::FormatDouble(value), fileName);
    return kSuccess;
}

// A missing GammaF becomes 2.2 and is written to the file. A stored "0" is refused: 2.2 is used
// but the file keeps its 0. With an unknown type gamma stays untouched.
uint32_t CSettingReg::ReadGamma(int32_t type, double& gamma)
{
    const CWriteBatch batch(*this);
    const SimulationTypeNames* names = NamesOfSimulationType(type);
    if (!names) {
        return kFailure;
    }
    const std::string section(names->paramsSection);
    const IniRead found = ReadIniReal(section, "GammaF", kParamsFile, gamma, 0.0, true);
    if (found != IniRead::Found) {
        gamma = kDefaultGamma;
    }
    if (found == IniRead::Missing) {
        WriteIniDouble(section, "GammaF", gamma, kParamsFile);
    }
    return kSuccess;
}

uint32_t CSettingReg::ReadVertices(int32_t type, CParameter& parameter)
{
    const SimulationTypeNames* names = NamesOfSimulationType(type);
    if (!names) {
        return kFailure;
    }
    // Degree and transformation are not read from this file: they are set to 100 and to the type
    // itself, whatever the parameter held before.
    parameter.m_degree = kDefaultDegree;
    parameter.m_transformation = type;
    const auto defaults = VertexDefaultsOf(*DefaultVertices(parameter.m_transformation));
    const auto fields = VertexFields(parameter);
    const std::string section(names->paramsSection);
    const CWriteBatch batch(*this);
    // Remembers which keys to fill in, for the case where another key holds a refused value and
    // the six cannot be written together.
    std::array<bool, kVertexKeys.size()> missing{};
    bool anyMissing = false;
    bool refused = false;
    bool unreadable = false;
    for (size_t i = 0; i < kVertexKeys.size(); ++i) {
        int32_t v = 0;
        switch (ReadIniWhole(section, kVertexKeys[i], kParamsFile, v, 0, 100)) {
            case IniRead::Found:
                *fields[i] = v;
                break;
            case IniRead::Missing:
                *fields[i] = defaults[i];
                missing[i] = true;
                anyMissing = true;
                break;
            case IniRead::Refused:
                *fields[i] = defaults[i];
                refused = true;
                break;
            case IniRead::Unreadable:
                *fields[i] = defaults[i];
                unreadable = true;
                break;
        }
    }
    // Either nothing needs filling in, or the file takes no writes.
    if (!anyMissing || unreadable) {
        return kSuccess;
    }
    // With no refused value all six can be written together; those that were found are stored
    // again as plain whole numbers. Example: only POINT1R = 30 is present, so it is kept and the
    // other five receive their defaults.
    if (!refused) {
        WriteVertices(type, parameter);
        return kSuccess;
    }
    // The default of a refused value would replace what the user wrote.
    for (size_t i = 0; i < kVertexKeys.size(); ++i) {
        if (missing[i]) {
            WriteIniInt(section, kVertexKeys[i], defaults[i], kParamsFile);
        }
    }
    return kSuccess;
}

uint32_t CSettingReg::WriteVertices(int32_t type, const CParameter& parameter)
{
    // Turns the six values into a single file write, or leaves that to the batch of a caller such
    // as ReadVertices.
    const CWriteBatch batch(*this);
    const SimulationTypeNames* names = NamesOfSimulationType(type);
    if (!names) {
        return kFailure;
    }
    const std::string section(names->paramsSection);
    const auto values = VertexValues(parameter);
    for (size_t i = 0; i < kVertexKeys.size(); ++i) {
        WriteIniInt(section, kVertexKeys[i], values[i], kParamsFile);
    }
    return kSuccess;
}

uint32_t CSettingReg::ReadChromaticity(CMatrix& red, CMatrix& green, CMatrix& blue, CMatrix& white)
{
    const CWriteBatch batch(*this);
    CMatrix* targets[4] = {&red, &green, &blue, &white};
    for (CMatrix* m : targets) {
        Ensure(*m, 1, 2);
    }
    // Each pair of entries fills one matrix: i = 5 is "By", so i / 2 = 2 selects blue and i % 2 =
    // 1 its y column.
    for (size_t i = 0; i < kChromaticity.size(); ++i) {
        double v = 0.0;
        const IniRead found =
            ReadIniReal("chromaticity", kChromaticity[i].key, kParamsFile, v, kAnyReal);
        if (found != IniRead::Found) {
            v = kChromaticity[i].fallback;
        }
        // Refused and unreadable values use the fallback for this load only; the file is not
        // changed.
        if (found == IniRead::Missing) {
            WriteIniDouble("chromaticity", kChromaticity[i].key, v, kParamsFile);
        }
        (*targets[i / 2])(0, static_cast<int>(i % 2)) = v;
    }
    return kSuccess;
}

bool CSettingReg::IsFullFunction()
{
    int32_t v = 0;
    // Only a stored 1 switches it on. A missing key or file gives kFailure and so false, and no
    // default is written.
    return ReadIniInt(kFullFunctionSection, "Full Function", kParamsFile, v) == kSuccess && v == 1;
}

bool CSettingReg::IsDetailedMode()
{
    // Two keys in two files must both be 1. The full-function switch in params.ini is tested
    // first, so paramF.ini is not looked at while it is off.
    int32_t v = 0;
    return IsFullFunction() &&
           ReadIniInt("CTRL", "Detailed Parameter", kParamFFile, v) == kSuccess && v == 1;
}

// The order of steps matters: CalcRgbToXyz needs the chromaticities and the Judd-Vos flag,
// CalcLmsToLms the matrices, transformation, vertices and gains, and CalcCompression comes last,
// after its flag. An unknown type returns kFailure before the parameter is changed. panel holds
// one packed word each for red, green, blue and white.
uint32_t CSettingReg::LoadDetailedFrom(int32_t type, CParameter& parameter, const uint32_t panel[4])
{
    const CWriteBatch batch(*this);
    const SimulationTypeNames* names = NamesOfSimulationType(type);
    if (!names) {
        return kFailure;
    }
    const std::string section(names->paramFSection);

    // 1. Panel chromaticities, the monitor's where the file has none.
    CMatrix* chroma[4] = {&parameter.m_chromaRed, &parameter.m_chromaGreen, &parameter.m_chromaBlue,
                          &parameter.m_chromaWhite};
    for (int c = 0; c < 4; ++c) {
        Ensure(*chroma[c], 1, 2);
        // Each word carries x in its low and y in its high 16 bits, in units of 0.0001: 0x0CE41900
        // gives 6400 and 3300, so x = 0.64 and y = 0.33.
        const double monitor[2] = {(panel[c] & 0xffff) / 10000.0, (panel[c] >> 16) / 10000.0};
        for (int xy = 0; xy < 2; ++xy) {
            double v = 0.0;
            if (ReadIniReal(section, kPanelKeys[static_cast<size_t>(2 * c + xy)], kParamFFile, v,
                            kAnyReal) != IniRead::Found) {
                // The monitor's value is used but not written to the file, so another monitor's
                // own values can still apply at a later load.
                v = monitor[xy];
            }
            (*chroma[c])(0, xy) = v;
        }
    }
    int32_t flag = 0;
    if (ReadIniWhole(section, "Judd-Vos", kParamFFile, flag, kAnyInt, INT32_MAX) !=
        IniRead::Found) {
        // Without a usable value the flag is on; of the stored numbers, 0 is the one that turns it
        // off.
        flag = 1;
    }
    parameter.m_juddVos = flag != 0 ? 1 : 0;
    parameter.CalcRgbToXyz();

    // 2. and 3. The cone matrices, element by element; defaults written back.
    CParameter reference;
    // The default matrix is built in a separate object, so that fetching it does not overwrite
    // anything in the parameter being loaded.
    reference.SetSmithPokorny();
    const CMatrix identity = CMatrix::Identity(3);
    struct {
        const char* stem;
        CMatrix* target;
        const CMatrix* fallback;
    } matrices[2] = {{"XYZ2LMS", &parameter.m_xyzToLms, &reference.m_xyzToLms},
                     {"LMS2LMS", &parameter.m_lmsToLms, &identity}};
    for (auto& m : matrices) {
        Ensure(*m.target, 3, 3);
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const std::string key = MatrixKey(m.stem, r, c);
                double v = 0.0;
                const IniRead found = ReadIniReal(section, key, kParamFFile, v, kAnyReal);
                if (found != IniRead::Found) {
                    v = (*m.fallback)(r, c);
                }
                // Decided per element: one missing key is filled in while its neighbours keep the
                // file's numbers.
                if (found == IniRead::Missing) {
                    WriteIniDouble(section, key, v, kParamFFile);
                }
                (*m.target)(r, c) = v;
            }
        }
    }

    // 4. Degree, transformation and vertices; nothing written back.
    if (ReadIniWhole(section, "DEGREE", kParamFFile, parameter.m_degree, 0, 100) !=
        IniRead::Found) {
        // The read leaves the field alone unless it finds a value, so without this line a degree
        // from an earlier load would remain.
        parameter.m_degree = kDefaultDegree;
    }
    // Any whole number: one outside 0-3 has a meaning of its own (no vertex
    // defaults, the stored matrix kept).
    if (ReadIniWhole(section, "LMS2LMS select", kParamFFile, parameter.m_transformation, kAnyInt,
                     INT32_MAX) != IniRead::Found) {
        parameter.m_transformation = type;
    }
    // Chosen by the transformation just read, not by type, so a section may select another type's
    // default vertices.
    const VertexDefaults* defaults = DefaultVertices(parameter.m_transformation);
    const auto fields = VertexFields(parameter);
    for (size_t i = 0; i < kVertexKeys.size(); ++i) {
        int32_t v = 0;
        if (ReadIniWhole(section, kVertexKeys[i], kParamFFile, v, 0, 100) == IniRead::Found) {
            *fields[i] = v;
        } else if (defaults) {
            *fields[i] = VertexDefaultsOf(*defaults)[i];
        }
        // An unknown transformation has no default row: the field keeps its value.
    }

    // 5. to 8. The file's vertices are the whole plane: unit gains. The
    // monitor's white gains are never read on this path, and a set that was
    // never loaded the normal way has no gains at all (0 would put both
    // vertices on black, so every projection below would be skipped and the
    // file's matrix written as it stands); gains left from an earlier normal
    // load would make the same file derive another matrix.
    parameter.ResetGains();
    // Must follow ResetGains and the vertices, since it derives the matrix from them.
    parameter.CalcLmsToLms();
    const IniRead gamma = ReadIniReal(section, "GammaF", kParamFFile, parameter.m_gamma, 0.0, true);
    if (gamma != IniRead::Found) {
        parameter.m_gamma = kDefaultGamma;
    }
    if (gamma == IniRead::Missing) {
        WriteIniDouble(section, "GammaF", parameter.m_gamma, kParamFFile);
    }
    if (ReadIniWhole(section, "Use Compress", kParamFFile, flag, kAnyInt, INT32_MAX) !=
        IniRead::Found) {
        // flag still holds the Judd-Vos value when nothing was found, so it must be cleared here.
        flag = 0;
    }
    parameter.m_useCompress = flag != 0 ? 1 : 0;
    parameter.CalcCompression();
    return kSuccess;
}

// Writes the same section and keys that LoadDetailedFrom reads, so a saved set can be loaded
// again. The batch gathers 37 values, among them 8 chromaticities, 18 matrix elements and 6
// vertices, into one write of paramF.ini.
uint32_t CSettingReg::SaveDetailed(int32_t type, const CParameter& parameter)
{
    const CWriteBatch batch(*this);
    const SimulationTypeNames* names = NamesOfSimulationType(type);
    if (!names) {
        return kFailure;
    }
    const std::string section(names->paramFSection);
    const CMatrix* chroma[4] = {&parameter.m_chromaRed, &parameter.m_chromaGreen,
                                &parameter.m_chromaBlue, &parameter.m_chromaWhite};
    for (int c = 0; c < 4; ++c) {
        for (int xy = 0; xy < 2; ++xy) {
            // The parameter is const and its matrices may not have been shaped yet; ElementOr0
            // then stores 0 instead of reading outside them.
            WriteIniDouble(section, kPanelKeys[static_cast<size_t>(2 * c + xy)],
                           ElementOr0(*chroma[c], 0, xy), kParamFFile);
        }
    }
    WriteIniInt(section, "Judd-Vos", parameter.m_juddVos ? 1 : 0, kParamFFile);
    for (const auto& [stem, m] :
         {std::pair<const char*, const CMatrix*>{"XYZ2LMS", &parameter.m_xyzToLms},
          std::pair<const char*, const CMatrix*>{"LMS2LMS", &parameter.m_lmsToLms}}) {
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                WriteIniDouble(section, MatrixKey(stem, r, c), ElementOr0(*m, r, c), kParamFFile);
            }
        }
    }
    // Stored without a range check. LoadDetailedFrom accepts 0 to 100, so a degree of 120 would be
    // refused there and 100 used; the vertices below have the same range, and gamma must be above
    // 0.
    WriteIniInt(section, "DEGREE", parameter.m_degree, kParamFFile);
    WriteIniInt(section, "LMS2LMS select", parameter.m_transformation, kParamFFile);
    const auto values = VertexValues(parameter);
    for (size_t i = 0; i < kVertexKeys.size(); ++i) {
        WriteIniInt(section, kVertexKeys[i], values[i], kParamFFile);
    }
    WriteIniDouble(section, "GammaF", parameter.m_gamma, kParamFFile);
    WriteIniInt(section, "Use Compress", parameter.m_useCompress ? 1 : 0, kParamFFile);
    return kSuccess;
}
