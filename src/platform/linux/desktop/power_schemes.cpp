/*
 * Reaches power schemes through one of two PowerSchemes backends: power-profiles-daemon over
 * D-Bus, which is tried first, or a simulation inside the process, used only if it was installed.
 * The daemon backend translates between profile names and scheme GUIDs through kProfiles; it reads
 * the offered profiles once, when it connects, but asks for the active one on each call. The
 * simulated backend holds no data itself: its instances and the power_sim functions share one
 * state behind a mutex.
 */
#include "platform/power_schemes.h"

#include "platform/linux/desktop/session_bus.h"
#include "platform/linux/desktop/simulated_power_schemes.h"

#include <cstring>
#include <mutex>
#include <vector>

namespace lumacast::platform {

const PowerSchemeGuid kSchemeBalanced{0x381b4222, 0xf694, 0x41f0,
                                      {0x96, 0x85, 0xff, 0x5b, 0xb2, 0x60, 0xdf, 0x2e}};
const PowerSchemeGuid kSchemeHighPerformance{0x8c5e7fda, 0xe8bf, 0x4a96,
                                             {0x9a, 0x85, 0xaf, 0x6e, 0x8b, 0x6e, 0x60, 0xa8}};
const PowerSchemeGuid kSchemePowerSaver{0xa1841308, 0x3541, 0x4fab,
                                        {0xbc, 0x81, 0xf7, 0x15, 0x56, 0xf2, 0x0b, 0x4a}};

namespace power_sim {
namespace {

// The mutex guards all the other members, so a reader cannot meet a new scheme list together with
// the old active scheme.
struct Simulation {
    std::mutex mutex;
    bool installed = false;
    std::vector<Scheme> schemes;
    PowerSchemeGuid active;
};

std::vector<Scheme> BuiltIn()
{
    return {{kSchemeBalanced, "Balanced"},
            {kSchemeHighPerformance, "High performance"},
            {kSchemePowerSaver, "Power saver"}};
}

// Built on first use and never deleted, so it can still be used while other static objects are
// being destroyed. The caller must take the mutex before touching the members.
Simulation& State()
{
    static Simulation* simulation = [] {
        auto* s = new Simulation;
        s->schemes = BuiltIn();
        s->active = kSchemeBalanced;
        return s;
    }();
    return *simulation;
}

} // namespace

void SetSchemes(const std::vector<Scheme>& schemes, const PowerSchemeGuid& active)
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().installed = true;
    State().schemes = schemes;
    State().active = active;
}

// Simulated backends opened earlier stay usable: they read the shared state and see the built-in
// schemes from here on.
void Remove()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    State().installed = false;
    State().schemes = BuiltIn();
    State().active = kSchemeBalanced;
}

bool Installed()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().installed;
}

// Also marks the simulation as installed, unlike Remove. It takes no lock itself, since SetSchemes
// locks the same non-recursive mutex.
void ResetSchemes() { SetSchemes(BuiltIn(), kSchemeBalanced); }

PowerSchemeGuid ActiveScheme()
{
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().active;
}

} // namespace power_sim

namespace {

class SimulatedPowerSchemes : public PowerSchemes {
public:
    uint32_t GetActiveScheme(PowerSchemeGuid* scheme) override
    {
        *scheme = power_sim::ActiveScheme();
        return kPowerSuccess;
    }
    uint32_t Enumerate(uint32_t index, PowerSchemeGuid* scheme) override
    {
        // The lock spans both the bounds check and the read, because SetSchemes may replace the
        // vector from another thread.
        auto& s = power_sim::State();
        std::lock_guard<std::mutex> lock(s.mutex);
        if (index >= s.schemes.size())
            return kPowerNoMoreItems;
        *scheme = s.schemes[index].guid;
        return kPowerSuccess;
    }
    uint32_t ReadFriendlyName(const PowerSchemeGuid& scheme, std::string* name) override
    {
        auto& s = power_sim::State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& known : s.schemes)
            if (known.guid == scheme) {
                *name = known.name;
                return kPowerSuccess;
            }
        return kPowerNotFound;
    }
    // A GUID outside the current list is refused and the active scheme stays as it was.
    uint32_t SetActiveScheme(const PowerSchemeGuid& scheme) override
    {
        auto& s = power_sim::State();
        std::lock_guard<std::mutex> lock(s.mutex);
        for (const auto& known : s.schemes)
            if (known.guid == scheme) {
                s.active = scheme;
                return kPowerSuccess;
            }
        return kPowerNotFound;
    }
};

// power-profiles-daemon's profiles seen as the built-in schemes.
struct ProfileScheme {
    // The pointers refer to constants and literals that live as long as the process, so table
    // entries can be passed around by address.
    const char* profile;
    const PowerSchemeGuid* guid;
    const char* name;
};
const ProfileScheme kProfiles[] = {
    {"power-saver", &kSchemePowerSaver, "Power saver"},
    {"balanced", &kSchemeBalanced, "Balanced"},
    {"performance", &kSchemeHighPerformance, "High performance"},
};

// `service` is used twice in a call: as the bus name to address and as the interface that owns the
// properties.
struct DaemonName {
    const char* service;
    const char* path;
};
const DaemonName kDaemonNames[] = {
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
};

// Owns its bus connection. Every scheme in `offered_` is a pointer into kProfiles, in the order
// the daemon listed them.
class ProfilesDaemonSchemes : public PowerSchemes {
public:
    static std::unique_ptr<ProfilesDaemonSchemes> Connect()
    {
        GDBusConnection* bus = desktop::ConnectBus(desktop::SystemBusAddress());
        if (!bus)
            return nullptr;
        for (const DaemonName& name : kDaemonNames) {
            // The object takes over the connection, and its destructor would close it. After a
            // failed attempt the pointer is therefore cleared before the object goes, and the next
            // name reuses the same connection; if both names fail it is closed once, after the
            // loop.
            std::unique_ptr<ProfilesDaemonSchemes> schemes(new ProfilesDaemonSchemes(bus, name));
            if (schemes->ReadProfiles())
                return schemes;
            schemes->bus_ = nullptr;  // kept for the next name
        }
        desktop::DisconnectBus(bus);
        return nullptr;
    }

    ~ProfilesDaemonSchemes() override { desktop::DisconnectBus(bus_); }

    uint32_t GetActiveScheme(PowerSchemeGuid* scheme) override
    {
        GVariant* value = Get("ActiveProfile", "s");
        if (!value)
            return kPowerFailure;
        // The string belongs to `value`, so the lookup has to come before the unref.
        const ProfileScheme* known = ByProfile(g_variant_get_string(value, nullptr));
        g_variant_unref(value);
        // The daemon is in a profile that kProfiles does not know; this is told apart from a
        // failed call.
        if (!known)
            return kPowerNotFound;
        *scheme = *known->guid;
        return kPowerSuccess;
    }
    uint32_t Enumerate(uint32_t index, PowerSchemeGuid* scheme) override
    {
        if (index >= offered_.size())
            return kPowerNoMoreItems;
        *scheme = *offered_[index]->guid;
        return kPowerSuccess;
    }
    uint32_t ReadFriendlyName(const PowerSchemeGuid& scheme, std::string* name) override
    {
        for (const ProfileScheme* p : offered_)
            if (*p->guid == scheme) {
                *name = p->name;
                return kPowerSuccess;
            }
        return kPowerNotFound;
    }
    uint32_t SetActiveScheme(const PowerSchemeGuid& scheme) override
    {
        // Only profiles the daemon offered are sent; for any other GUID no call is made. The power
        // saver GUID, for example, goes out as the string "power-saver".
        for (const ProfileScheme* p : offered_)
            if (*p->guid == scheme) {
                GVariant* reply = desktop::CallMethod(
                    bus_, name_.service, name_.path, "org.freedesktop.DBus.Properties", "Set",
                    g_variant_new("(ssv)", name_.service, "ActiveProfile",
                                  g_variant_new_string(p->profile)),
                    nullptr);
                if (!reply)
                    return kPowerFailure;
                g_variant_unref(reply);
                return kPowerSuccess;
            }
        return kPowerNotFound;
    }

private:
    ProfilesDaemonSchemes(GDBusConnection* bus, DaemonName name) : bus_(bus), name_(name) {}

    static const ProfileScheme* ByProfile(const char* profile)
    {
        for (const ProfileScheme& p : kProfiles)
            if (std::strcmp(p.profile, profile) == 0)
                return &p;
        return nullptr;
    }

    // A property's value (unwrapped from its variant) of the given type.
    GVariant* Get(const char* property, const char* type)
    {
        GVariant* reply = desktop::CallMethod(bus_, name_.service, name_.path,
                                              "org.freedesktop.DBus.Properties", "Get",
                                              g_variant_new("(ss)", name_.service, property),
                                              "(v)");
        if (!reply)
            return nullptr;
        // The unpacked value carries its own reference, so the reply can be released first; the
        // caller must unref what it gets.
        GVariant* value = nullptr;
        g_variant_get(reply, "(v)", &value);
        g_variant_unref(reply);
        // A value of an unexpected type counts as no value, which lets callers unpack the result
        // without checking it again.
        if (value && !g_variant_is_of_type(value, G_VARIANT_TYPE(type))) {
            g_variant_unref(value);
            value = nullptr;
        }
        return value;
    }

    // False means the property could not be read, and Connect moves on to the next name. A list
    // without any known profile still counts as success and leaves `offered_` empty.
    bool ReadProfiles()
    {
        GVariant* profiles = Get("Profiles", "aa{sv}");
        if (!profiles)
            return false;
        GVariantIter iter;
        g_variant_iter_init(&iter, profiles);
        GVariant* entry = nullptr;
        while ((entry = g_variant_iter_next_value(&iter))) {
            const char* profile = nullptr;
            // "&s" borrows the string from `entry`, so it is matched before the entry is released.
            // If the daemon lists "power-saver" and "balanced", `offered_` gets two entries and
            // Enumerate(2) reports the end.
            if (g_variant_lookup(entry, "Profile", "&s", &profile))
                if (const ProfileScheme* known = ByProfile(profile))
                    offered_.push_back(known);
            g_variant_unref(entry);
        }
        g_variant_unref(profiles);
        return true;
    }

    GDBusConnection* bus_;
    DaemonName name_;
    std::vector<const ProfileScheme*> offered_;
};

} // namespace

std::unique_ptr<PowerSchemes> OpenPowerSchemes()
{
    if (auto daemon = ProfilesDaemonSchemes::Connect())
        return daemon;
    // Nothing here switches power schemes: the caller reports that instead
    // of a switch that never happened.
    if (power_sim::Installed())
        return std::make_unique<SimulatedPowerSchemes>();
    return nullptr;
}

} // namespace lumacast::platform
