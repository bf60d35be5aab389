/*
 * Watches for devices on one thread and posts each arrival or removal to the registered windows.
 * The first registration builds the watcher from a copy of the configured sources, and removing
 * the last one stops it. Its thread polls kernel device events, folders of device files and X
 * outputs. Kernel events are translated one by one, while folders and outputs are listed again and
 * compared with the names last seen. Everything ends in Deliver, which takes m_lock, so the
 * watcher must be stopped without holding that lock.
 */
#include "platform/chotplugsource.h"

#include <dirent.h>
#include <libudev.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "platform/cctmdisplay.h"
#include "platform/cmessagetarget.h"

namespace {

// Accepts only text that is hexadecimal to its last character: "04d" gives 0x4D, while "4dx" fails
// because parsing stops before the end. A number too large for 32 bits fails as well, and so does
// empty text.
bool ParseHex(std::string_view text, uint32_t& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// The name must be longer than the suffix, so a file called just ".dev" is no device when the
// suffix is ".dev". That test also guarantees a first character to look at. Hidden files are left
// out.
bool IsDeviceFileName(const std::string& name, const std::string& suffix)
{
    return name.size() > suffix.size() && name[0] != '.' &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Separate from the source's m_lock. Register reads the sources while holding m_lock, so code
// holding this lock must not ask for m_lock.
std::mutex g_sourcesLock;
HotPlugSources g_sources;

// Returns a copy, so a later SetHotPlugSources cannot change what a running watcher uses.
HotPlugSources CurrentSources()
{
    std::lock_guard<std::mutex> guard(g_sourcesLock);
    return g_sources;
}

// udev returns null for a property or attribute a device lacks, and a std::string must not be
// built from null.
const char* Text(const char* s)
{
    return s ? s : "";
}

}  // namespace

// The sources and the thread that reads them. Set up completely before the
// first registration returns, so nothing plugged in after it is missed.
struct CHotPlugSource::CWatcher {
    // One watched folder of device files.
    struct CFolder {
        HotPlugFolder source;
        std::string parentDir;
        std::string name;  // the folder's own name in its parent
        // -1 while the folder is not being watched, which is also how WatchFolder knows that it
        // still has work to do.
        int watch = -1;
        int parentWatch = -1;
        // The names present at the start or announced since. Rescan reports only differences from
        // this set.
        std::set<std::string> known;
    };

    CWatcher(CHotPlugSource* owner, HotPlugSources sources)
        : m_owner(owner), m_outputs(std::move(sources.outputs))
    {
        if (pipe(m_wake) != 0) {
            m_wake[0] = m_wake[1] = -1;
        }
        OpenUdev();
        m_inotify = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        for (HotPlugFolder& source : sources.folders) {
            // Splits the path into parent and own name: "/run/pads" gives "/run" and "pads", and
            // "/pads" gives "/" and "pads". A path without a slash is skipped. The source is moved
            // into the folder last, because the lines before still read its path.
            const size_t slash = source.path.rfind('/');
            if (source.path.empty() || slash == std::string::npos) {
                continue;
            }
            CFolder folder;
            folder.parentDir = slash == 0 ? "/" : source.path.substr(0, slash);
            folder.name = source.path.substr(slash + 1);
            folder.source = std::move(source);
            m_folders.push_back(std::move(folder));
        }
        if (m_inotify >= 0) {
            for (CFolder& folder : m_folders) {
                // The order closes gaps. The parent is watched first, so a folder created after a
                // failed attempt is still noticed. The folder is watched before it is listed, so a
                // file that appears in between is in the list or leaves an event behind. The list
                // only sets the baseline and is not announced.
                folder.parentWatch = inotify_add_watch(m_inotify, folder.parentDir.c_str(),
                                                       IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
                WatchFolder(folder);
                folder.known = ListFolder(folder);
            }
        }
        if (m_outputs.name) {
            OpenDisplay();
        }
        // Last step, since Run reads the descriptors and state prepared above. From here on that
        // state belongs to the thread.
        m_thread = std::thread(&CWatcher::Run, this);
    }

    // Must run without the owner's m_lock, which the thread may be waiting for in Deliver. The
    // descriptors are closed only after the join, because the thread polls them until it ends.
    ~CWatcher()
    {
        const char byte = 0;
        (void)!write(m_wake[1], &byte, 1);
        m_thread.join();
        for (int fd : {m_wake[0], m_wake[1], m_inotify}) {
            if (fd >= 0) {
                close(fd);
            }
        }
        if (m_monitor) {
            udev_monitor_unref(m_monitor);
        }
        if (m_udev) {
            udev_unref(m_udev);
        }
    }

    // The X server's RandR notifications: outputs connected or disconnected
    // and their properties changing, so that an output gaining or losing a
    // colour transformation matrix comes and goes like a monitor.
    void OpenDisplay()
    {
        m_display = ctm::CCtmDisplay::Open();
        if (!m_display) {
            return;
        }
        xcb_connection_t* c = m_display->Connection();
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_randr_id);
        // A server without RandR cannot report outputs, so the display is dropped and the other
        // sources carry on. The extension data belongs to xcb and is not freed.
        if (!ext || !ext->present) {
            m_display.reset();
            return;
        }
        // The server assigns each extension a base for its event numbers: with a base of 89 and a
        // notify offset of 1, the type to look for is 90.
        m_randrEvent = ext->first_event + XCB_RANDR_NOTIFY;
        for (auto it = xcb_setup_roots_iterator(xcb_get_setup(c)); it.rem; xcb_screen_next(&it)) {
            xcb_randr_select_input(
                c, it.data->root,
                XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_PROPERTY);
        }
        xcb_flush(c);
        // Listed after the notifications were requested, so a change during the listing still
        // produces an event.
        m_knownOutputs = ListPipelineOutputs();
    }

    // Each monitor of the display pipeline by the name of its state file:
    // digits only, and a new name when the output shows another monitor.
    std::set<std::string> ListPipelineOutputs() const
    {
        std::set<std::string> names;
        for (const auto& o : m_display->ScanOutputs()) {
            if (o.connected && o.hasCtm) {
                names.insert(m_outputs.name(m_display->Server(), o));
            }
        }
        return names;
    }

    std::string PipelinePath(const std::string& name) const
    {
        return HidInterfacePath(m_outputs.vendor, m_outputs.product,
                                m_outputs.instancePrefix + name);
    }

    // Repeats until a pass finds no more RandR events. The first pass reads the socket; later ones
    // take only what xcb queued during the scan. Events merely say that something changed; the
    // comparison of names decides what is announced.
    void ReadDisplay()
    {
        xcb_connection_t* c = m_display->Connection();
        bool changed = false;
        // Events that arrive while a scan waits for its answers are queued,
        // not signalled on the socket: they are read here too.
        for (bool first = true;; first = false) {
            while (xcb_generic_event_t* ev =
                       first ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)) {
                changed = changed || (ev->response_type & 0x7F) == m_randrEvent;
                std::free(ev);
            }
            if (xcb_connection_has_error(c)) {
                // Resetting the display makes the list below empty, so every known output is
                // reported as removed. The connection pointer is dead from here on, hence the
                // return at the end of this pass.
                m_display.reset();  // the server went away: so did its outputs
                changed = true;
            }
            if (!changed) {
                return;
            }
            changed = false;
            const std::set<std::string> now =
                m_display ? ListPipelineOutputs() : std::set<std::string>();
            // Removals go out before arrivals. When an output switches from monitor "12" to "34",
            // windows first see "12" leave and then "34" arrive.
            for (const auto& name : m_knownOutputs) {
                if (!now.count(name)) {
                    m_owner->Deliver({DBT_DEVICEREMOVECOMPLETE, PipelinePath(name)});
                }
            }
            for (const auto& name : now) {
                if (!m_knownOutputs.count(name)) {
                    m_owner->Deliver({DBT_DEVICEARRIVAL, PipelinePath(name)});
                }
            }
            m_knownOutputs = now;
            if (!m_display) {
                return;
            }
        }
    }

    // Kernel events straight from the netlink socket: no udev daemon needed.
    // Without it (no permission, no netlink) only the folders and outputs are
    // seen.
    void OpenUdev()
    {
        m_udev = udev_new();
        if (!m_udev) {
            return;
        }
        m_monitor = udev_monitor_new_from_netlink(m_udev, "kernel");
        if (!m_monitor) {
            return;
        }
        // HID devices of any type pass, but for USB only whole devices, since a device's
        // interfaces raise events of their own. The filters are set before receiving is enabled so
        // that they apply from the first event.
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "hid", nullptr);
        udev_monitor_filter_add_match_subsystem_devtype(m_monitor, "usb", "usb_device");
        if (udev_monitor_enable_receiving(m_monitor) < 0) {
            udev_monitor_unref(m_monitor);
            // A null monitor makes Run poll descriptor -1, which poll ignores.
            m_monitor = nullptr;
        }
    }

    void WatchFolder(CFolder& folder)
    {
        // Safe to call repeatedly: a folder already watched is left alone. When the folder cannot
        // be had, watch stays -1 and the next event from the parent that names it leads to another
        // attempt.
        if (folder.watch >= 0 || (folder.source.ensure && !folder.source.ensure())) {
            return;
        }
        // Moves count as well as creation and deletion, so a file renamed into or out of the
        // folder is seen. The last two flags make the call fail on anything but a real directory,
        // symbolic links included.
        folder.watch = inotify_add_watch(
            m_inotify, folder.source.path.c_str(),
            IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR | IN_DONT_FOLLOW);
    }

    // Names only: nothing in the folder is ever opened.
    static std::set<std::string> ListFolder(const CFolder& folder)
    {
        std::set<std::string> names;
        // An unwatched folder counts as empty. Once a folder disappears, the next Rescan therefore
        // reports all its known files as removed.
        if (folder.watch < 0) {
            return names;
        }
        if (DIR* d = opendir(folder.source.path.c_str())) {
            while (dirent* e = readdir(d)) {
                if (IsDeviceFileName(e->d_name, folder.source.suffix)) {
                    names.insert(e->d_name);
                }
            }
            closedir(d);
        }
        return names;
    }

    // The folder as it is now against what was announced: every difference
    // is a plug or an unplug, however the events were batched or lost.
    void Rescan(CFolder& folder)
    {
        const std::set<std::string> now = ListFolder(folder);
        for (const auto& name : folder.known) {
            if (!now.count(name)) {
                m_owner->Deliver(
                    {DBT_DEVICEREMOVECOMPLETE, HotPlugFolderPath(folder.source, name)});
            }
        }
        for (const auto& name : now) {
            if (!folder.known.count(name)) {
                m_owner->Deliver({DBT_DEVICEARRIVAL, HotPlugFolderPath(folder.source, name)});
            }
        }
        folder.known = now;
    }

    void ReadInotify()
    {
        // One read returns several records back to back, and the alignment allows each to be
        // accessed as a struct in place.
        alignas(inotify_event) char buf[8192];
        std::vector<bool> changed(m_folders.size(), false);
        for (;;) {
            const ssize_t n = read(m_inotify, buf, sizeof buf);
            // The descriptor is non-blocking, so an empty queue ends the loop with an error
            // instead of stalling the thread.
            if (n <= 0) {
                break;
            }
            for (ssize_t off = 0; off < n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buf + off);
                // A record is the fixed 16-byte header plus ev->len bytes of name including
                // padding, so a name field of 16 bytes moves on by 32.
                off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
                // Folders may share a parent: every one the event may
                // concern looks again.
                for (size_t i = 0; i < m_folders.size(); ++i) {
                    CFolder& folder = m_folders[i];
                    // The kernel sends IN_IGNORED when it has dropped a watch. The stored number
                    // must go back to -1, or WatchFolder would take the folder as still watched
                    // when it is created again. This test has to come before the general one for
                    // the same watch.
                    if (ev->wd == folder.watch && (ev->mask & IN_IGNORED)) {
                        folder.watch = -1;  // the folder itself went away
                        changed[i] = true;
                    } else if (ev->wd == folder.parentWatch && ev->len && folder.name == ev->name) {
                        WatchFolder(folder);
                        changed[i] = true;
                    } else if (ev->wd == folder.watch) {
                        changed[i] = true;
                    }
                }
            }
        }
        // Scans once per folder, after all events are read. A file that came and went within one
        // batch therefore causes no announcement, and many events cost a single listing.
        for (size_t i = 0; i < m_folders.size(); ++i) {
            if (changed[i]) {
                Rescan(m_folders[i]);
            }
        }
    }

    void ReadUdev()
    {
        // Takes one device per call. If more are waiting, the descriptor stays readable and the
        // next poll returns at once.
        udev_device* dev = udev_monitor_receive_device(m_monitor);
        if (!dev) {
            return;
        }
        CDeviceEvent event;
        if (TranslateUevent(Text(udev_device_get_action(dev)), Text(udev_device_get_subsystem(dev)),
                            Text(udev_device_get_devtype(dev)), Text(udev_device_get_sysname(dev)),
                            Text(udev_device_get_property_value(dev, "HID_ID")),
                            Text(udev_device_get_property_value(dev, "PRODUCT")), &event)) {
            m_owner->Deliver(event);
        }
        udev_device_unref(dev);
    }

    void Run()
    {
        // A source that could not be opened has descriptor -1 here and never reports anything, so
        // no separate checks are needed in the loop. The order of the entries is fixed by the
        // indexes used below.
        pollfd fds[4] = {
            {m_wake[0], POLLIN, 0},
            {m_inotify, POLLIN, 0},
            {m_monitor ? udev_monitor_get_fd(m_monitor) : -1, POLLIN, 0},
            {m_display ? xcb_get_file_descriptor(m_display->Connection()) : -1, POLLIN, 0}};
        for (;;) {
            if (poll(fds, 4, -1) < 0) {
                continue;
            }
            if (fds[0].revents) {
                return;
            }
            if (fds[1].revents) {
                ReadInotify();
            }
            if (fds[2].revents) {
                ReadUdev();
            }
            if (fds[3].revents) {
                ReadDisplay();
                if (!m_display) {
                    // ReadDisplay dropped the connection and its descriptor with it. The number
                    // could be given to an unrelated file later, so it must leave the poll set.
                    fds[3].fd = -1;
                }
            }
        }
    }

    // Not owned. The one source object is never destroyed, so it outlives the watcher.
    CHotPlugSource* m_owner;
    int m_wake[2] = {-1, -1};
    udev* m_udev = nullptr;
    udev_monitor* m_monitor = nullptr;
    int m_inotify = -1;
    std::vector<CFolder> m_folders;
    HotPlugOutputs m_outputs;
    std::unique_ptr<ctm::CCtmDisplay> m_display;
    std::uint8_t m_randrEvent = 0;
    std::set<std::string> m_knownOutputs;
    std::thread m_thread;
};

CHotPlugSource& CHotPlugSource::Instance()
{
    static CHotPlugSource* source = new CHotPlugSource;  // its thread may outlive statics
    return *source;
}

HDEVNOTIFY CHotPlugSource::Register(HWND recipient, const GUID& classGuid, bool allClasses)
{
    std::lock_guard<std::mutex> guard(m_lock);
    // Built while m_lock is held. If the new thread has an event at once, Deliver waits until the
    // registration below is in the map, so the first window does not miss it.
    if (!m_watcher) {
        m_watcher = std::make_unique<CWatcher>(this, CurrentSources());
    }
    // Handles are map keys, not addresses. They start at 0x100 and go up by 4, which keeps them
    // distinct from the null that signals failure.
    const uintptr_t handle = m_nextHandle;
    m_nextHandle += 4;
    m_registrations.emplace(handle, CRegistration{recipient, classGuid, allClasses});
    return reinterpret_cast<HDEVNOTIFY>(handle);
}

bool CHotPlugSource::Unregister(HDEVNOTIFY handle)
{
    std::unique_ptr<CWatcher> idle;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        // An unknown or already removed handle erases nothing and is reported as false.
        if (m_registrations.erase(reinterpret_cast<uintptr_t>(handle)) == 0) {
            return false;
        }
        if (m_registrations.empty()) {
            idle = std::move(m_watcher);
        }
    }
    // Stopped outside the lock: its thread may be delivering right now.
    idle.reset();
    return true;
}

void CHotPlugSource::Deliver(const CDeviceEvent& event)
{
    GUID hid;
    HidD_GetHidGuid(&hid);
    // Built once and before taking the lock, as the same bytes go to every recipient.
    const std::vector<unsigned char> record = DeviceInterfaceBroadcast(hid, event.path);
    std::lock_guard<std::mutex> guard(m_lock);
    for (const auto& [handle, reg] : m_registrations) {
        // Every event is announced under the HID class, USB devices and outputs included. A window
        // registered for another class gets it only if it asked for all classes. The struct has no
        // padding, so comparing bytes compares the fields.
        if (reg.allClasses || std::memcmp(&reg.classGuid, &hid, sizeof hid) == 0) {
            PostMessageWithData(reg.recipient, WM_DEVICECHANGE, event.event, record);
        }
    }
}

// Works on strings alone, without udev or the watcher. The output is written only when the event
// is accepted.
bool CHotPlugSource::TranslateUevent(const std::string& action, const std::string& subsystem,
                                     const std::string& devtype, const std::string& sysname,
                                     const std::string& hidId, const std::string& product,
                                     CDeviceEvent* out)
{
    UINT event = 0;
    if (action == "add") {
        event = DBT_DEVICEARRIVAL;
    } else if (action == "remove") {
        event = DBT_DEVICEREMOVECOMPLETE;
    } else {
        return false;
    }
    uint32_t vendor = 0;
    uint32_t productId = 0;
    std::string_view fields[3];
    if (subsystem == "hid") {
        // HID_ID=bus:vendor:product, 4 + 8 + 8 hex digits.
        std::string_view rest = hidId;
        // Cuts the text at its colons: "0003:00001234:0000ABCD" gives "0003", "00001234" and
        // "0000ABCD". The last field takes all that remains, so an extra colon ends up inside it
        // and fails the hex check. The min keeps remove_prefix within the text after that last
        // field.
        for (int i = 0; i < 3; ++i) {
            const size_t colon = i < 2 ? rest.find(':') : rest.size();
            if (colon == std::string_view::npos) {
                return false;
            }
            fields[i] = rest.substr(0, colon);
            rest.remove_prefix(std::min(rest.size(), colon + 1));
        }
        // Parsed only to check the form; the bus does not enter the path.
        uint32_t bus = 0;
        if (!ParseHex(fields[0], bus) || !ParseHex(fields[1], vendor) ||
            !ParseHex(fields[2], productId)) {
            return false;
        }
    } else if (subsystem == "usb" && devtype == "usb_device") {
        // PRODUCT=vendor/product/release in hex without leading zeros.
        const std::string_view text = product;
        const size_t a = text.find('/');
        // Without a first slash the second search is skipped, since npos + 1 would wrap to 0 and
        // start over. "1234/ab/100" has slashes at 4 and 7, which gives vendor 0x1234 and product
        // 0xAB; the release is not looked at.
        const size_t b = a == std::string_view::npos ? a : text.find('/', a + 1);
        if (b == std::string_view::npos || !ParseHex(text.substr(0, a), vendor) ||
            !ParseHex(text.substr(a + 1, b - a - 1), productId)) {
            return false;
        }
    } else {
        return false;
    }
    // HID_ID has room for 32 bits, the path for 16. A vendor of 00012345 is refused here, because
    // the cast below would quietly turn it into 2345.
    if (vendor > 0xFFFF || productId > 0xFFFF) {
        return false;
    }
    out->event = event;
    out->path =
        HidInterfacePath(static_cast<uint16_t>(vendor), static_cast<uint16_t>(productId), sysname);
    return true;
}

void SetHotPlugSources(HotPlugSources sources)
{
    std::lock_guard<std::mutex> guard(g_sourcesLock);
    g_sources = std::move(sources);
}

std::string HotPlugFolderPath(const HotPlugFolder& folder, const std::string& fileName)
{
    // With suffix ".dev" and prefix "P-", the file "7.dev" becomes instance "P-7". Arrival and
    // removal both come through here, so the same file gives the same path each time. A name
    // without the suffix is used whole.
    const std::string stem = IsDeviceFileName(fileName, folder.suffix)
                                 ? fileName.substr(0, fileName.size() - folder.suffix.size())
                                 : fileName;
    return HidInterfacePath(folder.vendor, folder.product, folder.instancePrefix + stem);
}
