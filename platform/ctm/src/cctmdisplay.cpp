/*
 * Writes colour matrices and look-up tables to monitors as RandR output properties and reads them
 * back to tell whether the server holds them. Open connects, checks the RandR version and interns
 * the property atoms that the later calls depend on. ScanOutputs reports what the outputs support,
 * with table sizes in the form that WritePipeline and CurvesHeld take. The connection and the
 * cache of computed curves are shared state under m_mutex: the operations called from outside lock
 * it, while ReadItems, Curve and TablesHold expect it to be held already. It is not recursive, so
 * a helper that locked it again would deadlock.
 */
#include "platform/cctmdisplay.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ctm {

namespace {

using hwx11::Reply;

// EDIDs with extension blocks run to a few hundred bytes; the base block is
// all the pipeline reads, the rest is only carried.
constexpr std::uint32_t kEdidLongs = 256;

// Reads a property that holds a single 32-bit number. A missing atom, a failed request, an absent
// property and one of another format all give 0, which ScanOutputs takes as no stated size.
std::uint32_t ReadSize(xcb_connection_t* c, std::uint32_t output, xcb_atom_t atom)
{
    if (atom == XCB_ATOM_NONE) {
        return 0;
    }
    Reply<xcb_randr_get_output_property_reply_t> r(xcb_randr_get_output_property_reply(
        c, xcb_randr_get_output_property(c, output, atom, XCB_ATOM_ANY, 0, 1, 0, 0), nullptr));
    if (!r || r->format != 32 || r->num_items != 1) {
        return 0;
    }
    std::uint32_t v = 0;
    std::memcpy(&v, xcb_randr_get_output_property_data(r.get()), sizeof v);
    return v;
}

}  // namespace

// Brings different spellings of one local server to the same string and drops the screen number,
// since a connection reaches all screens of a server. "localhost:0.1", "unix:0" and ":0" all
// become ":0", while "box:1.0" becomes "box:1". A name that does not parse comes back unchanged.
std::string ServerOf(const std::string& name)
{
    // An empty name would make the parser read DISPLAY itself.
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (name.empty() || !xcb_parse_display(name.c_str(), &host, &display, &screen)) {
        std::free(host);
        return name;
    }
    std::string server = host ? host : "";
    std::free(host);
    if (server == "unix" || server == "localhost") {
        server.clear();
    }
    return server + ":" + std::to_string(display);
}

std::unique_ptr<CCtmDisplay> CCtmDisplay::Open(const std::string& name)
{
    // An explicit name wins over DISPLAY; with neither there is nothing to connect to and the
    // result is null.
    const char* env = std::getenv("DISPLAY");
    const std::string displayName = name.empty() ? (env ? env : "") : name;
    if (displayName.empty()) {
        return nullptr;
    }
    hwx11::Connection connection = hwx11::Connection::Open(displayName.c_str());
    if (!connection) {
        return nullptr;
    }
    xcb_connection_t* c = connection.get();
    std::unique_ptr<CCtmDisplay> d(new CCtmDisplay);
    // The connection has to be in place before the Atom calls below, which send their requests
    // through m_connection. No lock is needed yet, because no other thread can know the object.
    d->m_connection = std::move(connection);
    d->m_server = ServerOf(displayName);
    Reply<xcb_randr_query_version_reply_t> version(
        xcb_randr_query_version_reply(c, xcb_randr_query_version(c, 1, 5), nullptr));
    // ScanOutputs depends on the request for current screen resources, which RandR gained in 1.3.
    // A major version above 1 passes whatever its minor number is.
    if (!version || (version->major_version == 1 && version->minor_version < 3)) {
        return nullptr;
    }
    d->m_ctm = d->Atom("CTM");
    d->m_degamma = d->Atom("DEGAMMA_LUT");
    d->m_gamma = d->Atom("GAMMA_LUT");
    d->m_degammaSize = d->Atom("DEGAMMA_LUT_SIZE");
    d->m_gammaSize = d->Atom("GAMMA_LUT_SIZE");
    d->m_edid = d->Atom("EDID");
    return d;
}

CCtmDisplay::~CCtmDisplay() = default;

bool CCtmDisplay::Broken()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_connection.Broken();
}

// Asks the server to create the atom if it does not exist yet, so XCB_ATOM_NONE here means that
// the request failed and not that no driver uses the name. Whether an output really has the
// property is settled per output in ScanOutputs.
xcb_atom_t CCtmDisplay::Atom(const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        m_connection.get(),
        xcb_intern_atom(m_connection.get(), 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::vector<CtmOutput> CCtmDisplay::ScanOutputs()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    xcb_connection_t* c = m_connection.get();
    std::vector<CtmOutput> list;
    // Counts in step with the root iterator. Both advance in the loop header, so a screen skipped
    // for want of a reply still uses up its number.
    int screenNumber = 0;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem;
         xcb_screen_next(&it), ++screenNumber) {
        Reply<xcb_randr_get_screen_resources_current_reply_t> res(
            xcb_randr_get_screen_resources_current_reply(
                c, xcb_randr_get_screen_resources_current(c, it.data->root), nullptr));
        if (!res) {
            continue;
        }
        const int n = xcb_randr_get_screen_resources_current_outputs_length(res.get());
        const xcb_randr_output_t* outputs =
            xcb_randr_get_screen_resources_current_outputs(res.get());
        // Every question for every output goes out before the first answer
        // is awaited: one round trip per scan, not per output.
        std::vector<xcb_randr_get_output_info_cookie_t> infos;
        std::vector<xcb_randr_list_output_properties_cookie_t> props;
        for (int i = 0; i < n; ++i) {
            infos.push_back(xcb_randr_get_output_info(c, outputs[i], res->config_timestamp));
            props.push_back(xcb_randr_list_output_properties(c, outputs[i]));
        }
        for (int i = 0; i < n; ++i) {
            CtmOutput o;
            o.screen = screenNumber;
            o.output = outputs[i];
            // Cookies i of both lists belong to outputs[i]. Both replies are collected before
            // either is tested, so skipping an output does not leave an unread reply queued in the
            // connection.
            Reply<xcb_randr_get_output_info_reply_t> info(
                xcb_randr_get_output_info_reply(c, infos[static_cast<std::size_t>(i)], nullptr));
            Reply<xcb_randr_list_output_properties_reply_t> atoms(
                xcb_randr_list_output_properties_reply(c, props[static_cast<std::size_t>(i)],
                                                       nullptr));
            if (!info || !atoms) {
                continue;
            }
            o.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
            o.name.assign(
                reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                static_cast<std::size_t>(xcb_randr_get_output_info_name_length(info.get())));
            const xcb_atom_t* a = xcb_randr_list_output_properties_atoms(atoms.get());
            const int na = xcb_randr_list_output_properties_atoms_length(atoms.get());
            // The None test matters when interning failed: such an atom must count as unsupported
            // and not be looked up in the list.
            const auto has = [&](xcb_atom_t want) {
                return want != XCB_ATOM_NONE && std::find(a, a + na, want) != a + na;
            };
            o.hasCtm = has(m_ctm);
            // The matrix acts on linear light only between a decoding and an encoding table, so
            // one table without the other counts as none.
            o.hasLuts = has(m_degamma) && has(m_gamma);
            // Sizes and EDID each cost a further round trip, so they are fetched just for
            // connected outputs that have the matrix property. Other outputs are still listed,
            // with these fields left at their defaults.
            if (o.hasCtm && o.connected) {
                if (o.hasLuts) {
                    // The cap is applied while the value is still unsigned. A reported 0xFFFFFFFF
                    // becomes 65536 instead of a negative int, and it also bounds the memory a
                    // curve can take: 65536 entries of 8 bytes are 512 KiB.
                    o.degammaEntries = static_cast<int>(
                        std::min<std::uint32_t>(ReadSize(c, o.output, m_degammaSize), 65536));
                    o.gammaEntries = static_cast<int>(
                        std::min<std::uint32_t>(ReadSize(c, o.output, m_gammaSize), 65536));
                    // Without a stated size the driver takes the common 4096.
                    o.degammaEntries = o.degammaEntries ? o.degammaEntries : kLutEntries;
                    o.gammaEntries = o.gammaEntries ? o.gammaEntries : kLutEntries;
                }
                if (has(m_edid)) {
                    // The length is counted in 32-bit units, so 256 of them carry up to 1024
                    // bytes, or eight EDID blocks of 128.
                    Reply<xcb_randr_get_output_property_reply_t> e(
                        xcb_randr_get_output_property_reply(
                            c,
                            xcb_randr_get_output_property(c, o.output, m_edid, XCB_ATOM_ANY, 0,
                                                          kEdidLongs, 0, 0),
                            nullptr));
                    if (e && e->format == 8) {
                        const auto* p = xcb_randr_get_output_property_data(e.get());
                        o.edid.assign(p, p + xcb_randr_get_output_property_data_length(e.get()));
                    }
                }
            }
            list.push_back(std::move(o));
        }
    }
    return list;
}

// Fetches a whole property as raw bytes; the caller holds m_mutex. False with gone set means that
// the output or the property no longer exists. False with gone clear means that no reply came or
// the format is not the expected one. The limit of 1 << 20 units is 4 MiB, well above the largest
// table that ScanOutputs lets through.
bool CCtmDisplay::ReadItems(std::uint32_t output, xcb_atom_t atom, std::uint8_t format,
                            std::vector<std::uint8_t>& bytes, bool& gone)
{
    gone = false;
    xcb_generic_error_t* error = nullptr;
    Reply<xcb_randr_get_output_property_reply_t> r(xcb_randr_get_output_property_reply(
        m_connection.get(),
        xcb_randr_get_output_property(m_connection.get(), output, atom, XCB_ATOM_ANY, 0, 1u << 20,
                                      0, 0),
        &error));
    if (error) {
        // BadOutput: the output itself went away.
        gone = true;
        std::free(error);
        return false;
    }
    if (!r) {
        return false;
    }
    // Tested before the format, because an absent property also reports format 0 and would
    // otherwise pass for a mere mismatch.
    if (r->type == XCB_ATOM_NONE) {
        gone = true;  // the property was deleted
        return false;
    }
    if (r->format != format) {
        return false;
    }
    const auto* p = xcb_randr_get_output_property_data(r.get());
    bytes.assign(p, p + xcb_randr_get_output_property_data_length(r.get()));
    return true;
}

// Succeeds just for a property of exactly 18 items, 72 bytes, so a property of another length
// leaves items untouched. In that case gone stays false, as the output is still there.
bool CCtmDisplay::ReadCtm(std::uint32_t output, CtmItems& items, bool& gone)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    std::vector<std::uint8_t> bytes;
    if (!ReadItems(output, m_ctm, 32, bytes, gone) || bytes.size() != sizeof items) {
        return false;
    }
    std::memcpy(items.data(), bytes.data(), sizeof items);
    return true;
}

// Computes a curve on first use and keeps it under its entry count and exact exponent. Callers
// hold m_mutex and keep two returned references at once, so adding the second curve to m_curves
// must not move the first. Fewer than 2 entries would give an empty curve that is built anew on
// each call; both callers rule that out beforehand.
const std::vector<std::uint16_t>& CCtmDisplay::Curve(int entries, double exponent)
{
    auto& curve = m_curves[{entries, exponent}];
    if (curve.empty()) {
        curve = CurveItems(entries, exponent);
    }
    return curve;
}

// Compares both tables byte for byte with the expected ones, decode against degamma and encode
// against gamma. The size test comes before memcmp so that it cannot read past a shorter table;
// 4096 entries make 32768 bytes. On false, gone comes from the read that ended the loop, and it is
// clear when the contents merely differ.
bool CCtmDisplay::TablesHold(std::uint32_t output, const std::vector<std::uint16_t>& decode,
                             const std::vector<std::uint16_t>& encode, bool& gone)
{
    const std::pair<xcb_atom_t, const std::vector<std::uint16_t>*> tables[] = {{m_degamma, &decode},
                                                                               {m_gamma, &encode}};
    std::vector<std::uint8_t> bytes;
    for (const auto& [atom, want] : tables) {
        if (!ReadItems(output, atom, 16, bytes, gone) ||
            bytes.size() != want->size() * sizeof(std::uint16_t) ||
            std::memcmp(bytes.data(), want->data(), bytes.size()) != 0) {
            return false;
        }
    }
    return true;
}

bool CCtmDisplay::CurvesHeld(std::uint32_t output, int degammaEntries, int gammaEntries,
                             double gamma, bool& gone)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    gone = false;
    // A curve needs two end points. An output without tables has nothing to hold, which is
    // reported as false but not as gone.
    if (degammaEntries < 2 || gammaEntries < 2) {
        return false;
    }
    return TablesHold(output, Curve(degammaEntries, gamma), Curve(gammaEntries, 1.0 / gamma), gone);
}

WriteResult CCtmDisplay::WritePipeline(std::uint32_t output, const CtmItems& items,
                                       int degammaEntries, int gammaEntries, double gamma)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    xcb_connection_t* c = m_connection.get();
    // With either size below 2 just the matrix is written and checked, and any tables on the
    // output stay as they are.
    const bool luts = degammaEntries > 1 && gammaEntries > 1;
    static const std::vector<std::uint16_t> kNone;
    // Both branches name existing vectors, so the reference binds to the cached curve or to kNone
    // without a copy. That is why kNone is static and not a temporary.
    const auto& decode = luts ? Curve(degammaEntries, gamma) : kNone;
    const auto& encode = luts ? Curve(gammaEntries, 1.0 / gamma) : kNone;
    // While the server is grabbed it handles no other client's requests, so none of them can read
    // or change the properties between the writes and find a new matrix beside old tables.
    xcb_grab_server(c);
    std::vector<xcb_void_cookie_t> writes;
    if (luts) {
        // The length counts 16-bit items, not bytes: four per table entry, so 16384 for 4096
        // entries.
        writes.push_back(xcb_randr_change_output_property_checked(
            c, output, m_degamma, XCB_ATOM_INTEGER, 16, XCB_PROP_MODE_REPLACE,
            static_cast<std::uint32_t>(decode.size()), decode.data()));
    }
    writes.push_back(xcb_randr_change_output_property_checked(
        c, output, m_ctm, XCB_ATOM_INTEGER, 32, XCB_PROP_MODE_REPLACE, kItems, items.data()));
    if (luts) {
        writes.push_back(xcb_randr_change_output_property_checked(
            c, output, m_gamma, XCB_ATOM_INTEGER, 16, XCB_PROP_MODE_REPLACE,
            static_cast<std::uint32_t>(encode.size()), encode.data()));
    }
    // The release is queued before any answer is awaited, so the other clients are held up for the
    // batch itself and not for the round trips of the checks below.
    xcb_ungrab_server(c);
    bool failed = false;
    // Runs through all the cookies even after a failure, so that each error is collected here and
    // freed.
    for (auto cookie : writes) {
        if (xcb_generic_error_t* e = xcb_request_check(c, cookie)) {
            failed = true;
            std::free(e);
        }
    }
    // What the server holds now, as every other client will read it; a
    // refused write shows as a difference, a vanished output as gone.
    bool gone = false;
    std::vector<std::uint8_t> bytes;
    if (!ReadItems(output, m_ctm, 32, bytes, gone) || bytes.size() != sizeof items ||
        std::memcmp(bytes.data(), items.data(), sizeof items) != 0) {
        return gone ? WriteResult::Gone : WriteResult::Failed;
    }
    // The matrix can match although a write was refused, for instance when it was already in place
    // or when the refused one was a table. That still counts as a failure.
    if (failed) {
        return WriteResult::Failed;
    }
    if (luts && !TablesHold(output, decode, encode, gone)) {
        return gone ? WriteResult::Gone : WriteResult::Failed;
    }
    return WriteResult::Ok;
}

}  // namespace ctm
