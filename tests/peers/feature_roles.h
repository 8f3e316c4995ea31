#pragma once
// The test receiver's moderation, pointer and resource roles for one sender
// session. Each answers every request at once and reports what it saw as a
// JSON line, so sender-side tests can drive them:
//  - moderation (server role): grants moderations "moderation-N", announces
//    its state, one display and the sources shared on the session, sends the
//    display's wallpaper, answers placements (by the moderator, of a shared
//    source on that display), and sends a thumbnail of every registered
//    source that is shared;
//  - pointer (server role): grants pointers "pointer-N" on the whole screen,
//    its one display or a shared source, and reports positions and shapes
//    (with a checksum of the shape);
//  - resource (server role): announces 9,999,999 bytes in segments of up to
//    1,048,576, keeps every resource whole and reports its size and checksum.
#include "unifiedprotocol/engine/module_type.h"
#include "unifiedprotocol/engine/version.h"
#include "unifiedprotocol/modules/moderation_module_server.h"
#include "unifiedprotocol/modules/pointer_module_server.h"
#include "unifiedprotocol/modules/resource_module_server.h"

#include <json/value.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace peers {

using Report = std::function<void(const char* event, Json::Value fields)>;

class ModerationReceiver : public unifiedprotocol::ModerationModuleServer::ModerationModuleServerEventListener {
public:
    using Server = unifiedprotocol::ModerationModuleServer;

    ModerationReceiver(Report report, const std::map<std::string, std::string>& shared)
        : report_(std::move(report)), shared_(shared)
    {
    }
    ~ModerationReceiver() override;
    void attach(Server* module);
    // The session's shared sources changed.
    void sourcesChanged();
    // The bytes every thumbnail carries (a stand-in image when empty).
    void setThumbnail(std::string bytes) { thumbnail_ = std::move(bytes); }

    void startModerationRequestEvent(std::shared_ptr<Server::IncomingStartModeration> request) override;
    void stopModerationRequestEvent(std::shared_ptr<Server::IncomingStopModeration> request) override;
    void addSourceToDisplayRequestEvent(std::shared_ptr<Server::IncomingAddSourceToDisplay> request) override;
    void removeSourceFromDisplayRequestEvent(std::shared_ptr<Server::IncomingRemoveSourceFromDisplay> request) override;
    void registerSourcesForThumbnailsRequestEvent(
        std::shared_ptr<Server::IncomingRegisterSourcesForThumbnails> request) override;
    void unregisterSourcesForThumbnailsRequestEvent(
        std::shared_ptr<Server::IncomingUnregisterSourcesForThumbnails> request) override;
    void sendThumbnailReplyEvent(const unifiedprotocol::ErrorParams& reply, void* context) override;
    void moduleRemovedEvent() override { module_ = nullptr; }

private:
    // Answers a request with the error and reports it.
    void refuse(const unifiedprotocol::JsonRpcID& id, unifiedprotocol::ErrorCodes code, const std::string& why);
    bool placementAllowed(const unifiedprotocol::JsonRpcID& id, const std::string& source, const std::string& display);
    void announceState();
    void announceSources();
    void sendThumbnails();

    Report report_;
    const std::map<std::string, std::string>& shared_; // shared source id -> name
    Server* module_ = nullptr;
    std::set<std::string> announced_; // sources the moderator was told of
    std::set<std::string> registered_; // sources registered for thumbnails
    std::string moderationID_;
    int moderations_ = 0;
    std::string thumbnail_;
};

class PointerReceiver : public unifiedprotocol::PointerModuleServer::PointerModuleServerEventListener {
public:
    using Server = unifiedprotocol::PointerModuleServer;

    PointerReceiver(Report report, const std::map<std::string, std::string>& shared)
        : report_(std::move(report)), shared_(shared)
    {
    }
    ~PointerReceiver() override;
    void attach(Server* module);

    void pointerCoordinatesEvent(const unifiedprotocol::PointerCoordinates& coordinates) override;
    void pointerDescriptionEvent(const unifiedprotocol::PointerInfo& info) override;
    void startPointerRequestEvent(std::shared_ptr<Server::IncomingStartPointer> request) override;
    void stopPointerRequestEvent(std::shared_ptr<Server::IncomingStopPointer> request) override;
    void moduleRemovedEvent() override { module_ = nullptr; }

private:
    // Answers a request with 1004 and reports it.
    void refuse(const unifiedprotocol::JsonRpcID& id, const std::string& why);

    Report report_;
    const std::map<std::string, std::string>& shared_; // shared source id -> name
    Server* module_ = nullptr;
    int pointers_ = 0;
    std::set<std::string> granted_;
};

class ResourceReceiver : public unifiedprotocol::ResourceModuleServer::ResourceModuleServerEventListener {
public:
    using Server = unifiedprotocol::ResourceModuleServer;
    static constexpr uint32_t kMaxSizeTotal = 9999999;
    static constexpr uint32_t kMaxSizeSegment = 1048576;

    explicit ResourceReceiver(Report report) : report_(std::move(report)) { }
    ~ResourceReceiver() override;
    void attach(Server* module);

    void resourceRemovedNotificationEvent(const std::set<std::string>&) override { }
    void addResourceRequestEvent(unifiedprotocol::Resource* resource, uint32_t totalSize, bool& accept,
        bool& deliverSegments, unifiedprotocol::ErrorCodes& code, std::string& message) override;
    void segmentReceivedEvent(
        unifiedprotocol::Resource*, uint32_t, uint32_t, uint32_t, const uint8_t*, uint32_t, uint32_t) override
    {
    }
    void resourceReceivedEvent(unifiedprotocol::Resource* resource, const uint8_t* buffer, uint32_t totalSize) override;
    void removeAllResourcesRequestEvent(std::shared_ptr<Server::RemoveAllResourcesRequest> request) override;
    void removeResourceRequestEvent(std::shared_ptr<Server::RemoveResourceRequest> request) override;
    void resourceAdditionFailedEvent(const unifiedprotocol::ResourceRemovedParams& params) override;
    void moduleRemovedEvent() override { module_ = nullptr; }
    // Whether a resource of this id arrived whole and was not removed since.
    bool holds(const std::string& resourceID) const { return held_.count(resourceID) > 0; }
    // Appends every whole resource's bytes to this file from now on.
    void setDumpFile(std::string path) { dumpFile_ = std::move(path); }

private:
    Report report_;
    Server* module_ = nullptr;
    std::set<std::string> held_;
    std::string dumpFile_;
};

// The three roles of one session.
class FeatureRoles {
public:
    explicit FeatureRoles(Report report)
        : moderation_(report, shared_), pointer_(report, shared_), resources_(report)
    {
    }
    // The module types the receiver offers in the server role.
    static std::vector<unifiedprotocol::ModuleType> offered(unifiedprotocol::Version version, bool resource);
    // The base module configured a module in the server role.
    void configured(unifiedprotocol::ModuleType type, unifiedprotocol::Module* module);
    void sourceShared(const std::string& sharedSourceID, const std::string& name);
    void setThumbnail(std::string bytes) { moderation_.setThumbnail(std::move(bytes)); }
    void sourceUnshared(const std::string& sharedSourceID);
    bool holdsResource(const std::string& resourceID) const { return resources_.holds(resourceID); }
    void setResourceDump(std::string path) { resources_.setDumpFile(std::move(path)); }

private:
    std::map<std::string, std::string> shared_;
    ModerationReceiver moderation_;
    PointerReceiver pointer_;
    ResourceReceiver resources_;
};

} // namespace peers
