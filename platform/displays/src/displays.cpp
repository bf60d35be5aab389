/*
 * Lists the monitors of an X screen with their geometry, outputs and serials, in coordinates
 * relative to the primary one. ScanDisplays opens a connection of its own and hands over to
 * ScanDisplaysOn, which gathers RandR monitors or, failing that, describes the whole screen as one
 * display. The raw list then passes through SettleDisplays and ToVirtualScreen, in that order,
 * because the second looks for the primary mark that the first guarantees on a list that is not
 * empty.
 */
#include "platform/displays.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/edid.h"
#include "platform/x11connection.h"

namespace hwdisplays {

namespace {

using hwx11::Reply;

std::string AtomName(xcb_connection_t* c, xcb_atom_t atom)
{
    Reply<xcb_get_atom_name_reply_t> r(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    if (!r) {
        return {};
    }
    return std::string(xcb_get_atom_name_name(r.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(r.get())));
}

// Gives an empty list when the output has no readable EDID, so a monitor without one is still
// listed, just without serials. The 256 units requested are 1024 bytes; the parser needs the first
// 128.
std::vector<std::string> OutputSerials(xcb_connection_t* c, xcb_randr_output_t output,
                                       xcb_atom_t edid)
{
    if (edid == XCB_ATOM_NONE) {
        return {};
    }
    Reply<xcb_randr_get_output_property_reply_t> r(xcb_randr_get_output_property_reply(
        c, xcb_randr_get_output_property(c, output, edid, XCB_ATOM_ANY, 0, 256, 0, 0), nullptr));
    if (!r || r->format != 8) {
        return {};
    }
    const int len = xcb_randr_get_output_property_data_length(r.get());
    if (len <= 0) {
        return {};
    }
    return edid::Serials(xcb_randr_get_output_property_data(r.get()),
                         static_cast<std::size_t>(len));
}

// Looks up how many bits a pixel of this depth takes in memory, which can be more than the depth:
// 24-bit colour is commonly stored in 32. A depth that the server lists no format for stands for
// itself.
std::uint16_t BitsPerPixel(const xcb_setup_t* setup, std::uint8_t depth)
{
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
        if (it.data->depth == depth) {
            return it.data->bits_per_pixel;
        }
    }
    return depth;
}

// Shared edges count as inside, so two equal rectangles contain each other.
bool Contains(const Display& outer, const Display& inner)
{
    return inner.left >= outer.left && inner.top >= outer.top &&
           inner.left + inner.width <= outer.left + outer.width &&
           inner.top + inner.height <= outer.top + outer.height;
}

}  // namespace

void SettleDisplays(std::vector<Display>& displays)
{
    // Built beside the original because the test for each monitor searches the full list. An
    // automatic 3840x2160 monitor at 0,0 goes when the user defined a 1920x2160 one at 0,0. The
    // list cannot become empty this way, since the user's monitor that caused a removal is itself
    // kept.
    std::vector<Display> kept;
    for (const auto& d : displays) {
        const bool split =
            d.automatic && std::any_of(displays.begin(), displays.end(), [&](const Display& u) {
                return !u.automatic && Contains(d, u);
            });
        if (!split) {
            kept.push_back(d);
        }
    }
    displays = std::move(kept);
    // Runs after the removal on purpose: if the dropped monitor carried the primary mark, one of
    // those left has to take it over.
    if (displays.empty() ||
        std::any_of(displays.begin(), displays.end(), [](const Display& d) { return d.primary; })) {
        return;
    }
    for (auto& d : displays) {
        // Right and bottom edges are exclusive: a display at left -1920 with width 1920 ends at 0
        // and does not hold the origin.
        if (d.left <= 0 && d.top <= 0 && d.left + d.width > 0 && d.top + d.height > 0) {
            d.primary = true;
            return;
        }
    }
    displays.front().primary = true;
}

void ToVirtualScreen(std::vector<Display>& displays, std::int32_t& originX, std::int32_t& originY)
{
    // Without a primary display the offset stays 0 and nothing moves. With the primary at 1920,0,
    // a display at 0,0 ends up at -1920,0 and originX is 1920.
    originX = 0;
    originY = 0;
    for (const auto& d : displays) {
        if (d.primary) {
            originX = d.left;
            originY = d.top;
            break;
        }
    }
    for (auto& d : displays) {
        d.left -= originX;
        d.top -= originY;
    }
}

bool ScanDisplays(std::vector<Display>& out, std::string& xDisplay)
{
    out.clear();
    const char* name = std::getenv("DISPLAY");
    xDisplay = name ? name : "";
    int screenNumber = 0;
    // A null name leaves the choice of server to DISPLAY, the same variable that xDisplay reports,
    // and screenNumber receives the screen it selects.
    const hwx11::Connection connection = hwx11::Connection::Open(nullptr, &screenNumber);
    if (!connection) {
        return false;
    }
    std::int32_t originX = 0;
    std::int32_t originY = 0;
    return ScanDisplaysOn(connection.get(), screenNumber, out, originX, originY);
}

bool ScanDisplaysOn(xcb_connection_t* connection, int screenNumber, std::vector<Display>& out,
                    std::int32_t& originX, std::int32_t& originY)
{
    out.clear();
    originX = 0;
    originY = 0;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    auto it = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && it.rem; ++i) {
        xcb_screen_next(&it);
    }
    // The server has fewer screens than screenNumber asks for. This is the one failure here;
    // missing RandR data leads to the fallback display instead.
    if (!it.rem) {
        return false;
    }
    const xcb_screen_t* screen = it.data;
    const std::uint16_t depth = BitsPerPixel(setup, screen->root_depth);

    Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), nullptr));
    // The monitor request came with RandR 1.5, so an older server goes straight to the fallback.
    if (version && (version->major_version > 1 ||
                    (version->major_version == 1 && version->minor_version >= 5))) {
        // Looks the atom up without creating it. If no client or driver has ever named EDID, no
        // output can have the property, and OutputSerials returns at once on XCB_ATOM_NONE.
        Reply<xcb_intern_atom_reply_t> edidAtom(
            xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, 4, "EDID"), nullptr));
        const xcb_atom_t edid = edidAtom ? edidAtom->atom : xcb_atom_t{XCB_ATOM_NONE};
        Reply<xcb_randr_get_monitors_reply_t> monitors(xcb_randr_get_monitors_reply(
            connection, xcb_randr_get_monitors(connection, screen->root, 1), nullptr));
        if (monitors) {
            for (auto m = xcb_randr_get_monitors_monitors_iterator(monitors.get()); m.rem;
                 xcb_randr_monitor_info_next(&m)) {
                Display d;
                d.name = AtomName(connection, m.data->name);
                d.left = m.data->x;
                d.top = m.data->y;
                d.width = m.data->width;
                d.height = m.data->height;
                d.primary = m.data->primary != 0;
                d.automatic = m.data->automatic != 0;
                d.depth = depth;
                const xcb_randr_output_t* outputs = xcb_randr_monitor_info_outputs(m.data);
                const int n = xcb_randr_monitor_info_outputs_length(m.data);
                // One monitor can span several outputs, as tiled panels do, so their serials are
                // gathered into one list in output order.
                for (int o = 0; o < n; ++o) {
                    d.outputs.push_back(outputs[o]);
                    for (auto& s : OutputSerials(connection, outputs[o], edid)) {
                        d.serials.push_back(std::move(s));
                    }
                }
                out.push_back(std::move(d));
            }
        }
    }
    // Also reached when RandR answers but reports no active monitor, so success always comes with
    // at least one display.
    if (out.empty()) {
        Display whole;
        whole.name = "screen";
        whole.width = screen->width_in_pixels;
        whole.height = screen->height_in_pixels;
        whole.primary = true;
        whole.depth = depth;
        out.push_back(whole);
    }
    SettleDisplays(out);
    ToVirtualScreen(out, originX, originY);
    return true;
}

}  // namespace hwdisplays
