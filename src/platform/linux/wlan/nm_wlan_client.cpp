/*
 * Serves the WLAN client interface through NetworkManager's D-Bus API. Requests are synchronous
 * bus calls on the caller's thread, while signals, time limits and posted work run on one service
 * thread with a GLib main context of its own. connect() and scan() only start something and leave
 * an entry in pending_ or scans_; the service thread removes the entry when the outcome arrives
 * and turns it into a notification. An outcome that overtakes its connect() waits in early_.
 * mutex_ guards these maps and is never held during a bus call or a delivery.
 */
#include "platform/linux/wlan/nm_wlan_client.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/linux/wlan/profile_reader.h"

namespace lumacast::platform {

namespace {

constexpr const char* kNm = "org.freedesktop.NetworkManager";
constexpr const char* kNmPath = "/org/freedesktop/NetworkManager";
constexpr const char* kSettingsPath = "/org/freedesktop/NetworkManager/Settings";
constexpr const char* kSettingsIface = "org.freedesktop.NetworkManager.Settings";
constexpr const char* kConnectionIface = "org.freedesktop.NetworkManager.Settings.Connection";
constexpr const char* kDeviceIface = "org.freedesktop.NetworkManager.Device";
constexpr const char* kWirelessIface = "org.freedesktop.NetworkManager.Device.Wireless";
constexpr const char* kApIface = "org.freedesktop.NetworkManager.AccessPoint";
constexpr const char* kActiveIface = "org.freedesktop.NetworkManager.Connection.Active";
constexpr const char* kPropertiesIface = "org.freedesktop.DBus.Properties";

// Limit for one bus call; a method that makes several calls in a row can take a multiple of it.
constexpr int kCallTimeoutMs = 10000;
// How long an accepted scan may go without a LastScan change before it is reported as failed.
constexpr guint kScanLimitMs = 30000;
// Activation states seen before their request came back, kept this many.
constexpr size_t kEarlyStates = 32;

// NetworkManager's numbers (nm-dbus-interface.h).
constexpr guint32 kDeviceTypeWifi = 2;
constexpr guint32 kDeviceStateUnavailable = 20;
constexpr guint32 kDeviceStateActivated = 100;
constexpr guint32 kDeviceStateFailed = 120;
constexpr guint32 kDeviceReasonNoSecrets = 7;
constexpr guint32 kDeviceReasonSupplicantDisconnect = 8;
constexpr guint32 kDeviceReasonSsidNotFound = 53;
constexpr guint32 kActiveActivated = 2;
constexpr guint32 kActiveDeactivated = 4;
constexpr guint32 kActiveReasonUnknown = 0;
constexpr guint32 kActiveReasonNone = 1;
constexpr guint32 kActiveReasonConnectTimeout = 6;
constexpr guint32 kActiveReasonNoSecrets = 9;
constexpr guint32 kActiveReasonLoginFailed = 10;

// Drops one full reference. Wrap only values that were returned with one, such as replies,
// children and lookups, not the floating values built as call arguments.
struct VariantUnref {
    void operator()(GVariant* v) const
    {
        if (v)
            g_variant_unref(v);
    }
};
using Variant = std::unique_ptr<GVariant, VariantUnref>;

// Takes over the error and frees it, which is why it is also called where the text is not used.
// Null is accepted and gives an empty text.
std::string ErrorText(GError* error)
{
    std::string text = error && error->message ? error->message : "";
    if (error)
        g_error_free(error);
    return text;
}

bool IsSocket(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Adapters are known by a GUID: one made from the device's object path, so
// it stays the same for as long as NetworkManager keeps the device.
WlanGuid GuidOf(const std::string& path)
{
    WlanGuid guid{};
    // Two 64-bit hashes over the same bytes, started and stepped differently, fill the 16 bytes.
    // Nothing random goes in, so the same path gives the same GUID in every run.
    std::uint64_t a = 0xcbf29ce484222325ull, b = 0x84222325cbf29ce4ull;
    for (unsigned char c : path) {
        a = (a ^ c) * 0x100000001b3ull;
        b = (b ^ c) * 0x100000001b3ull + 0x9e37;
    }
    // Lowest byte first: guid[0] holds bits 0 to 7 of a, guid[7] its bits 56 to 63, and guid[8]
    // starts again with bits 0 to 7 of b.
    for (int i = 0; i < 8; ++i) {
        guid[static_cast<size_t>(i)] = static_cast<std::uint8_t>(a >> (8 * i));
        guid[static_cast<size_t>(i + 8)] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    return guid;
}

// An SSID is a run of bytes, not text, and may contain zeros, so the length comes from the array
// and not from a terminator. Null or another type gives an empty string.
std::string Bytes(GVariant* ay)
{
    if (!ay || !g_variant_is_of_type(ay, G_VARIANT_TYPE_BYTESTRING))
        return {};
    gsize size = 0;
    const void* data = g_variant_get_fixed_array(ay, &size, 1);
    return std::string(static_cast<const char*>(data), size);
}

std::string Text(GVariant* s)
{
    // Object paths are a D-Bus type of their own; properties such as ActiveConnection come as one
    // and are read through here as well.
    if (!s || !(g_variant_is_of_type(s, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(s, G_VARIANT_TYPE_OBJECT_PATH)))
        return {};
    return g_variant_get_string(s, nullptr);
}

guint32 Uint(GVariant* u, guint32 fallback = 0)
{
    if (!u)
        return fallback;
    // Bytes are accepted beside 32-bit numbers because an access point's Strength is a byte. Any
    // other type counts as missing and gives the fallback.
    if (g_variant_is_of_type(u, G_VARIANT_TYPE_UINT32))
        return g_variant_get_uint32(u);
    if (g_variant_is_of_type(u, G_VARIANT_TYPE_BYTE))
        return g_variant_get_byte(u);
    return fallback;
}

// A value of a{sv} as the variant inside, or null.
Variant Lookup(GVariant* dictionary, const char* key)
{
    // Null in gives null out, as do Text, Bytes and Uint with their empty values, so a failed read
    // can be passed down a chain of these helpers without a check at each step.
    if (!dictionary || !g_variant_is_of_type(dictionary, G_VARIANT_TYPE_VARDICT))
        return nullptr;
    return Variant(g_variant_lookup_value(dictionary, key, nullptr));
}

bool SameWord(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b))
        return false;
    // tolower is undefined for negative values other than EOF, so each char goes through unsigned
    // char first.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Needed because names are free text: a profile called A&B would otherwise make the XML
// unreadable; it becomes A&amp;B.
std::string EscapeXml(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// The new value is floating and the builder takes it over, so there is nothing to release here.
void AddString(GVariantBuilder* b, const char* key, const std::string& value)
{
    g_variant_builder_add(b, "{sv}", key, g_variant_new_string(value.c_str()));
}

void AddBytes(GVariantBuilder* b, const char* key, const std::string& value)
{
    g_variant_builder_add(b, "{sv}", key,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, value.data(), value.size(), 1));
}

// One Wi-Fi connection of NetworkManager. Its id serves as the profile name in this interface, and
// path is what the bus calls need. autoconnect starts as true because NetworkManager leaves the
// setting out when it has its default.
struct WifiConnection {
    std::string path;
    std::string id;
    std::string ssid;
    bool autoconnect = true;
};

class NmWlanClient final : public WlanClient {
public:
    // Takes over the caller's reference to the bus; the destructor closes the connection and
    // releases it.
    explicit NmWlanClient(GDBusConnection* bus) : bus_(bus), context_(g_main_context_new())
    {
        // Signals are delivered on the thread that runs this context.
        g_main_context_push_thread_default(context_);
        // A subscription belongs to the context that is the thread's default at the moment of
        // subscribing, so these calls must stay between the push and the pop. Moved outside, the
        // handlers would run on some other context and not on the service thread.
        subscribe(kActiveIface, "StateChanged", &NmWlanClient::OnActiveStateChanged);
        subscribe(kDeviceIface, "StateChanged", &NmWlanClient::OnDeviceStateChanged);
        subscribe(kPropertiesIface, "PropertiesChanged", &NmWlanClient::OnPropertiesChanged);
        // Older NetworkManager versions announce changes per interface.
        subscribe(kActiveIface, "PropertiesChanged", &NmWlanClient::OnInterfacePropertiesChanged);
        subscribe(kWirelessIface, "PropertiesChanged", &NmWlanClient::OnInterfacePropertiesChanged);
        g_main_context_pop_thread_default(context_);
        loop_ = g_main_loop_new(context_, FALSE);
        // Started last, since the thread uses loop_ and context_ from its first step.
        thread_ = std::thread([this] {
            g_main_context_push_thread_default(context_);
            g_main_loop_run(loop_);
            g_main_context_pop_thread_default(context_);
        });
    }

    // The order matters. Clearing the callback first waits for a running delivery and prevents
    // further ones; then the signals stop, the loop ends and the thread is joined, and only then
    // is what the thread used released. It must not run inside the notification callback, where
    // deliveryMutex_ is already held and the thread would have to join itself.
    ~NmWlanClient() override
    {
        registerNotification(kWlanSourceNone, nullptr);
        for (guint id : subscriptions_)
            g_dbus_connection_signal_unsubscribe(bus_, id);
        // Posted rather than called directly: a quit that came before the thread had entered
        // g_main_loop_run would be lost, whereas posted work waits for the running loop.
        post([this] { g_main_loop_quit(loop_); });
        thread_.join();
        g_main_loop_unref(loop_);
        // Sources that never ran (a scan's time limit) go with the context.
        g_main_context_unref(context_);
        // Work that never ran is still owned by posted_; destroying its source released only the
        // PostedRef. No lock is needed, as the thread has ended.
        for (std::function<void()>* task : posted_)
            delete task;
        g_dbus_connection_close_sync(bus_, nullptr, nullptr);
        g_object_unref(bus_);
    }

    // Answers whether NetworkManager is there.
    bool Reachable()
    {
        GError* error = nullptr;
        Variant reply(call(kNmPath, kNm, "GetDevices", nullptr, "(ao)", &error));
        ErrorText(error);
        return reply != nullptr;
    }

    // Once this returns, the previous callback is neither running nor called again, so what it
    // uses may be freed. It must not be called from inside the callback, which runs with the same
    // non-recursive mutex held.
    int registerNotification(unsigned sourceMask, NotificationCallback callback) override
    {
        // Waits for a delivery that is running.
        std::lock_guard<std::mutex> delivery(deliveryMutex_);
        mask_ = sourceMask;
        callback_ = sourceMask == kWlanSourceNone ? nullptr : std::move(callback);
        return kWlanOk;
    }

    // Asks for the device list and then for each device's properties, and keeps the Wi-Fi ones.
    // devices_ is replaced as a whole, so an adapter that is gone no longer resolves from the
    // cache. On failure neither the caller's list nor devices_ is changed.
    int enumInterfaces(std::vector<WlanInterfaceEntry>* interfaces) override
    {
        GError* error = nullptr;
        Variant reply(call(kNmPath, kNm, "GetDevices", nullptr, "(ao)", &error));
        if (!reply) {
            ErrorText(error);
            return kWlanNotReady;
        }
        std::vector<WlanInterfaceEntry> found;
        std::map<WlanGuid, std::string> paths;
        Variant list(g_variant_get_child_value(reply.get(), 0));
        GVariantIter iter;
        g_variant_iter_init(&iter, list.get());
        const gchar* path = nullptr;
        // "&o" lends a pointer into the list, so path is valid only while list lives; it is copied
        // where it is kept.
        while (g_variant_iter_next(&iter, "&o", &path)) {
            Variant device = getAll(path, kDeviceIface);
            // A device that vanished after the list was made gives no properties and is skipped
            // like one of another type.
            if (!device || Uint(Lookup(device.get(), "DeviceType").get()) != kDeviceTypeWifi)
                continue;
            WlanInterfaceEntry entry;
            entry.guid = GuidOf(path);
            const std::string name = Text(Lookup(device.get(), "Interface").get());
            const std::string ipName = Text(Lookup(device.get(), "IpInterface").get());
            entry.description = name;
            entry.deviceName = ipName.empty() ? name : ipName;
            const guint32 state = Uint(Lookup(device.get(), "State").get());
            // State 100 is connected; 20 and below is not ready, which includes a missing state
            // read as 0. Everything else is disconnected: 30 for an idle device, but also the
            // steps of an activation and 120 for a failed one.
            entry.state = state == kDeviceStateActivated ? kWlanStateConnected
                          : state <= kDeviceStateUnavailable ? kWlanStateNotReady
                                                             : kWlanStateDisconnected;
            paths[entry.guid] = path;
            found.push_back(std::move(entry));
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            devices_ = std::move(paths);
        }
        *interfaces = std::move(found);
        return kWlanOk;
    }

    int queryCurrentConnection(const WlanGuid& adapter, WlanAssociation* association) override
    {
        const std::string device = devicePath(adapter);
        if (device.empty())
            return kWlanNotFound;
        Variant state = property(device, kDeviceIface, "State");
        if (Uint(state.get()) != kDeviceStateActivated)
            return kWlanNotReady;
        std::string ap = Text(property(device, kWirelessIface, "ActiveAccessPoint").get());
        // D-Bus has no empty object path; "/" is how NetworkManager says that there is none. An
        // empty text here means that the property could not be read.
        if (ap.empty() || ap == "/") {
            // Not every NetworkManager names it on the device: the active
            // connection's specific object is the access point.
            const std::string active = Text(property(device, kDeviceIface, "ActiveConnection").get());
            if (!active.empty() && active != "/") {
                ap = Text(property(active, kActiveIface, "SpecificObject").get());
                if (ap.empty() || ap == "/")
                    return associationBySsid(adapter, active, association);
            }
        }
        // Reached without a path only when the device names no active connection either; with one,
        // the SSID lookup above has already answered.
        if (ap.empty() || ap == "/")
            return kWlanNotReady;
        Variant props = getAll(ap, kApIface);
        if (!props)
            return kWlanNotReady;
        association->ssid = Bytes(Lookup(props.get(), "Ssid").get());
        association->bssid = BssidOf(Text(Lookup(props.get(), "HwAddress").get()));
        // Strength is a byte and could hold up to 255, so it is capped at 100; a missing value
        // reads as 0.
        association->signalQuality = std::min<guint32>(100, Uint(Lookup(props.get(), "Strength").get()));
        return kWlanOk;
    }

    int getProfileList(const WlanGuid& adapter, std::vector<std::string>* names) override
    {
        // The adapter is only checked for being known. The names are those of all Wi-Fi
        // connections, whichever device they are bound to.
        if (devicePath(adapter).empty())
            return kWlanNotFound;
        std::optional<std::vector<WifiConnection>> connections = wifiConnections();
        if (!connections)
            return kWlanNotReady;
        names->clear();
        for (const WifiConnection& c : *connections)
            names->push_back(c.id);
        return kWlanOk;
    }

    int getProfile(const WlanGuid& adapter, const std::string& name, std::string* xml) override
    {
        if (devicePath(adapter).empty())
            return kWlanNotFound;
        // A failed bus call and an unknown name look the same here, and both are answered with not
        // found.
        std::optional<WifiConnection> c = connectionNamed(name);
        if (!c)
            return kWlanNotFound;
        // The elements the manager reads; the key stays with NetworkManager.
        *xml = "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>"
               "<WLANProfile xmlns=\"http://www.microsoft.com/networking/WLAN/profile/v1\"><name>" +
               EscapeXml(c->id) + "</name><SSIDConfig><SSID><name>" + EscapeXml(c->ssid) +
               "</name></SSID></SSIDConfig><connectionType>ESS</connectionType><connectionMode>" +
               (c->autoconnect ? "auto" : "manual") + "</connectionMode></WLANProfile>";
        return kWlanOk;
    }

    int setProfile(const WlanGuid& adapter, const std::string& xml, bool overwrite) override
    {
        const std::string device = devicePath(adapter);
        if (device.empty())
            return kWlanNotFound;
        const std::optional<wlansim::ProfileFields> fields = wlansim::readProfile(xml);
        // 802.11 limits an SSID to 32 bytes; the size counts bytes, so letters outside ASCII use
        // up more than one.
        if (!fields || fields->ssid.empty() || fields->ssid.size() > 32)
            return kWlanInvalidProfile;
        const std::string interfaceName = Text(property(device, kDeviceIface, "Interface").get());
        std::optional<WifiConnection> existing = connectionNamed(fields->name);
        if (existing && !overwrite)
            return kWlanAlreadyExists;
        // A new connection gets a fresh uuid. For an existing one the uuid is left out of the
        // settings, as the object path already says which connection is meant.
        GVariant* settings = buildSettings(*fields, interfaceName, existing ? std::string() : NewUuid());
        if (!settings)
            return kWlanInvalidProfile;
        GError* error = nullptr;
        // The settings are floating: the tuple takes them over and the call takes over the tuple,
        // so there is nothing to release even when the call fails. Update replaces the
        // connection's settings as a whole rather than merging them.
        Variant reply(existing ? call(existing->path, kConnectionIface, "Update", g_variant_new_tuple(&settings, 1),
                                      nullptr, &error)
                               : call(kSettingsPath, kSettingsIface, "AddConnection",
                                      g_variant_new_tuple(&settings, 1), "(o)", &error));
        if (!reply) {
            ErrorText(error);
            return kWlanInvalidProfile;
        }
        return kWlanOk;
    }

    int deleteProfile(const WlanGuid& adapter, const std::string& name) override
    {
        if (devicePath(adapter).empty())
            return kWlanNotFound;
        // NetworkManager allows several connections with one id. The first match is taken, so one
        // call deletes one of them.
        std::optional<WifiConnection> c = connectionNamed(name);
        if (!c)
            return kWlanNotFound;
        GError* error = nullptr;
        Variant reply(call(c->path, kConnectionIface, "Delete", nullptr, nullptr, &error));
        if (!reply) {
            ErrorText(error);
            return kWlanNotReady;
        }
        return kWlanOk;
    }

    // kWlanOk means only that the activation was started. Its end is reported by one notification
    // that carries the profile name, sent when the active connection, known by the path
    // NetworkManager returns, becomes activated or deactivated.
    int connect(const WlanGuid& adapter, const std::string& profileName) override
    {
        const std::string device = devicePath(adapter);
        if (device.empty())
            return kWlanNotFound;
        std::optional<WifiConnection> c = connectionNamed(profileName);
        if (!c)
            return kWlanNotFound;
        GError* error = nullptr;
        Variant reply(call(kNmPath, kNm, "ActivateConnection",
                           g_variant_new("(ooo)", c->path.c_str(), device.c_str(), "/"), "(o)", &error));
        if (!reply) {
            ErrorText(error);
            return kWlanNotReady;
        }
        const gchar* activeRaw = nullptr;
        g_variant_get(reply.get(), "(&o)", &activeRaw);
        const std::string active = activeRaw ? activeRaw : "";
        std::optional<ActiveState> early;
        {
            // Recording the request and claiming an early state must be one step under the lock.
            // The service thread then either finds the entry in pending_ or has already left its
            // state in early_; in two steps, a state arriving in between would reach neither side.
            std::lock_guard<std::mutex> lock(mutex_);
            Pending& p = pending_[active];
            p.adapter = adapter;
            p.device = device;
            p.name = profileName;
            const auto seen = early_.find(active);
            if (seen != early_.end()) {
                early = seen->second;
                early_.erase(seen);
            }
        }
        // The outcome may be known already (an answer that came first, or
        // an activation that finished at once); it is reported from the
        // service's thread, never from inside this call.
        if (!early) {
            GError* stateError = nullptr;
            // With no early state known, the current one is asked for once. If the activation is
            // still under way nothing is posted and a later signal settles it.
            Variant state(call(active, kPropertiesIface, "Get", g_variant_new("(ss)", kActiveIface, "State"),
                               "(v)", &stateError));
            if (state) {
                // The reply is a tuple holding a variant: the child is that variant, and the
                // second step takes out the value itself.
                Variant inner(g_variant_get_child_value(state.get(), 0));
                Variant value(g_variant_get_variant(inner.get()));
                early = ActiveState{Uint(value.get()), kActiveReasonUnknown};
            } else {
                // Already gone again: it ended without telling why.
                ErrorText(stateError);
                early = ActiveState{kActiveDeactivated, kActiveReasonUnknown};
            }
        }
        const ActiveState outcome = *early;
        // A signal may report the same end as this post. Whichever removes the pending_ entry
        // first delivers, so the caller gets one notification; the other finds no entry and stays
        // quiet.
        if (outcome.state == kActiveActivated || outcome.state == kActiveDeactivated)
            post([this, active, outcome] { activeStateChanged(active, outcome); });
        return kWlanOk;
    }

    int disconnect(const WlanGuid& adapter) override
    {
        const std::string device = devicePath(adapter);
        if (device.empty())
            return kWlanNotFound;
        GError* error = nullptr;
        Variant reply(call(device, kDeviceIface, "Disconnect", nullptr, nullptr, &error));
        if (reply)
            return kWlanOk;
        ErrorText(error);
        // Without the device's own call: end its active connection.
        const std::string active = Text(property(device, kDeviceIface, "ActiveConnection").get());
        if (active.empty() || active == "/")
            return kWlanNotReady;
        // ErrorText has freed the first error. GLib wants the pointer null before it is used
        // again.
        error = nullptr;
        Variant ended(call(kNmPath, kNm, "DeactivateConnection", g_variant_new("(o)", active.c_str()), nullptr,
                           &error));
        if (!ended) {
            ErrorText(error);
            return kWlanNotReady;
        }
        return kWlanOk;
    }

    int scan(const WlanGuid& adapter) override
    {
        const std::string device = devicePath(adapter);
        if (device.empty())
            return kWlanNotFound;
        std::uint64_t ticket;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The ticket tells scans of one device apart. If scan 1 is followed by scan 2, the
            // time limit of scan 1 later finds ticket 2 in the entry and does nothing. A newer
            // scan takes over the entry, so the two share one notification.
            ticket = ++scanTickets_;
            // Recorded before the request is sent, because LastScan can change before the reply is
            // back, and the signal would then find nothing to end.
            scans_[device] = {adapter, ticket};
        }
        GError* error = nullptr;
        GVariantBuilder options;
        g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
        Variant reply(
            call(device, kWirelessIface, "RequestScan", g_variant_new("(a{sv})", &options), nullptr, &error));
        if (!reply) {
            // Refused (busy, radio off): no notification will come.
            ErrorText(error);
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = scans_.find(device);
            // Removed only while the entry is still this call's own; another thread may have put a
            // newer scan in its place.
            if (it != scans_.end() && it->second.ticket == ticket)
                scans_.erase(it);
            return kWlanBusy;
        }
        // The limit and the LastScan signal compete; the first to remove the entry reports and the
        // other finds it gone.
        postAfter(kScanLimitMs, [this, device, ticket] { scanEnded(device, ticket, false); });
        return kWlanOk;
    }

    int getAvailableNetworkList(const WlanGuid& adapter, std::vector<WlanAvailableNetwork>* networks) override
    {
        std::vector<WlanBssEntry> entries;
        const int result = getNetworkBssList(adapter, &entries);
        if (result != kWlanOk)
            return result;
        // One entry per network, with its strongest access point.
        networks->clear();
        for (const WlanBssEntry& e : entries) {
            // Access points named "home" with qualities 40 and 70 become one network with 70.
            // Hidden ones, whose SSID is empty, are left out here but stay in the list of access
            // points.
            bool merged = false;
            for (WlanAvailableNetwork& n : *networks)
                if (n.ssid == e.ssid) {
                    n.signalQuality = std::max(n.signalQuality, e.linkQuality);
                    merged = true;
                }
            if (!merged && !e.ssid.empty())
                networks->push_back({e.ssid, e.linkQuality});
        }
        return kWlanOk;
    }

    int getNetworkBssList(const WlanGuid& adapter, std::vector<WlanBssEntry>* entries) override
    {
        const std::string device = devicePath(adapter);
        if (device.empty())
            return kWlanNotFound;
        GError* error = nullptr;
        Variant reply(call(device, kWirelessIface, "GetAllAccessPoints", nullptr, "(ao)", &error));
        if (!reply) {
            ErrorText(error);
            return kWlanNotReady;
        }
        entries->clear();
        Variant list(g_variant_get_child_value(reply.get(), 0));
        GVariantIter iter;
        g_variant_iter_init(&iter, list.get());
        const gchar* path = nullptr;
        while (g_variant_iter_next(&iter, "&o", &path)) {
            Variant ap = getAll(path, kApIface);
            // An access point can disappear between the list and this read; it is left out and the
            // others are still returned.
            if (!ap)
                continue;
            WlanBssEntry e;
            e.ssid = Bytes(Lookup(ap.get(), "Ssid").get());
            e.bssid = BssidOf(Text(Lookup(ap.get(), "HwAddress").get()));
            e.linkQuality = std::min<guint32>(100, Uint(Lookup(ap.get(), "Strength").get()));
            // NetworkManager gives a percentage; dBm as the usual reading of it.
            e.rssi = static_cast<std::int32_t>(e.linkQuality) / 2 - 100;
            Variant seen = Lookup(ap.get(), "LastSeen");
            // LastSeen counts seconds and is -1 for an access point never seen in a scan, so only
            // positive values are used. The factor turns seconds into steps of 100 ns: 12 becomes
            // 120000000.
            if (seen && g_variant_is_of_type(seen.get(), G_VARIANT_TYPE_INT32) && g_variant_get_int32(seen.get()) > 0)
                e.timestamp = static_cast<std::uint64_t>(g_variant_get_int32(seen.get())) * 10000000ull;
            entries->push_back(std::move(e));
        }
        return kWlanOk;
    }

    std::string reasonCodeToString(std::uint32_t reasonCode) override
    {
        switch (reasonCode) {
        case 0:
            return "The operation succeeded.";
        case kWlanReasonKeyMismatch:
            return "The network key was refused or is missing.";
        case kWlanReasonNetworkNotAvailable:
            return "The network is not available.";
        case kWlanReasonUnknown:
            return "Unknown reason";
        default:
            break;
        }
        // Undoes the sum made in FailureReason: NetworkManager's reason 5 arrives as the base plus
        // 5 and is shown as 5 again. 256 values above the base are read this way.
        if (reasonCode >= kWlanReasonNetworkManager && reasonCode < kWlanReasonNetworkManager + 0x100)
            return "NetworkManager ended the connection (reason " +
                   std::to_string(reasonCode - kWlanReasonNetworkManager) + ").";
        return "Unrecognised reason code.";
    }

private:
    // What connect() leaves for the service thread: the adapter and profile name go into the
    // notification, and the device path finds a failure reason reported for the device.
    struct Pending {
        WlanGuid adapter{};
        std::string device;
        std::string name;
    };
    struct ActiveState {
        guint32 state = 0;
        guint32 reason = 0;
    };
    // Tickets start at 1, so 0 can stand for no scan.
    struct Scan {
        WlanGuid adapter{};
        std::uint64_t ticket = 0;
    };
    using SignalHandler = void (NmWlanClient::*)(const gchar* path, const gchar* interface, GVariant* parameters);

    void subscribe(const char* interface, const char* member, SignalHandler handler)
    {
        // GDBus owns the entry and deletes it through the function given below once the
        // subscription has ended. The two nulls for path and first argument let signals of every
        // NetworkManager object through; the handlers sort them by path.
        auto* entry = new Subscription{this, handler};
        subscriptions_.push_back(g_dbus_connection_signal_subscribe(
            bus_, kNm, interface, member, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &NmWlanClient::OnSignal, entry,
            [](gpointer data) { delete static_cast<Subscription*>(data); }));
    }

    struct Subscription {
        NmWlanClient* client;
        SignalHandler handler;
    };

    static void OnSignal(GDBusConnection*, const gchar*, const gchar* path, const gchar* interface, const gchar*,
                         GVariant* parameters, gpointer data)
    {
        auto* s = static_cast<Subscription*>(data);
        (s->client->*(s->handler))(path, interface, parameters);
    }

    void OnActiveStateChanged(const gchar* path, const gchar*, GVariant* parameters)
    {
        // g_variant_get needs the exact type, so a signal with another signature is dropped before
        // it is unpacked. The other handlers do the same.
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)")))
            return;
        guint32 state = 0, reason = 0;
        g_variant_get(parameters, "(uu)", &state, &reason);
        activeStateChanged(path, {state, reason});
    }

    void OnDeviceStateChanged(const gchar* path, const gchar*, GVariant* parameters)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uuu)")))
            return;
        guint32 state = 0, old = 0, reason = 0;
        g_variant_get(parameters, "(uuu)", &state, &old, &reason);
        if (state != kDeviceStateFailed)
            return;
        std::lock_guard<std::mutex> lock(mutex_);
        // The device's signal often names the cause more exactly than the active connection's. It
        // is kept until the activation on this device ends; a newer failure replaces it.
        deviceFailures_[path] = reason;
    }

    void OnPropertiesChanged(const gchar* path, const gchar*, GVariant* parameters)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(sa{sv}as)")))
            return;
        const gchar* interface = nullptr;
        GVariant* changed = nullptr;
        g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, nullptr);
        // "@a{sv}" returned a reference that must be released, while "&s" only lends the name. The
        // list of invalidated properties is skipped with the null above.
        Variant hold(changed);
        propertiesChanged(path, interface, changed);
    }

    void OnInterfacePropertiesChanged(const gchar* path, const gchar* interface, GVariant* parameters)
    {
        if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(a{sv})")))
            return;
        Variant changed(g_variant_get_child_value(parameters, 0));
        propertiesChanged(path, interface, changed.get());
    }

    void propertiesChanged(const std::string& path, const std::string& interface, GVariant* changed)
    {
        if (interface == kActiveIface) {
            // The property carries no reason, so it is passed on as unknown. StateChanged may tell
            // of the same change; the first of the two settles the request.
            if (Variant state = Lookup(changed, "State"))
                activeStateChanged(path, {Uint(state.get()), kActiveReasonUnknown});
        } else if (interface == kWirelessIface) {
            // A new LastScan ends whatever scan is recorded for the device, whoever asked for the
            // scan that finished.
            if (Lookup(changed, "LastScan")) {
                std::uint64_t ticket = 0;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    const auto it = scans_.find(path);
                    if (it != scans_.end())
                        ticket = it->second.ticket;
                }
                // Called after the lock has ended, since scanEnded takes mutex_ itself. It
                // compares the ticket again, because the entry may have changed in between.
                if (ticket)
                    scanEnded(path, ticket, true);
            }
        }
    }

    // On the service's thread: the state of an active connection changed.
    void activeStateChanged(const std::string& path, ActiveState s)
    {
        // Activated and deactivated are the two ends of an attempt. The steps between are ignored,
        // so they neither use up the pending_ entry nor fill early_.
        if (s.state != kActiveActivated && s.state != kActiveDeactivated)
            return;
        Pending pending;
        guint32 deviceReason = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = pending_.find(path);
            if (it == pending_.end()) {
                // Its request has not come back yet: kept for it (the first
                // word about an activation is the one that counts).
                if (early_.size() >= kEarlyStates)
                    early_.erase(early_.begin());
                // Activations started by other programs end up here too and are never claimed,
                // hence the limit; at 32 entries the one with the smallest path makes room.
                // emplace leaves an existing entry as it is, which keeps the first state.
                early_.emplace(path, s);
                return;
            }
            pending = it->second;
            // Taking the entry out under the lock is what limits a request to one notification.
            // When an established connection ends later, no entry is left and no attempt is
            // reported as failed.
            pending_.erase(it);
            const auto failure = deviceFailures_.find(pending.device);
            if (failure != deviceFailures_.end()) {
                deviceReason = failure->second;
                // Removed after a success as well, so that an old failure is not blamed for the
                // next attempt on this device.
                deviceFailures_.erase(failure);
            }
        }
        WlanNotification n;
        n.source = kWlanSourceAcm;
        n.interfaceGuid = pending.adapter;
        // The field carries the profile name given to connect(), which can differ from the
        // network's SSID.
        n.ssid = pending.name;
        if (s.state == kActiveActivated) {
            n.code = kWlanAcmConnectionComplete;
            n.reasonCode = 0;
        } else {
            n.code = kWlanAcmConnectionAttemptFail;
            n.reasonCode = FailureReason(s.reason, deviceReason);
        }
        deliver(n);
    }

    // Joins both reasons, with the signs of a wrong key tested first. A supplicant disconnect
    // (device 8) counts as one even if the connection's own reason is 1. A connect timeout (active
    // 6) means that the network is not available, and active 5 with no telling device reason
    // becomes the base plus 5.
    static std::uint32_t FailureReason(guint32 active, guint32 device)
    {
        if (active == kActiveReasonNoSecrets || active == kActiveReasonLoginFailed ||
            device == kDeviceReasonNoSecrets || device == kDeviceReasonSupplicantDisconnect)
            return kWlanReasonKeyMismatch;
        if (device == kDeviceReasonSsidNotFound || active == kActiveReasonConnectTimeout)
            return kWlanReasonNetworkNotAvailable;
        if (active == kActiveReasonUnknown || active == kActiveReasonNone)
            return kWlanReasonUnknown;
        return kWlanReasonNetworkManager + active;
    }

    void scanEnded(const std::string& device, std::uint64_t ticket, bool completed)
    {
        Scan scan;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = scans_.find(device);
            // No entry, or one with another ticket, means that this scan was already reported or
            // replaced.
            if (it == scans_.end() || it->second.ticket != ticket)
                return;
            scan = it->second;
            scans_.erase(it);
        }
        WlanNotification n;
        n.source = kWlanSourceAcm;
        n.interfaceGuid = scan.adapter;
        n.code = completed ? kWlanAcmScanComplete : kWlanAcmScanFail;
        n.reasonCode = completed ? 0 : kWlanReasonUnknown;
        deliver(n);
    }

    void deliver(const WlanNotification& n)
    {
        // Held while the callback runs, which is what lets registerNotification wait for it.
        // mutex_ is free at this point, so the callback may call connect() or scan(); until it
        // returns, the service thread handles nothing else.
        std::lock_guard<std::mutex> delivery(deliveryMutex_);
        const bool wanted = mask_ == kWlanSourceAll || (mask_ & n.source) != 0;
        if (callback_ && wanted)
            callback_(n);
    }

    // Work for the service's thread, handed over under a lock of ours.
    void post(std::function<void()> work) { postAfter(0, std::move(work)); }

    // May be called from any thread. posted_ owns the task and the source only refers to it, so
    // work whose source never fires can still be freed by the destructor.
    void postAfter(guint delayMs, std::function<void()> work)
    {
        auto* task = new std::function<void()>(std::move(work));
        {
            std::lock_guard<std::mutex> lock(postMutex_);
            posted_.push_back(task);
        }
        GSource* source = delayMs == 0 ? g_idle_source_new() : g_timeout_source_new(delayMs);
        // The PostedRef is freed together with its source, whether or not the work ran.
        g_source_set_callback(source, &NmWlanClient::RunPosted, new PostedRef{this, task},
                              [](gpointer data) { delete static_cast<PostedRef*>(data); });
        g_source_attach(source, context_);
        // The context holds a reference of its own since the attach, so the local one is given up.
        g_source_unref(source);
    }

    struct PostedRef {
        NmWlanClient* client;
        std::function<void()>* task;
    };

    static gboolean RunPosted(gpointer data)
    {
        auto* ref = static_cast<PostedRef*>(data);
        std::function<void()>* task = nullptr;
        {
            // The task is taken out of posted_ under the lock but run after it is released; work
            // that posts again would otherwise lock postMutex_ twice.
            std::lock_guard<std::mutex> lock(ref->client->postMutex_);
            auto& posted = ref->client->posted_;
            for (auto it = posted.begin(); it != posted.end(); ++it)
                if (*it == ref->task) {
                    task = *it;
                    posted.erase(it);
                    break;
                }
        }
        if (task) {
            (*task)();
            delete task;
        }
        // Makes both idle and timeout sources run once.
        return G_SOURCE_REMOVE;
    }

    // Looks in the cache first and, for an unknown GUID, lists the devices once more before giving
    // up with an empty string. This makes a new adapter, or a first call without enumInterfaces,
    // work.
    std::string devicePath(const WlanGuid& adapter)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const auto it = devices_.find(adapter);
            if (it != devices_.end())
                return it->second;
        }
        std::vector<WlanInterfaceEntry> ignored;
        // Called without the lock, because it makes bus calls and takes mutex_ itself. Its result
        // is not checked: after a failure the second lookup simply finds nothing.
        enumInterfaces(&ignored);
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = devices_.find(adapter);
        return it == devices_.end() ? std::string() : it->second;
    }

    // The association of an active connection that names no access point:
    // its SSID from its settings, with the strongest access point of that
    // SSID in the air.
    int associationBySsid(const WlanGuid& adapter, const std::string& active, WlanAssociation* association)
    {
        const std::string connection = Text(property(active, kActiveIface, "Connection").get());
        GError* error = nullptr;
        Variant settings(call(connection, kConnectionIface, "GetSettings", nullptr, "(a{sa{sv}})", &error));
        if (!settings) {
            ErrorText(error);
            return kWlanNotReady;
        }
        Variant all(g_variant_get_child_value(settings.get(), 0));
        Variant wireless(g_variant_lookup_value(all.get(), "802-11-wireless", G_VARIANT_TYPE_VARDICT));
        const std::string ssid = Bytes(Lookup(wireless.get(), "ssid").get());
        if (ssid.empty())
            return kWlanNotReady;
        *association = WlanAssociation{};
        association->ssid = ssid;
        std::vector<WlanBssEntry> entries;
        // The SSID alone is enough for success: if the list fails or no access point matches, the
        // rest keeps its initial values. Among equally strong access points the last one listed is
        // taken.
        if (getNetworkBssList(adapter, &entries) == kWlanOk)
            for (const WlanBssEntry& e : entries)
                if (e.ssid == ssid && e.linkQuality >= association->signalQuality) {
                    association->bssid = e.bssid;
                    association->signalQuality = e.linkQuality;
                }
        return kWlanOk;
    }

    // An empty optional means that NetworkManager did not answer; an empty list means that it has
    // no Wi-Fi connections. Every use asks again, with one call for the list and one per
    // connection, so changes made by other programs are seen.
    std::optional<std::vector<WifiConnection>> wifiConnections()
    {
        GError* error = nullptr;
        Variant reply(call(kSettingsPath, kSettingsIface, "ListConnections", nullptr, "(ao)", &error));
        if (!reply) {
            ErrorText(error);
            return std::nullopt;
        }
        std::vector<WifiConnection> result;
        Variant list(g_variant_get_child_value(reply.get(), 0));
        GVariantIter iter;
        g_variant_iter_init(&iter, list.get());
        const gchar* path = nullptr;
        while (g_variant_iter_next(&iter, "&o", &path)) {
            GError* settingsError = nullptr;
            Variant settings(call(path, kConnectionIface, "GetSettings", nullptr, "(a{sa{sv}})", &settingsError));
            if (!settings) {
                ErrorText(settingsError);
                // One connection that cannot be read, for instance because it was just deleted,
                // does not spoil the list.
                continue;
            }
            Variant all(g_variant_get_child_value(settings.get(), 0));
            Variant connection(g_variant_lookup_value(all.get(), "connection", G_VARIANT_TYPE_VARDICT));
            Variant wireless(g_variant_lookup_value(all.get(), "802-11-wireless", G_VARIANT_TYPE_VARDICT));
            // Wired, VPN and other kinds share this list, and the type tells them apart. A missing
            // wireless section is not an error; it gives an empty SSID.
            if (!connection || Text(Lookup(connection.get(), "type").get()) != "802-11-wireless")
                continue;
            WifiConnection c;
            c.path = path;
            c.id = Text(Lookup(connection.get(), "id").get());
            c.ssid = Bytes(Lookup(wireless.get(), "ssid").get());
            if (Variant autoconnect = Lookup(connection.get(), "autoconnect"))
                c.autoconnect = g_variant_is_of_type(autoconnect.get(), G_VARIANT_TYPE_BOOLEAN)
                                    ? g_variant_get_boolean(autoconnect.get()) != FALSE
                                    : true;
            result.push_back(std::move(c));
        }
        return result;
    }

    std::optional<WifiConnection> connectionNamed(const std::string& name)
    {
        std::optional<std::vector<WifiConnection>> all = wifiConnections();
        if (!all)
            return std::nullopt;
        for (WifiConnection& c : *all)
            if (c.id == name)
                return std::move(c);
        return std::nullopt;
    }

    // The settings of a profile; null for a kind of security NetworkManager
    // is not given here (enterprise logins).
    static GVariant* buildSettings(const wlansim::ProfileFields& f, const std::string& interfaceName,
                                   const std::string& uuid)
    {
        // Each builder must be ended or cleared on every way out, or what it holds leaks; that is
        // why the refusal below clears all three and an open network clears the unused security
        // one.
        GVariantBuilder connection, wireless, security;
        g_variant_builder_init(&connection, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_init(&wireless, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_init(&security, G_VARIANT_TYPE_VARDICT);
        AddString(&connection, "id", f.name);
        AddString(&connection, "type", "802-11-wireless");
        if (!uuid.empty())
            AddString(&connection, "uuid", uuid);
        g_variant_builder_add(&connection, "{sv}", "autoconnect", g_variant_new_boolean(f.connectionMode == "auto"));
        if (!interfaceName.empty())
            AddString(&connection, "interface-name", interfaceName);
        AddBytes(&wireless, "ssid", f.ssid);
        AddString(&wireless, "mode", "infrastructure");

        // A profile counts as open only if its authentication agrees. Encryption WEP with
        // authentication open and a key is not open and goes on to the WEP branch; the same
        // without a key is.
        const bool open = f.keyMaterial.empty() || SameWord(f.encryption, "none");
        bool secured = false;
        if (open && (f.authentication.empty() || SameWord(f.authentication, "open"))) {
            // An open network.
        } else if (SameWord(f.encryption, "WEP") &&
                   (SameWord(f.authentication, "open") || SameWord(f.authentication, "shared"))) {
            AddString(&security, "key-mgmt", "none");
            AddString(&security, "auth-alg", SameWord(f.authentication, "shared") ? "shared" : "open");
            AddString(&security, "wep-key0", f.keyMaterial);
            // NetworkManager's numbers: 2 is a passphrase that is hashed into the key, 1 a key
            // given as hex or ASCII.
            g_variant_builder_add(&security, "{sv}", "wep-key-type",
                                  g_variant_new_uint32(SameWord(f.keyType, "passPhrase") ? 2 : 1));
            secured = true;
        } else if (SameWord(f.authentication, "WPAPSK") || SameWord(f.authentication, "WPA2PSK")) {
            // WPA and WPA2 personal share this one value.
            AddString(&security, "key-mgmt", "wpa-psk");
            AddString(&security, "psk", f.keyMaterial);
            secured = true;
        } else if (SameWord(f.authentication, "WPA3SAE")) {
            // The SAE password goes into the same "psk" property as a WPA one.
            AddString(&security, "key-mgmt", "sae");
            AddString(&security, "psk", f.keyMaterial);
            secured = true;
        } else {
            g_variant_builder_clear(&connection);
            g_variant_builder_clear(&wireless);
            g_variant_builder_clear(&security);
            return nullptr;
        }
        if (secured)
            AddString(&wireless, "security", "802-11-wireless-security");

        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a{sa{sv}}"));
        g_variant_builder_add(&all, "{s@a{sv}}", "connection", g_variant_builder_end(&connection));
        g_variant_builder_add(&all, "{s@a{sv}}", "802-11-wireless", g_variant_builder_end(&wireless));
        if (secured)
            g_variant_builder_add(&all, "{s@a{sv}}", "802-11-wireless-security", g_variant_builder_end(&security));
        else
            g_variant_builder_clear(&security);
        for (const char* ip : {"ipv4", "ipv6"}) {
            GVariantBuilder method;
            g_variant_builder_init(&method, G_VARIANT_TYPE_VARDICT);
            AddString(&method, "method", "auto");
            g_variant_builder_add(&all, "{s@a{sv}}", ip, g_variant_builder_end(&method));
        }
        // The result is floating; the caller must hand it to a container or a call that takes it
        // over.
        return g_variant_builder_end(&all);
    }

    static std::string NewUuid()
    {
        gchar* uuid = g_uuid_string_random();
        std::string text = uuid;
        g_free(uuid);
        return text;
    }

    static WlanBssid BssidOf(const std::string& text)
    {
        WlanBssid bssid{};
        // %x writes whole unsigned ints, so the parts are read into these and then narrowed; "1A"
        // gives 26. Unless all six parts are read, the result stays all zeros.
        unsigned values[6];
        if (std::sscanf(text.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &values[0], &values[1], &values[2], &values[3],
                        &values[4], &values[5]) == 6)
            for (int i = 0; i < 6; ++i)
                bssid[static_cast<size_t>(i)] = static_cast<std::uint8_t>(values[i]);
        return bssid;
    }

    // Takes over floating arguments and returns a full reference, or null with *error set, which
    // the caller must free. With a reply type given, an answer of another type is an error too, so
    // callers can unpack without checking. NO_AUTO_START makes an absent NetworkManager an error
    // rather than having the bus start it.
    GVariant* call(const std::string& path, const char* interface, const char* method, GVariant* arguments,
                   const char* replyType, GError** error)
    {
        return g_dbus_connection_call_sync(bus_, kNm, path.c_str(), interface, method, arguments,
                                           replyType ? G_VARIANT_TYPE(replyType) : nullptr,
                                           G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, error);
    }

    // Fetches an interface's properties in one round trip, so values used together come from one
    // answer. Null when the object is gone or the call fails.
    Variant getAll(const std::string& path, const char* interface)
    {
        GError* error = nullptr;
        Variant reply(call(path, kPropertiesIface, "GetAll", g_variant_new("(s)", interface), "(a{sv})", &error));
        if (!reply) {
            ErrorText(error);
            return nullptr;
        }
        return Variant(g_variant_get_child_value(reply.get(), 0));
    }

    Variant property(const std::string& path, const char* interface, const char* name)
    {
        GError* error = nullptr;
        Variant reply(call(path, kPropertiesIface, "Get", g_variant_new("(ss)", interface, name), "(v)", &error));
        if (!reply) {
            ErrorText(error);
            return nullptr;
        }
        Variant inner(g_variant_get_child_value(reply.get(), 0));
        // Unwraps the variant that Get returns, so callers see the value's own type.
        return Variant(g_variant_get_variant(inner.get()));
    }

    GDBusConnection* bus_;
    GMainContext* context_;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
    std::vector<guint> subscriptions_;

    std::mutex deliveryMutex_;  // mask_, callback_; held while delivering
    unsigned mask_ = kWlanSourceNone;
    NotificationCallback callback_;

    // Separate from mutex_, so posting never waits for the maps.
    std::mutex postMutex_;
    std::deque<std::function<void()>*> posted_;

    std::mutex mutex_;  // the maps below
    std::map<WlanGuid, std::string> devices_;
    std::map<std::string, Pending> pending_;     // by active-connection path
    std::map<std::string, ActiveState> early_;   // by active-connection path
    std::map<std::string, guint32> deviceFailures_;  // by device path
    std::map<std::string, Scan> scans_;          // by device path
    std::uint64_t scanTickets_ = 0;
};

}  // namespace

std::string systemBusAddress()
{
    // A variable that is set but empty counts as unset. When set, its address is used without
    // testing it; the usual socket is offered only if it exists. An empty result makes
    // openNetworkManagerWlanClient return null.
    if (const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS"); address && *address)
        return address;
    const std::string socket = "/run/dbus/system_bus_socket";
    return IsSocket(socket) ? "unix:path=" + socket : std::string();
}

std::unique_ptr<WlanClient> openNetworkManagerWlanClient(const std::string& busAddress)
{
    if (busAddress.empty())
        return nullptr;
    GError* error = nullptr;
    // A private connection rather than GLib's shared one, because the client closes it when it is
    // destroyed. MESSAGE_BUS_CONNECTION makes GLib register with the bus, which calls to named
    // services need.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        busAddress.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        ErrorText(error);
        return nullptr;
    }
    // Losing the system bus must not end the process; later calls then fail with an error.
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    // From here the client owns the bus, so returning null below also stops its thread and closes
    // the connection.
    auto client = std::make_unique<NmWlanClient>(bus);
    if (!client->Reachable())
        return nullptr;
    return client;
}

}  // namespace lumacast::platform
