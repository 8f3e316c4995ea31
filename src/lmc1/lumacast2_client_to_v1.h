#pragma once
// A first-generation (LMCv1) receiver behind the generation-client
// interface (protocol type 10). The adapter owns one command client and turns
// every generation-client operation into its commands: connecting proves the
// receiver and reads its device and capability records, login chooses the
// login form and the image-block protection, the records are converted into
// the shared property, capability and status records, one send stream
// attaches through OpenStream, and the receiver's events (start and stop of
// sending, full-frame requests, remote input, forwarded messages, loss of the
// connection) become callbacks of the adapter and of that stream.
//
// IsConnecting stays for the facade's subclass to supply. The command
// client's threads call this object's virtual callbacks: a subclass calls
// Shutdown() first in its destructor.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lmc1/device_records.h"
#include "lmc1/remote_input_decoder.h"
#include "sdk/base_station_property.h"
#include "sdk/common_property.h"
#include "sdk/lumacast2_client_base.h"

namespace Lumacast2 {

class MyCmdClient;
class SendScreenStreamToV1;

// The ports a first-generation receiver is reached on; the defaults are the
// protocol's. Tests hand in the ports their receiver was given.
struct Lmc1Ports {
  std::vector<std::uint16_t> command{3268, 389};
  // The device record's announced port is tried after these.
  std::vector<std::uint16_t> imageBlock{515, 8080};
  std::uint16_t audio = 1688;
};

class Lumacast2ClientToV1 : public Lumacast2ClientBase {
 public:
  // Image-block payload protection.
  enum PayloadMode : int { kPayloadPlain = 0, kPayloadPartial = 1, kPayloadFull = 2 };

  Lumacast2ClientToV1();
  ~Lumacast2ClientToV1() override;

  void SetLog(Logger* log) override;

  std::int32_t GetStreamIDs(std::vector<std::int32_t>& ids) override;
  std::int32_t SetSenderProperty(const SenderProperty* property) override;
  // The port argument is only logged: the command ports are the protocol's.
  std::int32_t Connect(const char* host, std::int32_t port, std::int32_t timeoutSeconds) override;
  std::int32_t GetBaseStationProperty(BaseStationProperty* property) override;
  std::int32_t GetBaseStationCapability(BaseStationCapability* capability) override;
  std::int32_t Login(const char* userName, const char* loginCode) override;
  std::int32_t GetBaseStationStatus(BaseStationStatus* status) override;
  std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data) override;
  std::int32_t ForwardMessage(std::uint32_t id, std::uint32_t size, const std::uint8_t* data,
                              std::string& reply) override;
  std::int32_t OpenStream(ScreenStreamBase* stream, std::int32_t streamId, bool audio, bool video) override;
  std::int32_t Disconnect() override;
  bool IsConnected() override;
  std::int32_t GetProtocolType() override { return PROTOCOL_TYPE_LMCV1; }
  // No moderation on this generation.
  std::int32_t CheckModerationMode() override { return -1; }
  bool OnOpenStream(std::int32_t streamId, std::int32_t gender, bool audio, bool video) override;
  void OnConnectClose() override;
  using Lumacast2ClientBase::OnForwardMessage;

  // The receiver started (layout byte) or stopped sending.
  virtual std::int32_t OnStartSend(std::uint8_t layout);
  virtual void OnStopSend(std::uint8_t value);
  // True when the receiver accepts this image codec.
  virtual bool IsCodecSupported(std::uint8_t codec);

  // Ends the connection and joins every thread that calls back into this
  // object (never from one of those threads' callbacks).
  void Shutdown();

  void SetPorts(const Lmc1Ports& ports);
  Lmc1Ports GetPorts();
  int GetPayloadMode() const { return m_PayloadMode; }
  // The command client (for tests and the send stream).
  MyCmdClient* GetCmdClient() { return m_pCmdClient.get(); }

  // Receiver input from the command client (dispatcher thread).
  void HandleKeyboardCommand(const std::string& params);
  void HandleMouseCommand(const std::string& params);
  void HandleTouchEvent(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state);
  // A full-frame request: the stream's OnRequestFullFrame, or false without one.
  bool HandleRefreshScreen();

 private:
  friend class SendScreenStreamToV1;

  // Detaches the stream if it is the open one.
  void DetachStream(SendScreenStreamToV1* stream);
  Lmc1DeviceCapability CapabilityRecord();
  Lmc1DeviceRecord DeviceRecord();
  // Refreshes the capability record; the client's error code.
  int RefreshCapability();
  // Closes the command connection of a connect that failed half way and
  // joins its threads.
  void AbandonConnect();
  // The settings missing for the receiver's login protection (names, comma
  // separated); empty when it offers none or one can be served.
  std::string MissingProtectionSettings();

  SenderProperty m_SenderProperty;
  // The open send stream (not owned) and the lock that keeps it alive while
  // an event uses it.
  std::recursive_mutex m_StreamLock;
  SendScreenStreamToV1* m_pScreenStreamToV1 = nullptr;
  std::unique_ptr<MyCmdClient> m_pCmdClient;
  std::atomic<std::uint32_t> m_ReceiverAddress{0};
  std::mutex m_RecordLock;
  Lmc1DeviceRecord m_DeviceRecord;
  Lmc1DeviceCapability m_Capability;
  std::uint32_t m_CommandSocketAddress = 0;  // local IPv4 of the command connection
  std::uint8_t m_SenderKey[4] = {};
  std::atomic<bool> m_bConnected{false};
  std::atomic<bool> m_bFakeLogin{false};
  std::atomic<int> m_PayloadMode{kPayloadPlain};
  Lmc1RemoteInputDecoder m_InputDecoder;
  Lmc1Ports m_Ports;
};

}  // namespace Lumacast2
