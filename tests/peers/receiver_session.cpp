/*
 * Plays the receiver's end of one control session: it settles the protocol version, authenticates,
 * offers modules and judges what the sender sets up, shares and unshares. SessionHost answers the
 * connect request and hangs SessionBase on the base module; SessionBase checks set-up requests and
 * passes configured modules on to ReceiverSession, which listens to the compositor itself. The
 * session holds the state these steps share: announced sources, slots in use, offered encryption
 * types and whether frames may come. The version must be negotiated before capabilities() is
 * asked, and a source announced before it is shared. Progress and refusals are reported as JSON
 * events.
 */
#include "receiver_session.h"

#include "json_lines.h"

#include "unifiedprotocol/dataplane/base64_key.h"
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/engine/vocabulary.h"

#include <algorithm>
#include <cstdio>
#include <random>

namespace peers {

using namespace unifiedprotocol;

namespace {

// Fresh keys for every session; both directions of a media connection share
// them, each with its own counters.
std::string randomKey(size_t length)
{
    std::random_device device;
    std::string raw(length, '\0');
    // One draw from the random device for each byte, of which the cast keeps the low 8 bits.
    for (auto& c : raw)
        c = static_cast<char>(device());
    return unifiedprotocoldataplane::base64EncodeKey(reinterpret_cast<const uint8_t*>(raw.data()), raw.size());
}

} // namespace

namespace {

// Lists roles in the set's order; a value that is neither client nor server shows as "?" instead
// of being dropped, so the report still has one entry for each role.
Json::Value roleList(const std::set<RoleType>& roles)
{
    Json::Value list(Json::arrayValue);
    for (RoleType role : roles)
        list.append(role == ROLE_CLIENT ? "client" : role == ROLE_SERVER ? "server" : "?");
    return list;
}

// Returns the file's bytes, or an empty string when it cannot be opened; a caller cannot tell that
// from an empty file.
std::string readWhole(const std::string& path)
{
    std::string bytes;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t got;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            bytes.append(buffer, got);
        std::fclose(file);
    }
    return bytes;
}

// The receiver's side of the authentication: the library's boxes, and a
// box is picked only from those the sender offered (1 to 4 of them); an
// offer without the receiver's box fails with 5002, as no common box.
class PeerAuthenticator : public test::ReceiverAuthenticator {
public:
    PeerAuthenticator(AuthenticationModule* module, Records records, std::function<void(Json::Value)> refused)
        : ReceiverAuthenticator(module, std::move(records)), refused_(std::move(refused))
    {
    }

    // Decides whether the offer can be met before the library's own handler sees it. With pick
    // AUTH_PA, an offer of AUTH_NULL alone is refused, and so is an offer of five types even if
    // AUTH_PA is among them. An accepted request goes on to the base class unchanged.
    void authenticationNegotiateRequestEvent(std::shared_ptr<IncomingAuthNegotiateRequest> request) override
    {
        const std::vector<AuthenticationType>& offered = request->params;
        // The certificate box is this receiver's deliberate misstep (an option).
        const bool common = pick == AUTH_DCAP || std::find(offered.begin(), offered.end(), pick) != offered.end();
        // The emptiness test is needed on its own: with pick AUTH_DCAP, common is true even for an
        // empty offer.
        if (common && !offered.empty() && offered.size() <= 4) {
            ReceiverAuthenticator::authenticationNegotiateRequestEvent(request);
            return;
        }
        Json::Value list(Json::arrayValue);
        for (AuthenticationType type : offered)
            list.append(module ? module->authenticationTypeToString(type) : std::to_string(type));
        Json::Value fields(Json::objectValue);
        fields["offered"] = list;
        fields["code"] = static_cast<int>(ERR_NO_COMMON_AUTHENTICATION_BOX);
        // The refusal is reported before the module is told to fail, so the event with the offered
        // types comes ahead of whatever events the failure brings.
        refused_(fields);
        if (module)
            module->authenticationFailed(ERR_NO_COMMON_AUTHENTICATION_BOX);
    }

private:
    // Takes the fields of a refusal; ReceiverSession turns them into an "authenticationRefused"
    // event.
    std::function<void(Json::Value)> refused_;
};

} // namespace

// Reports what the sender says it can do. Versions are listed for extension modules only, as a
// later set-up names a version just for those; optional modules are matched by type and role.
void SessionBase::capsNotificationEvent(CapsNotificationParams caps)
{
    BaseEvents::capsNotificationEvent(caps);
    Json::Value optional(Json::arrayValue);
    for (const OptionalModuleCapability& capability : caps.optionalModules) {
        Json::Value entry(Json::objectValue);
        entry["module"] = moduleTypeToString(capability.type);
        entry["roles"] = roleList(capability.roles);
        optional.append(entry);
    }
    Json::Value extensions(Json::arrayValue);
    for (const ExtensionModuleCapability& capability : caps.extensionModules) {
        Json::Value entry(Json::objectValue);
        entry["name"] = capability.name;
        entry["roles"] = roleList(capability.roles);
        Json::Value versions(Json::arrayValue);
        for (const Version& version : capability.versions)
            versions.append(versionToString(version));
        entry["versions"] = versions;
        extensions.append(entry);
    }
    Json::Value fields(Json::objectValue);
    fields["optionalModules"] = optional;
    fields["extensionModules"] = extensions;
    fields["canShowMessages"] = caps.canShowMessages;
    session_.reportEvent("capabilities", fields);
}

void SessionBase::showMessageRequestEvent(std::shared_ptr<IncomingShowMessage> request)
{
    BaseEvents::showMessageRequestEvent(request);
    Json::Value fields(Json::objectValue);
    fields["title"] = request->params.title;
    fields["message"] = request->params.message;
    fields["level"] = static_cast<int>(request->params.level);
    session_.reportEvent("showMessage", fields);
    // A failure to answer stays here and becomes an event of its own. It reuses the same fields
    // with the error added, so it still names the message it belongs to.
    try {
        request->module->showMessageSuccess(request.get());
    } catch (const std::exception& error) {
        fields["error"] = error.what();
        session_.reportEvent("showMessageFailed", fields);
    }
}

// Checks every module the sender asks for, then accepts the request as a whole or refuses it as a
// whole. Each module is measured against what this receiver offers, what the sender announced as
// client, and what is already set up; the first test it fails decides which list it lands in.
// After an acceptance the base unit announces itself and, if there are files to give, a set-up of
// the receiver's own goes out.
void SessionBase::setupModulesRequestEvent(std::shared_ptr<IncomingSetupModules> request)
{
    BaseEvents::lastSetup = request;
    events.push_back("setupRequest");
    {
        Json::Value modules(Json::arrayValue);
        for (ModuleType type : request->params.optionalModules)
            modules.append(moduleTypeToString(type));
        Json::Value extensions(Json::arrayValue);
        for (const ExtensionModuleSetup& setup : request->params.extensionModules)
            extensions.append(setup.name + " " + versionToString(setup.version));
        Json::Value fields(Json::objectValue);
        fields["modules"] = modules;
        fields["extensions"] = extensions;
        session_.reportEvent("setupRequest", fields);
    }
    // Only what was offered can be set up, in the version it was offered in,
    // once: and only what the sender announced it plays the client of.
    const CapsNotificationParams offered = session_.capabilities();
    // Without a capabilities notification before it, no module counts as played by the sender, so
    // even an offered one ends up in the unannounced list.
    const bool announcedCaps = std::count(events.begin(), events.end(), "caps") > 0;
    std::string refused;
    std::string unannounced;
    std::string again;
    // Known, client, already present: the order decides the reason given. A module that is not
    // offered is called that even if the sender did not announce it either.
    for (ModuleType type : request->params.optionalModules) {
        const bool known = std::any_of(offered.optionalModules.begin(), offered.optionalModules.end(),
                                       [type](const OptionalModuleCapability& c) { return c.type == type; });
        const bool client = announcedCaps &&
                            std::any_of(lastCaps.optionalModules.begin(), lastCaps.optionalModules.end(),
                                        [type](const OptionalModuleCapability& c) {
                                            return c.type == type && c.roles.count(ROLE_CLIENT) > 0;
                                        });
        if (!known)
            refused += " " + moduleTypeToString(type);
        else if (!client)
            unannounced += " " + moduleTypeToString(type);
        else if (session_.protocol()->getOptionalModule(type, ROLE_SERVER))
            again += " " + moduleTypeToString(type);
    }
    bool baseUnit = false;
    // Taken by non-const reference because an accepted entry gets its module object written into
    // the request itself.
    for (ExtensionModuleSetup& setup : request->params.extensionModules) {
        const bool known =
            std::any_of(offered.extensionModules.begin(), offered.extensionModules.end(),
                        [&setup](const ExtensionModuleCapability& c) {
                            return c.name == setup.name && c.versions.count(setup.version) > 0;
                        });
        const bool client = announcedCaps &&
                            std::any_of(lastCaps.extensionModules.begin(), lastCaps.extensionModules.end(),
                                        [&setup](const ExtensionModuleCapability& c) {
                                            return c.name == setup.name && c.roles.count(ROLE_CLIENT) > 0 &&
                                                   c.versions.count(setup.version) > 0;
                                        });
        const std::string what = setup.name + " " + versionToString(setup.version);
        // baseUnit() is null when the options offer no base unit; such an extension is refused
        // here, before its pointer could be used below.
        if (!known || !session_.baseUnit()) {
            refused += " " + what;
            continue;
        }
        if (!client) {
            unannounced += " " + what;
            continue;
        }
        if (session_.protocol()->getExtensionModule(setup.name, ROLE_SERVER)) {
            again += " " + what;
            continue;
        }
        // Names the object that is to serve this extension, which must be in the request before
        // acceptSetupModules is called. If another module spoils the request, the error goes out
        // and nothing is accepted.
        setup.moduleObject = session_.baseUnit();
        baseUnit = true;
    }
    // One bad module is enough to refuse all of them, so the sender is never left with half a
    // set-up.
    if (!refused.empty() || !unannounced.empty() || !again.empty()) {
        std::string why;
        if (!refused.empty())
            why += "; module not offered:" + refused;
        if (!unannounced.empty())
            why += "; module not announced by the sender as its client:" + unannounced;
        if (!again.empty())
            why += "; module already set up:" + again;
        Json::Value fields(Json::objectValue);
        // Each name was added with a space in front and each reason with "; " in front, hence the
        // cuts of 1 and 2 characters. With refused " A" and again " B" the modules read "A B" and
        // the reason reads "module not offered: A; module already set up: B". At least one list is
        // filled here, so neither cut runs past the end.
        fields["modules"] = (refused + unannounced + again).substr(1);
        fields["reason"] = why.substr(2);
        session_.reportEvent("setupRefused", fields);
        request->module->sendErrorMessage(ERR_INVALID_PARAMETER_RECEIVED,
                                          errorCodeToString(ERR_INVALID_PARAMETER_RECEIVED) + ": " + why.substr(2),
                                          request->id);
        return;
    }
    // A set-up naming extension modules is accepted by the base module
    // itself (the holder's reply refuses them).
    if (baseUnit)
        request->module->acceptSetupModules(request.get());
    else
        request->sendReply();
    // Announced only after the acceptance has been given, as the sender has no base unit module to
    // take it before that. The result of announce() is reported as "sent".
    if (baseUnit) {
        Json::Value fields(Json::objectValue);
        fields["roomName"] = BaseUnitRole::kRoomName;
        fields["sent"] = session_.baseUnit()->announce();
        session_.reportEvent("baseUnit", fields);
    }
    // A base unit with a file to give asks the sender to take files: the
    // sender plays the resource module's server role for it.
    if (session_.files() && !session_.protocol()->getOptionalModule(MODULE_RESOURCE, ROLE_CLIENT)) {
        // Skipped when the resource module's client role already exists, so a later set-up request
        // does not ask for it again.
        SetupModulesParams own;
        own.optionalModules = {MODULE_RESOURCE};
        // A failure here leaves the sender's own set-up accepted; it only shows as a "setupFailed"
        // event.
        try {
            request->module->setupModules(own, nullptr);
            session_.reportEvent("setupSent", Json::Value(Json::objectValue));
        } catch (const std::exception& error) {
            Json::Value fields(Json::objectValue);
            fields["error"] = error.what();
            session_.reportEvent("setupFailed", fields);
        }
    }
}

// Hands each new module to the part that runs it. The compositor goes to the session whatever the
// role, a whiteboard served here goes to the file role if there is one, and other modules in the
// server role go to the features. Other client-role modules, such as the resource module asked for
// above, are not passed on.
void SessionBase::modulesConfiguredEvent(std::vector<std::pair<ModuleType, Module*>> modules, RoleType role)
{
    BaseEvents::modulesConfiguredEvent(modules, role);
    for (const auto& [type, module] : modules) {
        if (type == MODULE_COMPOSITOR)
            session_.compositorConfigured(dynamic_cast<CompositorModuleServer*>(module));
        else if (type == MODULE_WHITEBOARD && role == ROLE_SERVER && session_.files())
            session_.files()->attach(dynamic_cast<WhiteBoardModuleServer*>(module));
        else if (role == ROLE_SERVER)
            session_.features().configured(type, module);
    }
}

SessionHost::SessionHost(ReceiverSession& session, Protocol* protocol)
    : ReceiverHost(protocol), session_(session), base_(session)
{
    answerConnect = false; // the version is chosen below
}

// Settles the protocol version or turns the sender away. Success runs in a fixed order: answer,
// set the negotiated version, create the base module. baseModuleCreatedEvent asks for
// capabilities(), which depend on that version, so the version has to be in place first.
void SessionHost::connectRequestEvent(std::shared_ptr<Protocol::IncomingConnectRequest> request)
{
    RecordingListener::connectRequestEvent(request);
    // The highest version both sides speak: the sender runs the smallest one
    // the answer lists, so the answer lists exactly one.
    const std::set<Version>& offered = request->request.params.supportedProtocols;
    const std::set<Version>& mine = session_.options().versions;
    Json::Value offer(Json::arrayValue);
    for (const Version& version : offered)
        offer.append(versionToString(version));
    // The set is ordered, so walking it backwards meets the highest version first. With 1.0 and
    // 1.1 here and only 1.0 offered, 1.1 is passed over and 1.0 chosen; with nothing in common the
    // search ends at rend().
    auto common = std::find_if(mine.rbegin(), mine.rend(), [&](const Version& v) { return offered.count(v) > 0; });
    const int refusedWith = session_.options().connectError;
    if (common == mine.rend() || refusedWith != 0) {
        // A configured error refuses the sender even when a common version exists, and its code
        // takes the place of the usual one. The text about versions is then left out, since
        // versions were not the reason.
        const ErrorCodes code = refusedWith != 0 ? static_cast<ErrorCodes>(refusedWith) : ERR_INVALID_PARAMETER_RECEIVED;
        Json::Value fields(Json::objectValue);
        fields["offered"] = offer;
        fields["code"] = static_cast<int>(code);
        session_.reportEvent("connectRefused", fields);
        JsonRpcMessage refusal;
        refusal.setType(JSONRPC_ERROR);
        refusal.setMethod(ProtocolNames::Method::connect);
        refusal.setId(request->id);
        Json::Value error(Json::objectValue);
        error["code"] = static_cast<int>(code);
        error["message"] = errorCodeToString(code) + (refusedWith != 0 ? "" : ": no common protocol version");
        refusal.setError(error);
        // The session is closed right below, so a refusal that cannot be sent changes nothing and
        // its exception is dropped.
        try {
            protocol->sendResponseMessage(refusal);
        } catch (const std::exception&) {
        }
        session_.close(refusedWith != 0 ? "connect refused" : "no common protocol version");
        return;
    }
    const Version chosen = *common;
    // The list holds the one chosen version, and the session id given here is the one that marks
    // this session's events.
    test::answerConnectRequest(*request, {versionToString(chosen)}, session_.sessionId());
    Json::Value fields(Json::objectValue);
    fields["user"] = request->request.params.userName;
    fields["version"] = versionToString(chosen);
    fields["offered"] = offer;
    session_.reportEvent("connected", fields);
    protocol->setNegotiatedVersion(chosen);
    protocol->createBaseModuleAndNotify();
}

void SessionHost::baseModuleCreatedEvent(BaseModule* module)
{
    RecordingListener::baseModuleCreatedEvent(module);
    // The listener is set before the capabilities are, so events that follow from them reach
    // SessionBase.
    module->setEventListener(&base_);
    module->setCapability(session_.capabilities());
}

void SessionHost::disconnectedEvent()
{
    RecordingListener::disconnectedEvent();
    // One loss can be reported by the protocol and by the channel; ended() keeps the first reason
    // and ignores the second.
    session_.ended("disconnected");
}

void SessionHost::channelDisconnectedEvent()
{
    RecordingListener::channelDisconnectedEvent();
    session_.ended("channel closed");
}

// Builds the session from the inside out: packet channel, protocol, host, then the optional roles
// that need the protocol. Keys given in the options are used as they are, otherwise each session
// draws its own. The channel is a plain pointer that the destructor does not delete, and it must
// outlive the session, as the packet channel and the authenticator's callbacks go on using it.
ReceiverSession::ReceiverSession(Platform* platform, TlsChannel* channel, const ReceiverOptions& options,
                                 std::string sessionId)
    : platform_(platform), channel_(channel), options_(options), sessionId_(std::move(sessionId)),
      cipherKey_(options.cipherKey.empty() ? randomKey(32) : options.cipherKey),
      macKey_(options.macKey.empty() ? randomKey(16) : options.macKey),
      features_([this](const char* event, Json::Value fields) { reportEvent(event, std::move(fields)); })
{
    packets_ = std::make_unique<DefaultPacketChannel>(platform_, channel_);
    protocol_ = std::make_unique<Protocol>(platform_, false);
    host_ = std::make_unique<SessionHost>(*this, protocol_.get());
    protocol_->setEventListener(host_.get());
    ConnectConfig config;
    config.vendor = "Velto";
    config.productName = "Test receiver";
    config.supportedProtocols = {Version(1, 0), Version(1, 1)};
    protocol_->configure(config);
    // Runs when the host reports the channel connected. The authenticator gets callbacks rather
    // than copies of the records, so it sees the bytes exchanged up to the moment it asks, not
    // just those present now.
    host_->onChannelConnected = [this] {
        authenticator_ = std::make_unique<PeerAuthenticator>(
            protocol_->getAuthenticationModule(),
            [this] { return std::make_pair(channel_->sentRecord(), channel_->receivedRecord()); },
            [this](Json::Value fields) { reportEvent("authenticationRefused", std::move(fields)); });
        // The certificate option wins over a passcode, and an empty passcode means no
        // authentication. With passcode "1234" and no certificate option the pick is AUTH_PA and
        // the PIN length is 4.
        authenticator_->pick = options_.certificateBox ? AUTH_DCAP : options_.passcode.empty() ? AUTH_NULL : AUTH_PA;
        authenticator_->passcode = options_.passcode;
        authenticator_->pinLength = static_cast<uint8_t>(options_.passcode.size());
        authenticator_->wrongPin = options_.wrongPin;
        authenticator_->wrongPinCode = options_.wrongPinCode;
    };
    // Stays null unless the option is set, which is what the set-up check and the destructor rely
    // on.
    if (options_.offerBaseUnit)
        baseUnit_ = std::make_unique<BaseUnitRole>(platform_, protocol_.get());
    if (options_.offerFile > 0)
        files_ = std::make_unique<BaseUnitFiles>(
            platform_, protocol_.get(), [this](const char* event, Json::Value fields) { reportEvent(event, fields); },
            options_.offerFile);
    if (!options_.thumbnailFile.empty())
        features_.setThumbnail(readWhole(options_.thumbnailFile));
    // With dump folder "out" and session "7" the resources go to "out/7-resources.bin"; the
    // session id keeps sessions sharing a folder apart.
    if (!options_.dumpDir.empty())
        features_.setResourceDump(options_.dumpDir + "/" + sessionId_ + "-resources.bin");
    Json::Value fields(Json::objectValue);
    fields["authentication"] = options_.passcode.empty() ? "null" : "pin";
    reportEvent("session", fields);
    // Attached last, so whatever the channel reports finds the listener, the authenticator hook
    // and the roles in place.
    protocol_->setPacketChannel(packets_.get());
}

// Builds the offer anew from the options and the negotiated version. It serves twice, to tell the
// sender what is offered and to check a set-up request against it, so both uses must see the same
// version and the same options.
CapsNotificationParams ReceiverSession::capabilities() const
{
    const Version version = protocol_->getNegotiatedVersion();
    CapsNotificationParams caps = test::receiverCaps();
    // Messages are shown (answered); a lost session cannot be taken up again
    // here, so resuming is not offered.
    caps.canShowMessages = true;
    caps.canResumeSession = false;
    // An assignment, not an addition: the optional modules of the ready-made capabilities are
    // replaced by the compositor, and the others are added behind it.
    caps.optionalModules = {{MODULE_COMPOSITOR, {ROLE_SERVER}}};
    for (ModuleType type : FeatureRoles::offered(version, options_.offerResource))
        caps.optionalModules.push_back({type, {ROLE_SERVER}});
    if (options_.offerBaseUnit)
        caps.extensionModules.push_back({BaseUnitRole::kName, {ROLE_SERVER}, {version}});
    // Files go from the base unit to the sender: whiteboard server role here,
    // and the resource module's client role beside its server role.
    if (files_ && version == Version(1, 1)) {
        caps.optionalModules.push_back({MODULE_WHITEBOARD, {ROLE_SERVER}});
        // The resource entry came in with the feature modules above; its role set is widened in
        // place rather than listing the module twice.
        for (OptionalModuleCapability& capability : caps.optionalModules)
            if (capability.type == MODULE_RESOURCE)
                capability.roles.insert(ROLE_CLIENT);
    }
    return caps;
}

// The reason is recorded before the channel closes, because closing brings a disconnect event that
// would otherwise end the session with its own, less telling reason.
void ReceiverSession::close(const char* why)
{
    ended(why);
    channel_->close();
}

ReceiverSession::~ReceiverSession()
{
    // The Protocol goes first: its modules still talk to this listener as
    // they are deleted, and it lets go of the packet channel. It only routes
    // to the base unit's extension module, which goes after it; the file role
    // lets go of the Protocol and its whiteboard module before they go.
    if (files_)
        files_->detach();
    // Done by explicit resets so the order does not hang on how the members are declared.
    protocol_.reset();
    files_.reset();
    baseUnit_.reset();
    authenticator_.reset();
    host_.reset();
    packets_.reset();
}

void ReceiverSession::reportEvent(const char* event, Json::Value fields)
{
    // Written last, so these two keys replace any fields of the same name the caller passed.
    fields["event"] = event;
    fields["session"] = sessionId_;
    report(fields);
}

void ReceiverSession::ended(const char* why)
{
    if (ended_)
        return;
    // Set before the report, so a second call, even one caused by the report itself, returns at
    // once. The first reason given is the one that stands.
    ended_ = true;
    Json::Value fields(Json::objectValue);
    fields["reason"] = why;
    reportEvent("sessionEnded", fields);
}

// Takes over the compositor module and tells the sender what can be shown and with which keys. A
// module of another class arrives as null from the cast in modulesConfiguredEvent; it is stored as
// null and nothing is offered.
void ReceiverSession::compositorConfigured(Server* compositor)
{
    compositor_ = compositor;
    if (!compositor_)
        return;
    // Registered before the capability is set, so the requests it invites reach this session.
    compositor_->setEventListener(this);
    ReceiverCapability capability;
    capability.canPlayAudio = true;
    capability.canReplaceSource = true;
    capability.maximumFPS = 60;
    capability.mediaPort = options_.mediaPort;
    capability.sourceTypes = {SOURCE_TYPE_AUDIO_VIDEO, SOURCE_TYPE_SLIDE_SHOW};
    capability.layoutOptions = {LAYOUT_AUTO, LAYOUT_FULL, LAYOUT_QUADRANT1, LAYOUT_QUADRANT2, LAYOUT_QUADRANT3,
                                LAYOUT_QUADRANT4};
    capability.transitions = {TRANSITION_AUTO, TRANSITION_NONE, TRANSITION_FADE};
    capability.encryptions = {EncryptionParams{ENCRYPTION_SALSA20, cipherKey_, macKey_}};
    // Replaces the single entry by three, of which only the middle one carries the session's real
    // keys. A sender that takes the first entry blindly, or the last one of the right type, ends
    // up with keys that do not fit.
    if (options_.decoyKeys)
        capability.encryptions = {EncryptionParams{ENCRYPTION_NULL, randomKey(32), randomKey(16)},
                                  EncryptionParams{ENCRYPTION_SALSA20, cipherKey_, macKey_},
                                  EncryptionParams{ENCRYPTION_SALSA20, randomKey(32), randomKey(16)}};
    ReceiverDisplayParams display;
    display.displayID = "display-1";
    display.name = "Test receiver";
    display.width = 1920;
    display.height = 1080;
    capability.displays = {display};
    // Remembers the types offered for the check in setupSourceRequestEvent. It is a set, so the
    // decoy list's two Salsa20 entries count once, and its ENCRYPTION_NULL entry makes that type
    // acceptable as well. Clearing it first keeps types of an earlier compositor out.
    encryptionTypes_.clear();
    for (const EncryptionParams& entry : capability.encryptions)
        encryptionTypes_.insert(entry.encryptionType);
    compositor_->setReceiverCapability(capability);
    Json::Value fields(Json::objectValue);
    fields["mediaPort"] = options_.mediaPort;
    reportEvent("compositor", fields);
}

void ReceiverSession::senderNotificationEvent(const std::vector<SenderSourceParams>& sources)
{
    Json::Value list(Json::arrayValue);
    // Each notification replaces the list. A source left out of the newest one can no longer be
    // newly shared, while slots already showing it stay in sharedSources_ and can still be
    // unshared.
    announced_.clear();
    for (const SenderSourceParams& source : sources) {
        announced_.insert(source.id);
        Json::Value item(Json::objectValue);
        item["id"] = source.id;
        item["name"] = source.name;
        item["type"] = sourceTypeToString(source.type);
        item["width"] = source.horResolution;
        item["height"] = source.verResolution;
        list.append(item);
    }
    Json::Value fields(Json::objectValue);
    fields["sources"] = list;
    reportEvent("sources", fields);
}

// Checks a set-up against the session's state and answers it exactly once, with a refusal or with
// the requested size echoed back. A filled shared source id must name a slot in use; with an empty
// one the source itself must have been announced. So slot "9" that was never granted gives
// ERR_SLOT_DOES_NOT_EXIST, and an unannounced source without a slot gives
// ERR_INVALID_PARAMETER_RECEIVED.
void ReceiverSession::setupSourceRequestEvent(std::shared_ptr<Server::SetupRequest> request)
{
    Json::Value fields(Json::objectValue);
    fields["sourceID"] = request->params.sourceID;
    fields["sharedSourceID"] = request->params.sharedSourceID;
    fields["width"] = request->params.width;
    fields["height"] = request->params.height;
    fields["encryption"] = encryptionTypeToString(request->params.encryptionType);
    reportEvent("setupSource", fields);
    const std::string& shared = request->params.sharedSourceID;
    if (!shared.empty() && !sharedSources_.count(shared)) {
        refuse("setupSource", ERR_SLOT_DOES_NOT_EXIST, "no shared source " + shared, request->id);
        return;
    }
    if (shared.empty() && !announced(request->params.sourceID)) {
        refuse("setupSource", ERR_INVALID_PARAMETER_RECEIVED, "source " + request->params.sourceID + " not announced",
               request->id);
        return;
    }
    // Tested for both kinds of set-up, against the types put in the capability.
    if (!encryptionTypes_.count(request->params.encryptionType)) {
        refuse("setupSource", ERR_INVALID_PARAMETER_RECEIVED,
               "encryption " + encryptionTypeToString(request->params.encryptionType) + " not offered", request->id);
        return;
    }
    SetupSourceReply reply;
    reply.width = request->params.width;
    reply.height = request->params.height;
    compositor_->methodReply(request, reply);
}

// Grants a share in protocol 1.0. There the answer is itself the permission to stream, so frames
// are allowed as soon as it has been given.
void ReceiverSession::shareSourceRequestEvent(std::shared_ptr<Server::ShareRequest> request)
{
    if (!announced(request->params.sourceID)) {
        refuse("shareSource", ERR_INVALID_PARAMETER_RECEIVED, "source " + request->params.sourceID + " not announced",
               request->id);
        return;
    }
    // Asked before nextSlot(), so a share refused on purpose uses up no slot id.
    if (refuseShare(request->params.sourceID, request->id))
        return;
    ShareSourceReply reply;
    reply.sharedSourceID = nextSlot();
    Json::Value fields(Json::objectValue);
    fields["sourceID"] = request->params.sourceID;
    fields["layout"] = layoutOptionToString(request->params.layoutOption);
    fields["sharedSourceID"] = reply.sharedSourceID;
    reportEvent("shareSource", fields);
    compositor_->methodReply(request, reply);
    // Ties the slot to its source; unshare, replace and a set-up that names a slot all look it up
    // here.
    sharedSources_[reply.sharedSourceID] = request->params.sourceID;
    features_.sourceShared(reply.sharedSourceID, request->params.sourceID);
    streamingAllowed_ = true;
}

// Grants a share in protocol 1.1, where the answer alone does not allow frames:
// announceSourceState does that once the sharing state has been sent.
void ReceiverSession::shareSourceRequestEvent(std::shared_ptr<ServerV1_1::ShareRequestV1_1> request)
{
    if (!announced(request->params.sourceID)) {
        refuse("shareSource", ERR_INVALID_PARAMETER_RECEIVED, "source " + request->params.sourceID + " not announced",
               request->id);
        return;
    }
    if (refuseShare(request->params.sourceID, request->id))
        return;
    ShareSourceReplyV1_1 reply;
    reply.sharedSourceID = nextSlot();
    // The state the sender goes by comes as a notification; the answer says
    // the same.
    reply.sourceState = options_.noSourceState ? SOURCE_STATE_CONNECTED : SOURCE_STATE_SHARING;
    Json::Value fields(Json::objectValue);
    fields["sourceID"] = request->params.sourceID;
    fields["layout"] = layoutOptionToString(request->params.layoutOption);
    fields["sharedSourceID"] = reply.sharedSourceID;
    reportEvent("shareSource", fields);
    // The 1.1 request type only comes from a 1.1 compositor, which makes the unchecked cast hold
    // here. announceSourceState cannot assume that, since unsharing calls it in 1.0 too, and
    // checks the type.
    static_cast<ServerV1_1*>(compositor_)->methodReply(request, reply);
    sharedSources_[reply.sharedSourceID] = request->params.sourceID;
    features_.sourceShared(reply.sharedSourceID, request->params.sourceID);
    announceSourceState(request->params.sourceID, SOURCE_STATE_SHARING);
}

// True means the request has already been answered with the configured error, and the caller must
// return without a reply of its own. A configured error of 0 refuses nothing.
bool ReceiverSession::refuseShare(const std::string& sourceID, const JsonRpcID& id)
{
    if (options_.shareError == 0)
        return false;
    const ErrorCodes code = static_cast<ErrorCodes>(options_.shareError);
    Json::Value fields(Json::objectValue);
    fields["sourceID"] = sourceID;
    fields["code"] = options_.shareError;
    reportEvent("shareRefused", fields);
    compositor_->sendErrorMessage(code, errorCodeToString(code), id);
    return true;
}

// Sends a source's state to a 1.1 sender. In 1.0 the cast gives null, so nothing is sent or
// reported; the same goes for a receiver told to withhold states.
void ReceiverSession::announceSourceState(const std::string& sourceID, SourceState state)
{
    auto* compositor = dynamic_cast<ServerV1_1*>(compositor_);
    if (!compositor || options_.noSourceState)
        return;
    Json::Value fields(Json::objectValue);
    fields["sourceID"] = sourceID;
    fields["sourceState"] = sourceStateToString(state);
    try {
        SourceStateParams params;
        params.sourceID = sourceID;
        params.sourceState = state;
        compositor->sourceStateNotification(params);
        // Reached only if the notification did not throw, so frames are not allowed on the
        // strength of a state that failed to go out. Other states leave the flag as it is.
        if (state == SOURCE_STATE_SHARING)
            streamingAllowed_ = true;
        reportEvent("sourceState", fields);
    } catch (const std::exception& error) {
        fields["error"] = error.what();
        reportEvent("sourceStateFailed", fields);
    }
}

void ReceiverSession::unshareSourceRequestEvent(std::shared_ptr<Server::UnshareRequest> request)
{
    Json::Value fields(Json::objectValue);
    fields["sharedSourceID"] = request->params.sharedSourceID;
    reportEvent("unshareSource", fields);
    if (!sharedSources_.count(request->params.sharedSourceID)) {
        refuse("unshareSource", ERR_SLOT_DOES_NOT_EXIST, "no shared source " + request->params.sharedSourceID,
               request->id);
        return;
    }
    // The source's state goes before the answer: a sender takes the answer as
    // the end of its share and may be closing the session by the time a
    // later write arrives.
    auto shared = sharedSources_.find(request->params.sharedSourceID);
    // Copied before the erase, which destroys the entry that holds it; the name is still needed
    // for the state notification.
    const std::string sourceID = shared->second;
    sharedSources_.erase(shared);
    // The option moves the same notification behind the answer, so one of the two calls runs for
    // each unshare, never both.
    if (!options_.stateAfterUnshare)
        announceSourceState(sourceID, SOURCE_STATE_CONNECTED);
    compositor_->methodReply(request);
    features_.sourceUnshared(request->params.sharedSourceID);
    if (options_.stateAfterUnshare)
        announceSourceState(sourceID, SOURCE_STATE_CONNECTED);
}

// Puts another announced source into a slot that is already in use. The slot keeps its id, so no
// new share is granted and no source state is sent.
void ReceiverSession::replaceSourceRequestEvent(std::shared_ptr<Server::ReplaceRequest> request)
{
    Json::Value fields(Json::objectValue);
    fields["sourceID"] = request->params.sourceID;
    fields["sharedSourceID"] = request->params.sharedSourceID;
    reportEvent("replaceSource", fields);
    auto shared = sharedSources_.find(request->params.sharedSourceID);
    if (shared == sharedSources_.end()) {
        refuse("replaceSource", ERR_SLOT_DOES_NOT_EXIST, "no shared source " + request->params.sharedSourceID,
               request->id);
        return;
    }
    if (!announced(request->params.sourceID)) {
        refuse("replaceSource", ERR_INVALID_PARAMETER_RECEIVED,
               "source " + request->params.sourceID + " not announced", request->id);
        return;
    }
    compositor_->methodReply(request);
    // The slot now shows the new source: its unshare concerns that one.
    shared->second = request->params.sourceID;
    features_.sourceShared(shared->first, request->params.sourceID);
}

// Answers only when the source was announced and the resource has been received; the announcement
// is checked first, so it gives the reason when both are missing.
void ReceiverSession::showResourceRequestEvent(std::shared_ptr<Server::ShowResourceRequest> request)
{
    Json::Value fields(Json::objectValue);
    fields["sourceID"] = request->params.sourceID;
    fields["resourceID"] = request->params.resourceID;
    reportEvent("showResource", fields);
    if (!announced(request->params.sourceID)) {
        refuse("showResource", ERR_INVALID_PARAMETER_RECEIVED,
               "source " + request->params.sourceID + " not announced", request->id);
        return;
    }
    if (!features_.holdsResource(request->params.resourceID)) {
        refuse("showResource", ERR_INVALID_PARAMETER_RECEIVED,
               "resource " + request->params.resourceID + " not received", request->id);
        return;
    }
    compositor_->methodReply(request);
}

// Common way out for requests that break a rule: the same reason goes into the event and, behind
// the code's own text, into the error sent to the sender. It answers the request, so callers
// return right after it. The compositor must be set, which holds for requests that arrived through
// it.
void ReceiverSession::refuse(const char* method, ErrorCodes code, const std::string& why, const JsonRpcID& id)
{
    Json::Value fields(Json::objectValue);
    fields["method"] = method;
    fields["code"] = static_cast<int>(code);
    fields["reason"] = why;
    reportEvent("compositorRefused", fields);
    compositor_->sendErrorMessage(code, errorCodeToString(code) + ": " + why, id);
}

void ReceiverSession::thumbnailNotificationEvent(const ThumbnailNotificationParams& params, uint32_t length,
                                                 const uint8_t* binary)
{
    Json::Value fields(Json::objectValue);
    fields["sourceID"] = params.sourceID;
    fields["mimeType"] = mimeTypeToString(params.mimeType);
    fields["size"] = length;
    // Size and hash stand in for the picture, which keeps the event line short and still lets a
    // test compare the bytes.
    fields["sha256"] = sha256Hex(binary, length);
    reportEvent("thumbnail", fields);
}

} // namespace peers
