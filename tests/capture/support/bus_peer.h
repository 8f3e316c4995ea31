#pragma once
// A private D-Bus message bus (dbus-daemon with a configuration of its own
// in a temporary folder) and a fake service on it that records the calls it
// gets and answers them as a test tells it. Both stop when destroyed.

#include "support/peer_process.h"
#include "support/scratch_dir.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

typedef struct _GVariant GVariant;
typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;
typedef struct _GDBusConnection GDBusConnection;
typedef struct _GDBusNodeInfo GDBusNodeInfo;

namespace capture_test {

class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    // The bus address, or empty when dbus-daemon cannot run (why in whyNot()).
    const std::string& address() const { return address_; }
    const std::string& whyNot() const { return whyNot_; }

private:
    testsupport::ScratchDir dir_{"bus"};
    std::unique_ptr<testsupport::PeerProcess> process_;
    std::string address_;
    std::string whyNot_;
};

// One object with one interface under a well-known name, served on a thread
// of its own. Values are GVariant text ("uint32 42", "'balanced'", ...).
class FakeBusService {
public:
    struct Call {
        std::string method;
        std::string arguments;  // the argument tuple as text
    };

    FakeBusService(const std::string& busAddress, const std::string& busName,
                   const std::string& objectPath, const std::string& introspectionXml);
    ~FakeBusService();
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    // Owns its name and answers calls.
    bool ready() const { return ready_; }

    // The reply tuple of a method ("()" unless set).
    void SetReply(const std::string& method, const std::string& replyTuple);
    void SetProperty(const std::string& name, const std::string& value);
    std::string Property(const std::string& name);
    std::vector<Call> Calls();

private:
    void Serve(const std::string& busAddress, const std::string& busName,
               const std::string& objectPath, const std::string& xml);

    std::mutex mutex_;
    std::map<std::string, std::string> replies_;
    std::map<std::string, std::string> properties_;
    std::vector<Call> calls_;
    bool ready_ = false;
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;

    friend struct FakeBusServiceCallbacks;
};

} // namespace capture_test
