/*
 * Plays the display driver's part on an X server: as a client of its own, it puts colour pipeline
 * properties and an EDID on the first RandR output, then checks what other clients made of them.
 * The constructor connects, picks the output and subscribes to its property events; Give then
 * publishes the properties, and the setters replace or delete single ones. DriverComplaints reads
 * them back and judges their shape, while PipelineChanges counts the notifications since its last
 * call. All of them share one connection and one output, so writes made through this object are
 * counted too.
 */
#include "tests/support/cfakectmdriver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/x11connection.h"

namespace hwtest {

namespace {

using hwx11::Reply;

// Fills one 18-byte EDID descriptor: a five-byte head with the tag, then 13 bytes of text. Longer
// text is cut at 13; shorter text ends in a newline and is padded with spaces, so "LEFT" is
// followed by one newline and eight spaces.
void PutText(std::uint8_t* descriptor, std::uint8_t tag, const std::string& text)
{
    const std::uint8_t head[5] = {0, 0, 0, tag, 0};
    std::memcpy(descriptor, head, 5);
    std::memset(descriptor + 5, ' ', 13);
    const std::size_t n = std::min<std::size_t>(text.size(), 13);
    std::memcpy(descriptor + 5, text.data(), n);
    if (n < 13) {
        descriptor[5 + n] = '\n';
    }
}

// Builds an identity table with four items for each entry: red, green, blue and an unused 0.
// Values are rounded to the nearest step, so three entries give 0, 32768 and 65535. The division
// needs at least two entries.
std::vector<std::uint32_t> StraightLut(int entries)
{
    std::vector<std::uint32_t> straight;
    for (int i = 0; i < entries; ++i) {
        const auto v = static_cast<std::uint32_t>((i * 65535 + (entries - 1) / 2) / (entries - 1));
        straight.insert(straight.end(), {v, v, v, 0});
    }
    return straight;
}

}  // namespace

std::vector<std::uint8_t> MakeEdid(const FakeEdid& e)
{
    std::vector<std::uint8_t> b(128, 0);
    const std::uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    std::memcpy(b.data(), header, 8);
    for (int i = 0; i < 4; ++i) {
        // The serial number is stored low byte first: 0x01020304 becomes 04 03 02 01 in bytes 12
        // to 15.
        b[12 + i] = static_cast<std::uint8_t>(e.serialNumber >> (8 * i));
    }
    // EDID version 1, revision 4.
    b[18] = 1;
    b[19] = 4;
    for (int i = 0; i < 8; ++i) {
        // Each 10-bit coordinate is split: the upper eight bits get a byte of their own from 27
        // on, and the lower two share byte 25 or 26, four coordinates to a byte with the first on
        // top. For i = 0, 655 gives 163 in byte 27 and 0xC0 in byte 25. Values must stay below
        // 1024.
        const std::uint16_t v = e.xy10[static_cast<std::size_t>(i)];
        b[static_cast<std::size_t>(27 + i)] = static_cast<std::uint8_t>(v >> 2);
        b[static_cast<std::size_t>(25 + i / 4)] |=
            static_cast<std::uint8_t>((v & 3) << (6 - 2 * (i % 4)));
    }
    // The descriptor slots start at 54, 72, 90 and 108. Name and serial text take the first ones,
    // and an empty string uses up no slot.
    std::size_t d = 54;
    if (!e.name.empty()) {
        PutText(&b[d], 0xFC, e.name);
        d += 18;
    }
    if (!e.serialText.empty()) {
        PutText(&b[d], 0xFF, e.serialText);
        d += 18;
    }
    for (; d + 18 <= 126; d += 18) {
        b[d + 3] = 0x10;  // dummy descriptor
    }
    std::uint8_t sum = 0;
    for (int i = 0; i < 127; ++i) {
        sum = static_cast<std::uint8_t>(sum + b[static_cast<std::size_t>(i)]);
    }
    // Makes the sum of all 128 bytes 0 modulo 256: a sum of 0x30 gives 0xD0, and a sum of 0 gives
    // 0 after the cast.
    b[127] = static_cast<std::uint8_t>(0x100 - sum);
    return b;
}

CFakeCtmDriver::CFakeCtmDriver(const std::string& display, int screen)
{
    m_c = xcb_connect(display.c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error has to be asked for. The
    // object stays in m_c and the destructor releases it in either case.
    if (xcb_connection_has_error(m_c)) {
        return;
    }
    const xcb_query_extension_reply_t* ext = xcb_get_extension_data(m_c, &xcb_randr_id);
    if (!ext || !ext->present) {
        return;
    }
    // The server assigns extension event numbers at run time; PipelineChanges needs this base to
    // recognise RandR notifications.
    m_randrEvents = ext->first_event;
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(m_c));
    // Steps to the requested screen. A number past the last one uses up the iterator, and the
    // check below then gives up.
    for (int s = 0; s < screen && roots.rem > 0; ++s) {
        xcb_screen_next(&roots);
    }
    if (roots.rem <= 0) {
        return;
    }
    m_root = roots.data->root;
    Reply<xcb_randr_query_version_reply_t> v(
        xcb_randr_query_version_reply(m_c, xcb_randr_query_version(m_c, 1, 5), nullptr));
    Reply<xcb_randr_get_screen_resources_current_reply_t> res(
        xcb_randr_get_screen_resources_current_reply(
            m_c, xcb_randr_get_screen_resources_current(m_c, m_root), nullptr));
    if (!v || !res || xcb_randr_get_screen_resources_current_outputs_length(res.get()) < 1) {
        return;
    }
    xcb_randr_select_input(m_c, m_root, XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
    m_output = xcb_randr_get_screen_resources_current_outputs(res.get())[0];
    // Sends the subscription and throws away any events already queued, so the first count a test
    // asks for starts from here.
    PipelineChanges();
}

CFakeCtmDriver::~CFakeCtmDriver()
{
    xcb_disconnect(m_c);
}

// Creates the atom when the server does not know the name yet, and yields XCB_ATOM_NONE when the
// request fails.
xcb_atom_t CFakeCtmDriver::Atom(const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// Publishes the properties of the chosen driver kind: Amdgpu gets both tables with their sizes and
// the CTM, other kinds the CTM alone. An empty edid leaves the EDID property as it is. A failure
// does not stop the rest, but makes the result false.
bool CFakeCtmDriver::Give(DriverKind kind, const std::vector<std::uint8_t>& edid)
{
    struct Property {
        const char* name;
        std::uint8_t format;
        std::vector<std::uint32_t> values;  // widened; narrowed for format 16
    };
    std::vector<Property> props;
    std::vector<std::uint32_t> identity(18, 0);
    // Each of the nine matrix entries takes two words, fraction first and whole part second, so
    // 1.0 is {0, 1}. The diagonal entries 0, 4 and 8 have their whole parts at 1, 9 and 17.
    identity[1] = identity[9] = identity[17] = 1;
    if (kind == DriverKind::Amdgpu) {
        const std::vector<std::uint32_t> straight = StraightLut(kLutEntries);
        props.push_back({"DEGAMMA_LUT", 16, straight});
        props.push_back({"DEGAMMA_LUT_SIZE", 32, {kLutEntries}});
        props.push_back({"GAMMA_LUT", 16, straight});
        props.push_back({"GAMMA_LUT_SIZE", 32, {kLutEntries}});
    }
    props.push_back({"CTM", 32, identity});
    bool ok = edid.empty() || SetEdid(edid);
    for (const auto& p : props) {
        const xcb_atom_t atom = Atom(p.name);
        // Declares the property as neither pending nor limited to a range. An error here is
        // dropped; success is judged by the write that follows.
        xcb_generic_error_t* e = xcb_request_check(m_c, xcb_randr_configure_output_property_checked(
                                                            m_c, m_output, atom, 0, 0, 0, nullptr));
        std::free(e);
        // The write stands before "&& ok" so that it still runs after an earlier failure.
        ok = SetItems(p.name, p.format, p.values) && ok;
    }
    return ok;
}

// Replaces the whole property. The format must be 16 or 32: for 16 the values are narrowed to
// their low 16 bits, otherwise they go out as 32-bit words. The length sent is the number of
// items, not bytes.
bool CFakeCtmDriver::SetItems(const char* property, std::uint8_t format,
                              const std::vector<std::uint32_t>& values)
{
    std::vector<std::uint16_t> narrow(values.begin(), values.end());
    const void* data = format == 16 ? static_cast<const void*>(narrow.data())
                                    : static_cast<const void*>(values.data());
    xcb_generic_error_t* e = xcb_request_check(
        m_c, xcb_randr_change_output_property_checked(
                 m_c, m_output, Atom(property), XCB_ATOM_INTEGER, format, XCB_PROP_MODE_REPLACE,
                 static_cast<std::uint32_t>(values.size()), data));
    const bool ok = !e;
    std::free(e);
    return ok;
}

bool CFakeCtmDriver::StraightenLuts()
{
    const std::vector<std::uint32_t> straight = StraightLut(kLutEntries);
    // The second table is not written when the first write fails. The CTM is left alone.
    return SetItems("DEGAMMA_LUT", 16, straight) && SetItems("GAMMA_LUT", 16, straight);
}

bool CFakeCtmDriver::SetEdid(const std::vector<std::uint8_t>& edid)
{
    const xcb_atom_t atom = Atom("EDID");
    // Configuring creates or resets the property's settings; its error is dropped, and the result
    // comes from the change request below.
    std::free(xcb_request_check(
        m_c, xcb_randr_configure_output_property_checked(m_c, m_output, atom, 0, 0, 0, nullptr)));
    xcb_generic_error_t* e =
        xcb_request_check(m_c, xcb_randr_change_output_property_checked(
                                   m_c, m_output, atom, XCB_ATOM_INTEGER, 8, XCB_PROP_MODE_REPLACE,
                                   static_cast<std::uint32_t>(edid.size()), edid.data()));
    const bool ok = !e;
    std::free(e);
    return ok;
}

bool CFakeCtmDriver::SetCtm(const std::array<std::uint32_t, 18>& items)
{
    xcb_generic_error_t* e = xcb_request_check(
        m_c, xcb_randr_change_output_property_checked(m_c, m_output, Atom("CTM"), XCB_ATOM_INTEGER,
                                                      32, XCB_PROP_MODE_REPLACE, 18, items.data()));
    const bool ok = !e;
    std::free(e);
    return ok;
}

bool CFakeCtmDriver::Delete(const char* property)
{
    xcb_generic_error_t* e = xcb_request_check(
        m_c, xcb_randr_delete_output_property_checked(m_c, m_output, Atom(property)));
    const bool ok = !e;
    std::free(e);
    return ok;
}

// Returns the items widened to 32 bits. A missing property or another format gives false, with
// items already cleared. The length limit counts four-byte units, so up to 4 MiB is fetched.
bool CFakeCtmDriver::Read(const char* property, std::uint8_t format,
                          std::vector<std::uint32_t>& items)
{
    items.clear();
    Reply<xcb_randr_get_output_property_reply_t> r(xcb_randr_get_output_property_reply(
        m_c,
        xcb_randr_get_output_property(m_c, m_output, Atom(property), XCB_ATOM_ANY, 0, 1u << 20, 0,
                                      0),
        nullptr));
    if (!r || r->type == XCB_ATOM_NONE || r->format != format) {
        return false;
    }
    const std::uint8_t* p = xcb_randr_get_output_property_data(r.get());
    for (std::uint32_t i = 0; i < r->num_items; ++i) {
        if (format == 32) {
            std::uint32_t v = 0;
            std::memcpy(&v, p + 4 * i, 4);
            items.push_back(v);
        } else if (format == 16) {
            std::uint16_t v = 0;
            std::memcpy(&v, p + 2 * i, 2);
            items.push_back(v);
        } else {
            items.push_back(p[i]);
        }
    }
    return true;
}

// Returns an empty string when the shapes are right. The CTM is required, while a table is checked
// only if its size property exists.
std::string CFakeCtmDriver::DriverComplaints()
{
    std::string out;
    std::vector<std::uint32_t> items;
    if (!Read("CTM", 32, items) || items.size() != 18) {
        out += "CTM is not 18 items of format 32; ";
    }
    std::vector<std::uint32_t> size;
    for (const char* lut : {"DEGAMMA_LUT", "GAMMA_LUT"}) {
        const std::string sizeName = std::string(lut) + "_SIZE";
        if (!Read(sizeName.c_str(), 32, size) || size.size() != 1) {
            continue;  // a driver without this table
        }
        // The table must match its announced size: 4096 entries call for 16384 items.
        if (!Read(lut, 16, items) || items.size() != size[0] * 4) {
            out += std::string(lut) + " is not " + std::to_string(size[0]) +
                   " entries of 4 items of format 16; ";
        }
    }
    return out;
}

// Takes every queued event off the connection, so each call counts only what came after the one
// before. Changes to the CTM or either table on this output count, one for each notification; the
// EDID and the size properties do not.
int CFakeCtmDriver::PipelineChanges()
{
    // A round trip first: every notification the server sent before it has
    // then arrived.
    std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    const xcb_atom_t watched[] = {Atom("CTM"), Atom("DEGAMMA_LUT"), Atom("GAMMA_LUT")};
    int count = 0;
    while (xcb_generic_event_t* ev = xcb_poll_for_event(m_c)) {
        // The top bit only marks events sent by another client through SendEvent, so it is masked
        // off before the comparison.
        if ((ev->response_type & 0x7F) == m_randrEvents + XCB_RANDR_NOTIFY) {
            const auto* n = reinterpret_cast<const xcb_randr_notify_event_t*>(ev);
            if (n->subCode == XCB_RANDR_NOTIFY_OUTPUT_PROPERTY && n->u.op.output == m_output &&
                std::find(std::begin(watched), std::end(watched), n->u.op.atom) !=
                    std::end(watched)) {
                ++count;
            }
        }
        std::free(ev);
    }
    return count;
}

}  // namespace hwtest
