/*
 * Defines method and member texts as std::string constants and gathers each set again in a vector
 * called all. Code that builds a message names a constant, as Protocol::disconnect does for its
 * notification, so a mistyped identifier fails to compile instead of reaching the peer. The
 * objects are inline: the source files that include the header share one copy, and the single
 * texts are initialized before the vector that copies them. That order holds only while each
 * vector stays below the constants it lists.
 */
#pragma once
// Wire names of the unified protocol: every method and member name the library
// writes or reads, one set per module. Texts are exact, misspellings included;
// look-alikes such as "sharedsourcesID" (pointer) and "sharedSourcesID"
// (compositor) are different members.
#include <string>
#include <vector>

namespace unifiedprotocol {

// Names of the connection exchange of the Protocol.
namespace ProtocolNames {
namespace Method {
// The part in front of the point is the module prefix and the part behind it repeats the
// identifier. The message carries the whole text, so comparing an incoming method with "connect"
// alone would not match.
inline const std::string connect = "protocol.connect";
// Protocol::disconnect sends this as a JSONRPC_NOTIFICATION although the name has no Notification
// ending, so a missing ending does not mark a request. The same text goes out when this side
// starts the disconnect and when handleDisconnect answers the peer.
inline const std::string disconnect = "protocol.disconnect";
// The vector holds copies built from the constants. A changed text is picked up by itself, but a
// new constant must also be added here by hand, since the compiler does not check that the list is
// complete.
inline const std::vector<std::string> all = {connect, disconnect};
} // namespace Method
namespace Member {
// Members carry no module prefix, so a member text does not show which module it belongs to.
// Member identifiers and their texts are spelled alike throughout this header, which lets a text
// seen in a message be searched for as an identifier.
inline const std::string guid = "guid";
inline const std::string os = "os";
inline const std::string productName = "productName";
inline const std::string productRange = "productRange";
inline const std::string productVersion = "productVersion";
inline const std::string sessionID = "sessionID";
inline const std::string supportedProtocols = "supportedProtocols";
inline const std::string time = "time";
inline const std::string userName = "userName";
inline const std::string useForMedia = "useForMedia";
inline const std::string vendor = "vendor";
inline const std::vector<std::string> all = {guid, os, productName, productRange, productVersion, sessionID,
    supportedProtocols, time, userName, useForMedia, vendor};
} // namespace Member
} // namespace ProtocolNames

// Names of the authentication module.
namespace AuthenticationNames {
namespace Method {
// The word authentication appears twice in each method text of this set, once as the prefix and
// once in the method name. Both belong to the text: "authentication.failedNotification" would name
// a method that is not in the set.
inline const std::string authenticationFailedNotification = "authentication.authenticationFailedNotification";
inline const std::string authenticationNegotiation = "authentication.authenticationNegotiation";
inline const std::string authenticationPerform = "authentication.authenticationPerform";
inline const std::string authenticationVerify = "authentication.authenticationVerify";
inline const std::vector<std::string> all = {authenticationFailedNotification, authenticationNegotiation, authenticationPerform, authenticationVerify};
} // namespace Method
namespace Member {
inline const std::string code = "code";
// BaseNames::Member has a message of its own with the same text. Code that uses both sets must
// qualify the name, because using-directives for both would make plain message, and all,
// ambiguous.
inline const std::string message = "message";
inline const std::string boxType = "boxType";
inline const std::string boxTypes = "boxTypes";
inline const std::string messageAuth = "messageAuth";
inline const std::string pinLength = "pinLength";
inline const std::string pinType = "pinType";
// Challenge, Certificate, Signature and AuthVerify each exist once with client and once with
// server in front. The constants are not grouped by pair and share one type, so a swapped pair
// still compiles; choose by the prefix and not by the position.
inline const std::string serverChallenge = "serverChallenge";
inline const std::string clientCertificate = "clientCertificate";
inline const std::string clientChallenge = "clientChallenge";
inline const std::string clientSignature = "clientSignature";
inline const std::string serverCertificate = "serverCertificate";
inline const std::string serverSignature = "serverSignature";
inline const std::string clientAuthVerify = "clientAuthVerify";
inline const std::string serverAuthVerify = "serverAuthVerify";
inline const std::string type = "type";
inline const std::vector<std::string> all = {code, message, boxType, boxTypes, messageAuth, pinLength,
    pinType, serverChallenge, clientCertificate, clientChallenge, clientSignature, serverCertificate,
    serverSignature, clientAuthVerify, serverAuthVerify, type};
} // namespace Member
} // namespace AuthenticationNames

// Names of the base module.
namespace BaseNames {
namespace Method {
inline const std::string capsNotification = "base.capsNotification";
inline const std::string closedModulesNotification = "base.closedModulesNotification";
inline const std::string setupModules = "base.setupModules";
inline const std::string showMessage = "base.showMessage";
inline const std::vector<std::string> all = {capsNotification, closedModulesNotification, setupModules, showMessage};
} // namespace Method
namespace Member {
// The capability of the same name must be set on the local and the remote side before
// Protocol::decideOnResume arms a resume; with either one false, a lost channel ends the session.
inline const std::string canResumeSession = "canResumeSession";
inline const std::string canShowMessages = "canShowMessages";
inline const std::string modules = "modules";
inline const std::string name = "name";
inline const std::string supportedRoleTypes = "supportedRoleTypes";
inline const std::string versions = "versions";
inline const std::string roles = "roles";
inline const std::string version = "version";
inline const std::string level = "level";
inline const std::string message = "message";
inline const std::string title = "title";
inline const std::vector<std::string> all = {canResumeSession, canShowMessages, modules, name,
    supportedRoleTypes, versions, roles, version, level, message, title};
} // namespace Member
} // namespace BaseNames

// Names of the compositor module, version 1.0.
namespace CompositorNames {
namespace Method {
inline const std::string receiverNotification = "compositor.receiverNotification";
inline const std::string replaceSource = "compositor.replaceSource";
// requestSetupSource, requestSource and setupSource are three separate methods. They have to be
// compared as whole texts, since a common beginning such as "compositor.request" fits more than
// one of them.
inline const std::string requestSetupSource = "compositor.requestSetupSource";
inline const std::string requestSource = "compositor.requestSource";
inline const std::string senderNotification = "compositor.senderNotification";
inline const std::string setupSource = "compositor.setupSource";
inline const std::string shareSource = "compositor.shareSource";
inline const std::string showResource = "compositor.showResource";
inline const std::string sourcesUnsharedNotification = "compositor.sourcesUnsharedNotification";
inline const std::string unshareSource = "compositor.unshareSource";
inline const std::vector<std::string> all = {receiverNotification, replaceSource, requestSetupSource, requestSource, senderNotification, setupSource, shareSource, showResource, sourcesUnsharedNotification, unshareSource};
} // namespace Method
namespace Member {
inline const std::string authenticationKey = "authenticationKey";
inline const std::string canPlayAudio = "canPlayAudio";
inline const std::string canReplaceSource = "canReplaceSource";
inline const std::string canRotateSource = "canRotateSource";
inline const std::string displays = "displays";
inline const std::string height = "height";
inline const std::string displayID = "displayID";
inline const std::string name = "name";
inline const std::string positionX = "positionX";
inline const std::string positionY = "positionY";
// This name is singular, while sharedSourcesID near the end of the set is plural; one letter is
// the whole difference. Both are in the list below, so finding a name there does not prove that
// the intended one was used.
inline const std::string sharedSourceID = "sharedSourceID";
inline const std::string sources = "sources";
inline const std::string sourceID = "sourceID";
inline const std::string producer = "producer";
inline const std::string width = "width";
// Plural and singular forms exist side by side: encryptionTypes and encryptionType, layoutOptions
// and layoutOption, transitions and transition. The two forms are declared apart from each other,
// so check the ending when choosing one.
inline const std::string encryptionTypes = "encryptionTypes";
inline const std::string encryptionKey = "encryptionKey";
inline const std::string type = "type";
inline const std::string layoutOptions = "layoutOptions";
inline const std::string maximumFPS = "maximumFPS";
inline const std::string mediaPort = "mediaPort";
inline const std::string sourceTypes = "sourceTypes";
inline const std::string transitions = "transitions";
inline const std::string resourceID = "resourceID";
inline const std::string horResolution = "horResolution";
// The whole name is in lower case, unlike the capital ID that ends displayID, sourceID and
// resourceID. Written as "ID" it would match no member of this set.
inline const std::string id = "id";
inline const std::string interactive = "interactive";
inline const std::string primary = "primary";
inline const std::string verResolution = "verResolution";
inline const std::string encryptionType = "encryptionType";
inline const std::string horPadding = "horPadding";
inline const std::string verPadding = "verPadding";
inline const std::string sourceState = "sourceState";
inline const std::string layoutOption = "layoutOption";
inline const std::string transition = "transition";
inline const std::string reason = "reason";
inline const std::string sharedSourcesID = "sharedSourcesID";
// Some of these members are declared again for version 1.1, so joining the two lists yields
// duplicates: 37 and 8 entries give 45, of which 40 are distinct.
inline const std::vector<std::string> all = {authenticationKey, canPlayAudio, canReplaceSource,
    canRotateSource, displays, height, displayID, name, positionX, positionY, sharedSourceID, sources,
    sourceID, producer, width, encryptionTypes, encryptionKey, type, layoutOptions, maximumFPS, mediaPort,
    sourceTypes, transitions, resourceID, horResolution, id, interactive, primary, verResolution,
    encryptionType, horPadding, verPadding, sourceState, layoutOption, transition, reason, sharedSourcesID};
} // namespace Member
} // namespace CompositorNames

// Names of the additions of compositor version 1.1.
namespace CompositorNamesV1_1 {
namespace Method {
// The version shows only in the namespace: these five texts keep the prefix "compositor." of
// version 1.0, so the method name alone tells them apart. None of them occurs in the 1.0 list;
// with its ten methods the two lists hold fifteen different ones.
inline const std::string registerSourceForThumbnails = "compositor.registerSourceForThumbnails";
inline const std::string sourceLayoutNotification = "compositor.sourceLayoutNotification";
inline const std::string sourceStateNotification = "compositor.sourceStateNotification";
inline const std::string thumbnailNotification = "compositor.thumbnailNotification";
inline const std::string unregisterSourceForThumbnails = "compositor.unregisterSourceForThumbnails";
inline const std::vector<std::string> all = {registerSourceForThumbnails, sourceLayoutNotification, sourceStateNotification, thumbnailNotification, unregisterSourceForThumbnails};
} // namespace Method
namespace Member {
// Five members repeat version 1.0: horResolution, sourceID, verResolution, sharedSourceID and
// sourceState. Only mimeType, timeInterval and sharedLayout are additions. The repeated constants
// are separate objects with equal text, so an edit in one namespace does not carry over to the
// other.
inline const std::string horResolution = "horResolution";
inline const std::string mimeType = "mimeType";
inline const std::string sourceID = "sourceID";
inline const std::string timeInterval = "timeInterval";
inline const std::string verResolution = "verResolution";
inline const std::string sharedLayout = "sharedLayout";
inline const std::string sharedSourceID = "sharedSourceID";
inline const std::string sourceState = "sourceState";
inline const std::vector<std::string> all = {horResolution, mimeType, sourceID, timeInterval, verResolution,
    sharedLayout, sharedSourceID, sourceState};
} // namespace Member
} // namespace CompositorNamesV1_1

// Names of the moderation module.
namespace ModerationNames {
namespace Method {
inline const std::string addSourceToDisplay = "moderation.addSourceToDisplay";
inline const std::string displayNotification = "moderation.displayNotification";
// The plural Sources separates this from registerSourceForThumbnails of compositor 1.1, and the
// two unregister methods differ in the same way. Exchanging the prefix alone therefore does not
// turn one text into the other.
inline const std::string registerSourcesForThumbnails = "moderation.registerSourcesForThumbnails";
inline const std::string removeSourceFromDisplay = "moderation.removeSourceFromDisplay";
inline const std::string sendThumbnail = "moderation.sendThumbnail";
inline const std::string sourcesNotification = "moderation.sourcesNotification";
inline const std::string startModeration = "moderation.startModeration";
inline const std::string moderationStateNotification = "moderation.moderationStateNotification";
inline const std::string stopModeration = "moderation.stopModeration";
inline const std::string unregisterSourcesForThumbnails = "moderation.unregisterSourcesForThumbnails";
inline const std::string wallpaperNotification = "moderation.wallpaperNotification";
inline const std::vector<std::string> all = {addSourceToDisplay, displayNotification, registerSourcesForThumbnails, removeSourceFromDisplay, sendThumbnail, sourcesNotification, startModeration, moderationStateNotification, stopModeration, unregisterSourcesForThumbnails, wallpaperNotification};
} // namespace Method
namespace Member {
inline const std::string animationTime = "animationTime";
inline const std::string animationType = "animationType";
// Ten members of this set have the same text as in compositor 1.0, among them displayID, width and
// height. The sets are still not interchangeable: this one has moderationSourceID and no sourceID.
inline const std::string displayID = "displayID";
inline const std::string name = "name";
inline const std::string fullscreen = "fullscreen";
inline const std::string height = "height";
inline const std::string horResolution = "horResolution";
inline const std::string moderationID = "moderationID";
inline const std::string mimeType = "mimeType";
inline const std::string displays = "displays";
inline const std::string sources = "sources";
inline const std::string positionX = "positionX";
inline const std::string positionY = "positionY";
inline const std::string moderationSourceID = "moderationSourceID";
inline const std::string verResolution = "verResolution";
inline const std::string action = "action";
inline const std::string moderationState = "moderationState";
inline const std::string timeInterval = "timeInterval";
inline const std::string width = "width";
inline const std::vector<std::string> all = {animationTime, animationType, displayID, name, fullscreen,
    height, horResolution, moderationID, mimeType, displays, sources, positionX, positionY,
    moderationSourceID, verResolution, action, moderationState, timeInterval, width};
} // namespace Member
} // namespace ModerationNames

// Names of the pointer module.
namespace PointerNames {
namespace Method {
inline const std::string pointerNotification = "pointer.pointerNotification";
inline const std::string pointerRemovedNotification = "pointer.pointerRemovedNotification";
inline const std::string startPointer = "pointer.startPointer";
inline const std::string stopPointer = "pointer.stopPointer";
inline const std::vector<std::string> all = {pointerNotification, pointerRemovedNotification, startPointer, stopPointer};
} // namespace Method
namespace Member {
inline const std::string pointerID = "pointerID";
inline const std::string containsCursorDescription = "containsCursorDescription";
inline const std::string handle = "handle";
inline const std::string hotSpotX = "hotSpotX";
inline const std::string hotSpotY = "hotSpotY";
inline const std::string showShadow = "showShadow";
// AND here and XOR in sizeXORComponent are in capitals, while Color in sizeColorComponent is not.
// The mixed case is part of the texts, because std::string comparison is case-sensitive.
inline const std::string sizeANDComponent = "sizeANDComponent";
inline const std::string sizeColorComponent = "sizeColorComponent";
inline const std::string sizeXORComponent = "sizeXORComponent";
inline const std::string visible = "visible";
inline const std::string x = "x";
inline const std::string y = "y";
inline const std::string reason = "reason";
inline const std::string sharedsourcesID = "sharedsourcesID";
inline const std::string targetID = "targetID";
inline const std::string targetType = "targetType";
inline const std::vector<std::string> all = {pointerID, containsCursorDescription, handle, hotSpotX,
    hotSpotY, showShadow, sizeANDComponent, sizeColorComponent, sizeXORComponent, visible, x, y, reason,
    sharedsourcesID, targetID, targetType};
} // namespace Member
} // namespace PointerNames

// Names of the resource module.
namespace ResourceNames {
namespace Method {
inline const std::string addResource = "resource.addResource";
inline const std::string removeAllResources = "resource.removeAllResources";
inline const std::string removeResource = "resource.removeResource";
inline const std::string resourcesNotification = "resource.resourcesNotification";
inline const std::string resourceRemovedNotification = "resource.resourceRemovedNotification";
inline const std::vector<std::string> all = {addResource, removeAllResources, removeResource, resourcesNotification, resourceRemovedNotification};
} // namespace Method
namespace Member {
inline const std::string description = "description";
inline const std::string mimeType = "mimeType";
inline const std::string nrOfSegments = "nrOfSegments";
inline const std::string segment = "segment";
inline const std::string totalSize = "totalSize";
// resourcesID and resourceID are two members of this set. Only the singular one also occurs in the
// compositor and whiteboard sets.
inline const std::string resourcesID = "resourcesID";
// The word order changes between related names: totalSize ends in Size, while maxSizeSegment and
// maxSizeTotal have it in the middle. A text such as "maxTotalSize" would match nothing here.
inline const std::string maxSizeSegment = "maxSizeSegment";
inline const std::string maxSizeTotal = "maxSizeTotal";
inline const std::string supportedMimeTypes = "supportedMimeTypes";
inline const std::string resourceID = "resourceID";
inline const std::string reason = "reason";
inline const std::vector<std::string> all = {description, mimeType, nrOfSegments, segment, totalSize,
    resourcesID, maxSizeSegment, maxSizeTotal, supportedMimeTypes, resourceID, reason};
} // namespace Member
} // namespace ResourceNames

// Names of the whiteboard module.
namespace WhiteboardNames {
namespace Method {
inline const std::string fileAvailableNotification = "whiteboard.fileAvailableNotification";
inline const std::string fileRemovedNotification = "whiteboard.fileRemovedNotification";
inline const std::string startSendingFile = "whiteboard.startSendingFile";
inline const std::vector<std::string> all = {fileAvailableNotification, fileRemovedNotification, startSendingFile};
} // namespace Method
namespace Member {
inline const std::string fileDescription = "fileDescription";
inline const std::string fileID = "fileID";
inline const std::string fileTitle = "fileTitle";
// Four sets declare reason: compositor, pointer, resource and whiteboard. Each has its own
// constant, so changing the text here leaves the other three as they are.
inline const std::string reason = "reason";
inline const std::string resourceID = "resourceID";
inline const std::vector<std::string> all = {fileDescription, fileID, fileTitle, reason, resourceID};
} // namespace Member
} // namespace WhiteboardNames

// Names of the base-unit extension module.
namespace VantaboardNames {
namespace Method {
// Protocol keeps extension modules in tables keyed by a string name and not by ModuleType. The
// prefix is part of the method text and is in lower case, although the namespace starts with a
// capital.
inline const std::string baseUnitNotification = "vantaboard.baseUnitNotification";
inline const std::string clientNotification = "vantaboard.clientNotification";
inline const std::vector<std::string> all = {baseUnitNotification, clientNotification};
} // namespace Method
namespace Member {
inline const std::string baseUnitVersion = "baseUnitVersion";
inline const std::string buttonFirmwareVersion = "buttonFirmwareVersion";
inline const std::string buttonMACAddress = "buttonMACAddress";
inline const std::string buttonModel = "buttonModel";
inline const std::string buttonSerialNumber = "buttonSerialNumber";
inline const std::string clientVersion = "clientVersion";
inline const std::string roomName = "roomName";
inline const std::vector<std::string> all = {baseUnitVersion, buttonFirmwareVersion, buttonMACAddress,
    buttonModel, buttonSerialNumber, clientVersion, roomName};
} // namespace Member
} // namespace VantaboardNames

} // namespace unifiedprotocol
