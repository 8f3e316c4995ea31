/*
 * Records what both compositor modules report and what each end writes, so that tests can check
 * events and wire texts alike. The session constructor connects the pair, creates the modules and
 * attaches the listeners, which log each event by name and keep its latest data. For the wire
 * side, each end has a mark into its written bytes; reading cuts the bytes after the mark into
 * packets and moves it to the end.
 */
#include "unifiedprotocol/support/compositor_test_kit.h"

#include <algorithm>

namespace unifiedprotocol::test {

namespace {
// Reads four bytes with the highest first, so 00 00 01 2c gives 300. The casts through uint8_t
// stop bytes above 0x7f from sign-extending. There is no bounds check: the caller makes sure that
// at + 4 lies within the string.
uint32_t be32At(const std::string& bytes, size_t at)
{
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
           (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
}
} // namespace

std::vector<SentPacket> cutPackets(const std::string& bytes)
{
    std::vector<SentPacket> packets;
    size_t at = 0;
    // A whole header must be present before its two length fields, at offsets 2 and 6, are read.
    // With a text of 20 and a binary of 5 bytes, the packet takes 41 bytes and the next one starts
    // at offset 41.
    while (at + 16 <= bytes.size()) {
        const uint32_t text = be32At(bytes, at + 2);
        const uint32_t binary = be32At(bytes, at + 6);
        // A packet whose body is cut short ends the loop, so an incomplete tail is left out of the
        // result.
        if (at + 16 + text + binary > bytes.size())
            break;
        SentPacket packet;
        packet.text = bytes.substr(at + 16, text);
        packet.binary = bytes.substr(at + 16 + text, binary);
        if (text != 0 || binary != 0) // keep-alives carry nothing to compare
            packets.push_back(packet);
        // The position moves on for empty packets too; otherwise a keep-alive would hold the loop
        // at the same place forever.
        at += 16 + text + binary;
    }
    return packets;
}

// ---- SenderEvents ----------------------------------------------------------

void SenderEvents::shareSourceReplyEvent(const ShareSourceReply& reply, void* context)
{
    // Tests find events by these exact names through count() and last(), so renaming one breaks
    // the checks that use it.
    events.push_back("shareSourceReply");
    lastShare = reply;
    lastContext = context;
}

void SenderEvents::unshareSourceReplyEvent(const ErrorParams& reply, void* context)
{
    events.push_back("unshareSourceReply");
    // The replies to unshare, replace and show all share lastError, so a later one overwrites it;
    // the event list tells which came last.
    lastError = reply;
    lastContext = context;
}

void SenderEvents::setupSourceReplyEvent(const SetupSourceReply& reply, void* context)
{
    events.push_back("setupSourceReply");
    lastSetup = reply;
    lastContext = context;
}

void SenderEvents::replaceSourceReplyEvent(const ErrorParams& reply, void* context)
{
    events.push_back("replaceSourceReply");
    lastError = reply;
    lastContext = context;
}

void SenderEvents::showResourceReplyEvent(const ErrorParams& reply, void* context)
{
    events.push_back("showResourceReply");
    lastError = reply;
    lastContext = context;
}

void SenderEvents::receiverNotificationEvent(const ReceiverCapability& c)
{
    events.push_back("receiverNotification");
    capability = c;
}

void SenderEvents::sourcesUnsharedNotificationEvent(const SourcesUnsharedParams& params)
{
    events.push_back("sourcesUnshared");
    unshared = params;
}

void SenderEvents::requestSetupSourceEvent(std::shared_ptr<IncomingCompositorRequest<RequestSetupSourceParams>> r)
{
    events.push_back("requestSetupSource");
    // Holding the shared pointer keeps the request alive after the callback, so a test can inspect
    // or answer it later.
    requestSetup = r;
}

void SenderEvents::requestSourceRequestEvent(std::shared_ptr<IncomingCompositorRequest<RequestSourceParams>> r)
{
    events.push_back("requestSource");
    requestSource = r;
}

void SenderEvents::sourceLayoutNotificationEvent(const SourceLayoutParams& params)
{
    events.push_back("sourceLayout");
    layout = params;
}

void SenderEvents::sourceStateNotificationEvent(const SourceStateParams& params)
{
    events.push_back("sourceState");
    state = params;
}

void SenderEvents::registerSourceForThumbnailsRequestEvent(
    std::shared_ptr<IncomingCompositorRequestV1_1<RegisterSourceForThumbnailParams>> r)
{
    events.push_back("registerThumbnails");
    registerThumbnails = r;
}

void SenderEvents::unregisterSourceForThumbnailsRequestEvent(
    std::shared_ptr<IncomingCompositorRequestV1_1<UnRegisterSourceForThumbnailParams>> r)
{
    events.push_back("unregisterThumbnails");
    unregisterThumbnails = r;
}

void SenderEvents::shareSourceReplyEvent(const ShareSourceReplyV1_1& reply, void* context)
{
    // The 1.1 form of the reply gets its own name and its own field, so a test can tell which
    // overload was called; lastShare stays untouched.
    events.push_back("shareSourceReplyV1_1");
    lastShareV1_1 = reply;
    lastContext = context;
}

size_t SenderEvents::count(const std::string& event) const
{
    // Names are compared whole, so counting "shareSourceReply" does not include
    // "shareSourceReplyV1_1".
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

// ---- ReceiverEvents --------------------------------------------------------

void ReceiverEvents::shareSourceRequestEvent(std::shared_ptr<CompositorModuleServer::ShareRequest> r)
{
    events.push_back("shareSource");
    share = r;
}

void ReceiverEvents::unshareSourceRequestEvent(std::shared_ptr<CompositorModuleServer::UnshareRequest> r)
{
    events.push_back("unshareSource");
    unshare = r;
}

void ReceiverEvents::setupSourceRequestEvent(std::shared_ptr<CompositorModuleServer::SetupRequest> r)
{
    events.push_back("setupSource");
    setup = r;
}

void ReceiverEvents::requestSetupSourceReplyEvent(const ErrorParams& reply, void* context)
{
    events.push_back("requestSetupSourceReply");
    // Four kinds of reply write lastReply and lastContext: those for setup requests, source
    // requests, and registering and unregistering thumbnails. Check them before the next reply
    // arrives.
    lastReply = reply;
    lastContext = context;
}

void ReceiverEvents::senderNotificationEvent(const std::vector<SenderSourceParams>& list)
{
    events.push_back("senderNotification");
    // Each notification replaces the stored list as a whole; nothing is merged with earlier
    // sources.
    sources = list;
}

void ReceiverEvents::replaceSourceRequestEvent(std::shared_ptr<CompositorModuleServer::ReplaceRequest> r)
{
    events.push_back("replaceSource");
    replace = r;
}

void ReceiverEvents::requestSourceReplyEvent(const ErrorParams& reply, void* context)
{
    events.push_back("requestSourceReply");
    lastReply = reply;
    lastContext = context;
}

void ReceiverEvents::showResourceRequestEvent(std::shared_ptr<CompositorModuleServer::ShowResourceRequest> r)
{
    events.push_back("showResource");
    // Stays null until the first request arrives, so tests check the pointer before they read its
    // params.
    showResource = r;
}

void ReceiverEvents::shareSourceRequestEvent(std::shared_ptr<CompositorModuleServerV1_1::ShareRequestV1_1> r)
{
    events.push_back("shareSourceV1_1");
    shareV1_1 = r;
}

void ReceiverEvents::thumbnailNotificationEvent(const ThumbnailNotificationParams& params, uint32_t length,
                                                const uint8_t* binary)
{
    events.push_back("thumbnail");
    thumbnail = params;
    // The length is passed on because the thumbnail is binary and may contain zero bytes.
    thumbnailBytes.assign(reinterpret_cast<const char*>(binary), length);
}

void ReceiverEvents::registerSourceForThumbnailsReplyEvent(const ErrorParams& reply, void* context)
{
    events.push_back("registerThumbnailsReply");
    lastReply = reply;
    lastContext = context;
}

void ReceiverEvents::unregisterSourceForThumbnailsReplyEvent(const ErrorParams& reply, void* context)
{
    events.push_back("unregisterThumbnailsReply");
    lastReply = reply;
    lastContext = context;
}

size_t ReceiverEvents::count(const std::string& event) const
{
    return static_cast<size_t>(std::count(events.begin(), events.end(), event));
}

// ---- CompositorSession -----------------------------------------------------

CompositorSession::CompositorSession(Version version, bool withListeners)
{
    // The listener's answer has to be in place before establish(), which runs the connection setup
    // that uses it.
    pair.serverListener.answerVersions = {versionToString(version)};
    pair.establish();
    pair.server->setNegotiatedVersion(version);
    pair.client->createOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT);
    pair.server->createOptionalModule(MODULE_COMPOSITOR, ROLE_SERVER);
    sender = dynamic_cast<CompositorModuleClient*>(pair.client->getOptionalModule(MODULE_COMPOSITOR, ROLE_CLIENT));
    receiver = dynamic_cast<CompositorModuleServer*>(pair.server->getOptionalModule(MODULE_COMPOSITOR, ROLE_SERVER));
    // These two stay null when the module is not of a 1.1 class, or when the cast above already
    // gave null. Tests of 1.1 calls need a session of that version.
    senderV1_1 = dynamic_cast<CompositorModuleClientV1_1*>(sender);
    receiverV1_1 = dynamic_cast<CompositorModuleServerV1_1*>(receiver);
    // Without listeners, or with either module missing, neither end is hooked up, and a test can
    // attach listeners of its own.
    if (withListeners && sender && receiver) {
        sender->setEventListener(&senderEvents);
        receiver->setEventListener(&receiverEvents);
    }
    // Everything written during setup counts as already read. If the client end has written 400
    // bytes by now, the first read starts at offset 400.
    senderTaken_ = pair.clientEnd->written().size();
    receiverTaken_ = pair.serverEnd->written().size();
}

CompositorSession::~CompositorSession() = default;

std::vector<SentPacket> CompositorSession::senderPackets()
{
    const std::string& written = pair.clientEnd->written();
    auto packets = cutPackets(written.substr(senderTaken_));
    // The mark goes to the end of all written bytes, not to the last packet cut, so each byte is
    // looked at in one call only.
    senderTaken_ = written.size();
    return packets;
}

std::vector<std::string> CompositorSession::senderTexts()
{
    std::vector<std::string> texts;
    // Reads through senderPackets() and so moves the same mark: packets fetched here are gone for
    // a later senderPackets() call. A packet with only binary data gives an empty text.
    for (const SentPacket& packet : senderPackets())
        texts.push_back(packet.text);
    return texts;
}

std::vector<std::string> CompositorSession::receiverTexts()
{
    const std::string& written = pair.serverEnd->written();
    std::vector<std::string> texts;
    for (const SentPacket& packet : cutPackets(written.substr(receiverTaken_)))
        texts.push_back(packet.text);
    receiverTaken_ = written.size();
    return texts;
}

void CompositorSession::fromReceiver(const std::string& text)
{
    pair.server->sendTextMessage(text);
    // The mark moves after the injected text but before the pump, so receiverTexts() leaves out
    // the injected text yet still returns what the module writes while pumping. Texts not read
    // before this call are skipped as well.
    receiverTaken_ = pair.serverEnd->written().size();
    pair.pump();
}

void CompositorSession::fromSender(const std::string& text)
{
    pair.client->sendTextMessage(text);
    // Same order as in fromReceiver(): marking after the pump would hide the sender's own answers
    // from senderTexts().
    senderTaken_ = pair.clientEnd->written().size();
    pair.pump();
}

ReceiverCapability fullCapability()
{
    ReceiverCapability c;
    c.canPlayAudio = true;
    c.canReplaceSource = true;
    c.maximumFPS = 30;
    c.mediaPort = 7000;
    c.sourceTypes = {SOURCE_TYPE_AUDIO_VIDEO, SOURCE_TYPE_SLIDE_SHOW};
    c.layoutOptions = {LAYOUT_AUTO, LAYOUT_FULL, LAYOUT_QUADRANT1, LAYOUT_QUADRANT2, LAYOUT_QUADRANT3,
                       LAYOUT_QUADRANT4};
    c.transitions = {TRANSITION_AUTO, TRANSITION_FADE};
    EncryptionParams salsa;
    salsa.encryptionType = ENCRYPTION_SALSA20;
    salsa.encryptionKey = "PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw8PDw=";
    salsa.authenticationKey = "MDEyMzQ1Njc4OWFiY2RlZg==";
    c.encryptions = {salsa};
    ReceiverDisplayParams display;
    display.displayID = "display-1";
    display.name = "Main";
    display.width = 1920;
    display.height = 1080;
    // The capability lists exactly one display, so a test that needs several has to add them to
    // the returned copy.
    c.displays = {display};
    return c;
}

std::vector<SenderSourceParams> twoSources()
{
    SenderSourceParams screen;
    screen.id = "screen";
    screen.name = "Screen";
    screen.type = SOURCE_TYPE_AUDIO_VIDEO;
    // The type is not set here, so this source keeps the default of SenderSourceParams; a change
    // of that default changes what tests see.
    SenderSourceParams slides;
    slides.id = "slides";
    slides.name = "Slides";
    slides.primary = false;
    slides.interactive = false;
    slides.horResolution = 1280;
    slides.verResolution = 720;
    return {screen, slides};
}

} // namespace unifiedprotocol::test
