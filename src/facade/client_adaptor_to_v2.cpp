/*
 * Adapts one protocol generation's client to the common facade. Operations run on the owned
 * client, and those that end in Forwarded copy the client's error into this object, where the
 * caller looks for it. In the other direction the adaptor is the client's listener and hands
 * events unchanged to the facade. The facade is not deleted here and has to outlive the adaptor,
 * because events may arrive until the destructor has ended the client.
 */
#include "facade/client_adaptor_to_v2.h"

#include "facade/lumacast2_client_all.h"

namespace Lumacast2 {

ClientAdaptorToV2::ClientAdaptorToV2(Lumacast2ClientAll* facade)
    : facade_(facade), client_(std::make_unique<MyLumacast2ClientToV2>(this)) {
  client_->SetEventListener(this);
}

ClientAdaptorToV2::~ClientAdaptorToV2() {
  // The client's threads call back into this adaptor: they end first.
  client_.reset();
}

// The client reports through a log pointer of its own, so the adaptor's and the client's have to
// be set together.
void ClientAdaptorToV2::SetLog(Logger* log) {
  KTErrorHandler::SetLog(log);
  client_->SetLog(log);
}

// Has to follow the client call directly, before another operation replaces the client's error.
// The client's own return value is dropped in favour of the copied code.
std::int32_t ClientAdaptorToV2::Forwarded() {
  // The cast makes name lookup start in Lumacast2ClientBase, so its members are found whatever the
  // derived client declares under the same names.
  CopyError(*static_cast<Lumacast2ClientBase*>(client_.get()));
  return GetErrorCode();
}

std::int32_t ClientAdaptorToV2::GetStreamIDs(std::vector<std::int32_t>& ids) {
  client_->GetStreamIDs(ids);
  return Forwarded();
}

// The property is neither read nor passed to the client; the call succeeds and clears an earlier
// error.
std::int32_t ClientAdaptorToV2::SetSenderProperty(const SenderProperty*) {
  SetError(0);
  return 0;
}

std::int32_t ClientAdaptorToV2::Connect(const char* host, std::int32_t, std::int32_t) {
  // The mark covers the whole client call, so IsConnecting on another thread is true from the
  // start, even before the client says so itself. The last two arguments are not used: port_ and
  // kConnectSeconds take their place.
  SetConnectingMark(true);
  static_cast<Lumacast2ClientBase*>(client_.get())->Connect(host, port_, kConnectSeconds);
  SetConnectingMark(false);
  return Forwarded();
}

std::int32_t ClientAdaptorToV2::GetBaseStationProperty(BaseStationProperty* property) {
  client_->GetBaseStationProperty(property);
  return Forwarded();
}

std::int32_t ClientAdaptorToV2::GetBaseStationCapability(BaseStationCapability* capability) {
  client_->GetBaseStationCapability(capability);
  return Forwarded();
}

std::int32_t ClientAdaptorToV2::Login(const char* userName, const char* loginCode) {
  client_->Login(userName, loginCode);
  return Forwarded();
}

std::int32_t ClientAdaptorToV2::GetBaseStationStatus(BaseStationStatus* status) {
  client_->GetBaseStationStatus(status);
  return Forwarded();
}

std::int32_t ClientAdaptorToV2::ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data) {
  static_cast<Lumacast2ClientBase*>(client_.get())->ForwardMessage(id, size, data);
  return Forwarded();
}

std::int32_t ClientAdaptorToV2::ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                               std::string& reply) {
  static_cast<Lumacast2ClientBase*>(client_.get())->ForwardMessage(id, size, data, reply);
  return Forwarded();
}

std::int32_t ClientAdaptorToV2::OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio,
                                           bool video) {
  // The client takes the stream as its own kind (a run-time cast) and waits
  // the protocol's 10 s for the stream connections.
  static_cast<Lumacast2ClientBase*>(client_.get())->OpenStream(stream, streamId, audio, video);
  return Forwarded();
}

// Returns the client's result directly and leaves the error stored in the adaptor as it was.
std::int32_t ClientAdaptorToV2::Disconnect() {
  return static_cast<Lumacast2ClientBase*>(client_.get())->Disconnect();
}

bool ClientAdaptorToV2::IsConnecting() { return ConnectingMarkSet() || client_->IsConnecting(); }

bool ClientAdaptorToV2::IsConnected() { return client_->IsConnected(); }

bool ClientAdaptorToV2::OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) {
  return facade_->OnOpenStream(streamId, gender, audio, video);
}

void ClientAdaptorToV2::OnConnectClose() { facade_->OnConnectClose(); }

void ClientAdaptorToV2::OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                                         std::string& reply) {
  // The facade writes its answer into the client's own string, so it has to be complete when this
  // call returns.
  facade_->OnForwardMessage(id, size, data, reply);
}

void ClientAdaptorToV2::OnModerationStateChanged(ModerationState state, ModeratorInformation moderator) {
  facade_->OnModerationStateChanged(state, moderator);
}

void ClientAdaptorToV2::OnModerationClientLoggedIn(ModerationClientInformation client) {
  facade_->OnModerationClientLoggedIn(client);
}

void ClientAdaptorToV2::OnModerationClientLoggedOut(int clientID) { facade_->OnModerationClientLoggedOut(clientID); }

void ClientAdaptorToV2::OnModerationStreamStatusChanged(ModerationStreamStatus status) {
  facade_->OnModerationStreamStatusChanged(status);
}

void ClientAdaptorToV2::OnModerationThumbnail(int globalStreamID, VideoFrame frame) {
  facade_->OnModerationThumbnail(globalStreamID, frame);
}

void ClientAdaptorToV2::OnModerationStartResult(int code, int clientID) {
  facade_->OnModerationStartResult(code, clientID);
}

// Unlike OnModerationStartResult, this result and the two below carry a code alone, with nothing
// to tell which client or stream it belongs to.
void ClientAdaptorToV2::OnModerationStartStreamResult(int code) { facade_->OnModerationStartStreamResult(code); }

void ClientAdaptorToV2::OnModerationStopStreamResult(int code) { facade_->OnModerationStopStreamResult(code); }

void ClientAdaptorToV2::OnModerationCloseStreamResult(int code) { facade_->OnModerationCloseStreamResult(code); }

}  // namespace Lumacast2
