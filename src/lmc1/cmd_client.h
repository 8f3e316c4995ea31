#pragma once
// The first-generation command channel: a ProtocolBase that knows the LMCv1
// command set. It proves a peer with the "vyraliveROCK"/"vyraliveROLL"
// handshake, keeps the connection alive (a keep-alive every 3 s, a receiver
// silent for more than 20 s is dropped), logs in (the login fields
// optionally enciphered through Encrypt), queries the receiver, drives image
// and video playback, forwards opaque messages, sends remote input, and
// turns the receiver's events into overridable callbacks with their
// acknowledgements.
//
// Every request holds the command lock for its whole exchange, so two
// operations of one client never overlap. Requests return the receiver's
// one-byte result (also stored as the error code) or a negative error; the
// wire carries big-endian numbers except where a field says otherwise.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "lmc1/device_records.h"
#include "lmc1/protocol_base.h"

class CmdClient : public ProtocolBase {
 public:
  // Play states.
  enum PlayState : int {
    kIdle = 0,
    kImagePlaying = 1,
    kImagePaused = 2,
    kVideoPlaying = 3,
    kVideoPaused = 4,
  };
  // Login encryption modes.
  enum EncryptMode : int { kEncryptClosed = 0, kEncryptNone = 1, kEncryptPartial = 2, kEncryptFull = 3 };

  static constexpr std::uint16_t kDefaultCommandPorts[2] = {3268, 389};
  // Largest forwarded message or reply taken from a receiver; a larger size
  // field is a broken stream and closes the connection.
  static constexpr std::uint32_t kMaxForwardedMessage = 1u << 20;
  // Longest video path the path fields carry (256 bytes with its NUL).
  static constexpr std::size_t kMaxVideoPath = 255;

  CmdClient();
  ~CmdClient() override;

  // First-generation broadcast discovery: "VYRS" from every port of
  // firstPort..lastPort to 255.255.255.255 and each adapter's broadcast
  // address, every 500 ms, until timeoutSeconds pass or *stop turns true.
  // Each answering receiver is listed once.
  virtual int DeviceDiscover(std::vector<Lmc1DeviceRecord>& devices, const std::atomic<bool>* stop,
                             bool stopAtFirst, std::uint16_t firstPort, std::uint16_t lastPort,
                             int timeoutSeconds, bool sameSubnetOnly);
  // Connect to every port at once (no dispatcher flag clear); the first port
  // whose peer answers the keep-alive handshake is used.
  virtual int ConnectByAddress(std::uint32_t addressNetworkOrder, const std::vector<std::uint16_t>& ports,
                               int timeoutSeconds);
  virtual int ConnectByHost(const std::string& host, const std::vector<std::uint16_t>& ports,
                            int timeoutSeconds);
  virtual int GetDeviceCap(Lmc1DeviceCapability& capability);
  virtual int GetDeviceStatus(std::uint8_t status[2]);
  virtual int Login(const std::string& userName, const std::string& code);
  virtual int LoginEx(const std::string& userName, const std::string& code, std::uint8_t os, std::uint8_t app,
                      std::uint8_t poin, std::uint8_t sb, std::uint32_t ver, const std::uint8_t pid[8],
                      bool enc);
  virtual int StartPlayImage(std::uint8_t value);
  virtual int StartPlayAckImage(std::uint8_t value);
  virtual int StopPlayImage(std::uint8_t value, bool force);
  virtual int CheckNCC();
  virtual void SetIgnoreNCC(bool ignore);
  virtual bool GetIgnoreNCC();
  virtual int ConnectToDeviceThruIP(Lmc1DeviceRecord& record);
  virtual int PausePlayImage(std::uint8_t value);
  virtual int ChangeValue(const std::uint8_t name[32], const std::uint8_t value[32], int timeoutSeconds);
  virtual int GetValue(const std::uint8_t name[32], std::string& value, int timeoutSeconds);
  virtual int ForwardMessage(std::uint32_t id, std::uint32_t size, const void* data, std::string& reply,
                             bool dontReply);
  virtual int HideScreen(std::uint8_t value);
  virtual int ClearScreen(std::uint8_t value, int timeoutSeconds);
  virtual int TestPort(std::uint16_t port);
  virtual int PlayVideo(std::uint8_t a, std::uint8_t b, const std::string& path);
  virtual int RepeatMedia(const std::string& path);
  virtual int StopVideo(std::uint8_t value, const std::string& path, const std::uint8_t extra[4]);
  virtual int PauseVideo(std::uint8_t value, const std::string& path);
  // 255 toggles mute on the receiver.
  virtual int SetVideoVol(std::uint8_t volume);
  virtual int MuteUnmuteVolume();
  virtual int GetMuteState();
  virtual int SeekVideo(std::uint8_t value, std::int32_t position, const std::string& path);
  virtual int GetVideoPos();
  virtual int GetVideoDuration();
  virtual int GetSenderCount();
  // In/out: w, h, abpp, cs, cd; receivers below version 302 are never asked
  // for more than 1920 x 1080. 0, or the receiver's refusal byte.
  virtual int SetFrameBuffer(std::uint16_t& w, std::uint16_t& h, std::uint8_t& abpp, std::uint8_t& cs,
                             std::uint8_t scl, std::uint8_t& cd, std::uint16_t adjustedWidth,
                             std::uint16_t adjustedHeight, std::uint8_t rotation);
  virtual int SupervisorLogin(const std::string& password);
  virtual int SetPreBufTime(std::uint16_t time, bool force, std::uint8_t flag);
  // One-way remote input (version > 297): bytes sent or an error.
  virtual int SendTouchEvent(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state);
  virtual int SendMouseEvent(bool left, bool right, bool middle, std::int8_t dx, std::int8_t dy,
                             std::int8_t wheel);
  virtual int SendInputEvent(std::uint16_t type, std::uint16_t code, std::int32_t value);
  virtual int SetPenAttribute(const std::uint8_t colour[3], std::uint8_t width);
  virtual int GetPreBufTime();
  virtual int GetKey(std::uint8_t key[4]);
  virtual int GetPlayState();
  virtual void SetPlayState(int state);
  virtual void SetAliveTimeout(int seconds);

  // Capability predicates over the receiver's protocol version and flags.
  virtual bool IsVersionAbove272();
  virtual bool HasFbf01();
  virtual bool HasFbf02();
  virtual bool HasFbf04();
  virtual bool HasFbf08();
  virtual bool HasFbf10();
  virtual bool HasFbf20();
  virtual bool HasFbf40();
  virtual bool HasFbf80();
  virtual bool HasFbf2_04();
  virtual bool HasFbf2_08();
  virtual bool IsVersionAbove280();
  virtual bool HasFbf08NotFbf2_02();
  virtual bool IsVersionAbove281();
  virtual bool IsVersionAbove282();
  virtual bool IsVersionAbove283();
  virtual bool IsVersionAbove284();
  virtual bool IsVersionAbove285();
  virtual bool IsVersionAbove286();
  virtual bool IsVersionAtLeast288();
  virtual bool IsVersionAbove288();
  virtual bool IsVersionAtLeast290();
  virtual int GetPreBufFrames();
  virtual bool IsVersionAbove290();
  virtual bool HasFbf2_10();
  virtual bool IsVersionAbove291();
  virtual bool IsVersionAbove292();
  virtual bool HasFbf2_20();
  virtual bool HasFbf2_40();
  virtual bool HasFbf2_80();
  virtual bool IsVersionAbove293();
  virtual bool IsVersionAbove294();
  virtual bool IsVersionAbove297();
  virtual bool IsVersionAbove295();
  virtual bool HasFbf3_01();
  virtual bool IsVersionAbove298();
  virtual bool IsVersionAbove300();
  virtual bool IsVersionBelow302();

  // Receiver events (dispatcher thread). A result from 0 to 255 is
  // acknowledged with code + 1; a negative one is not.
  virtual int OnLogin(const std::string& text);
  virtual int OnStartPlayImage(std::uint8_t value);
  virtual int OnStopPlayImage(std::uint8_t value);
  virtual int OnPausePlayImage(std::uint8_t value);
  virtual int OnChangeValue(const std::string& name, const std::string& value);
  virtual int OnDeviceNotice(std::uint8_t notice);
  virtual int OnStopVideo(std::uint8_t value, const std::string& path, const std::string& extra);
  virtual int OnRefreshScreen(const std::string& params);
  virtual int OnRelayCommand(const std::string& params);
  virtual int OnKeyboardCommand(const std::string& params);
  virtual int OnMouseCommand(const std::string& params);
  virtual int OnTouchEvent(std::uint8_t id, std::uint16_t x, std::uint16_t y, std::uint8_t state);
  virtual int OnStringInput(const std::string& params);
  virtual int OnForwardMessage(std::uint32_t id, std::uint32_t size, const std::string& data,
                               std::string& reply);
  virtual int OnSidebar(std::uint8_t value);
  virtual void OnAckError(std::uint8_t ackCode, int result, int systemError);

  // In-place cipher of the login fields (a subclass supplies it).
  virtual void Encrypt(int flag, std::uint8_t* bytes, int length);
  // Whether Encrypt and the image-block sender can serve the protection
  // (kEncryptPartial or kEncryptFull): LoginEx asks only for one they can.
  // None here.
  virtual bool CanProtect(int mode);
  // Called by the alive thread about every 0.9 s.
  virtual void OnAliveTick();

  int GetEncryptMode() const { return m_EncryptMode; }
  // The login protection the receiver's device record offers.
  bool OffersPartialEncryption() const { return m_bPartialEncryption; }
  bool OffersFullEncryption() const { return m_bFullEncryption; }
  std::uint16_t GetDeviceVersion() const { return m_DeviceVersion; }

  // Stops the alive and pre-buffer threads and the transport's threads;
  // subclasses call it first in their destructor.
  void StopCommandThreads();

  // ProtocolBase overrides.
  int StartThreads(std::uint8_t flags) override;
  void CloseConnect() override;
  void OnConnectClose() override;
  void HandleRetVal(std::uint8_t code, int result) override;
  int OnCustCommand() override;
  void OnPeerAlive() override;
  int ServerHandshake(Handle socket) override;

 protected:
  // Sets extra bytes the acknowledgement of the event being handled carries.
  void SetAckPayload(const std::string& payload);
  std::recursive_mutex& CommandLock() { return m_CommandLock; }

 private:
  // A request of the common pattern: the answer's reader writes into out.
  // Returns the result byte (stored as the error code) or a negative error.
  int Request(std::uint8_t code, const wchar_t* name, const std::string& params, void* out,
              int timeoutSeconds, bool resultByte = true);
  int RequestResultByte(std::uint8_t code, const wchar_t* name, const std::string& params,
                        int timeoutSeconds = 10);
  int VideoPathParams(const std::string& path, std::string* encoded, const wchar_t* name);
  bool VersionAbove(int v) const { return m_DeviceVersion > v; }
  bool FbfFlag(std::uint8_t flags, std::uint8_t bit) const { return m_DeviceVersion >= 279 && (flags & bit); }

  void RegisterReaders();
  int ReadAnswer(std::string& params, int length);
  int ReadCapability(std::string& params);
  int ReadForwardReply(std::string& params);
  int ReadForwardEvent(std::string& params);
  int ReadStringInput(std::string& params);
  int ReadStopVideo(std::string& params);
  void StartPreBufferWait(int steps, bool mute);
  void PreBufferThread(int steps, bool mute);
  void AliveThread();
  void SendAck(std::uint8_t code, std::uint8_t result, const std::string& payload);

  // Where the pending answer's reader writes.
  void* m_pAnswerOutput = nullptr;
  std::recursive_mutex m_CommandLock;
  std::string m_AckPayload;
  std::mutex m_AckPayloadLock;
  std::atomic<std::uint32_t> m_LastAlive{0};
  std::atomic<std::uint32_t> m_LastRockSent{0};
  std::atomic<int> m_PlayState{kIdle};
  std::atomic<bool> m_bMute{false};
  std::atomic<bool> m_bIgnoreNCC{false};
  std::mutex m_PreBufLock;
  std::condition_variable m_PreBufCondition;
  std::atomic<std::uint16_t> m_DeviceVersion{0};
  std::atomic<std::uint8_t> m_Fbf{0}, m_Fbf2{0}, m_Fbf3{0};
  std::thread* m_pPreBufThread = nullptr;
  std::thread* m_pAliveThread = nullptr;
  std::mutex m_HelperThreadLock;
  std::atomic<bool> m_bPreBufThreadStarted{false};
  // Ends a pre-buffer wait that a new one replaces, or that a stop joins.
  std::atomic<bool> m_bPreBufCancel{false};
  std::atomic<int> m_AliveTimeout{20};
  std::atomic<std::uint16_t> m_PreBufTime{0};
  std::atomic<bool> m_bPreBufDone{true};
  std::mutex m_HandshakeLock;
  std::map<Handle, std::string> m_AliveReplies;
  std::set<Handle> m_AliveSent;
  std::atomic<bool> m_bPartialEncryption{false};
  std::atomic<bool> m_bFullEncryption{false};
  std::atomic<int> m_EncryptMode{kEncryptClosed};
};
