// A second-generation receiver for the sender's tests, written from the
// client-side tables: it accepts the command connection (keep-alive echo,
// client id, connect reply, payload) and the stream connections ("lmc2vido",
// "lmc2audo"), answers the carried methods a sender uses (GetProperty, Login
// with the cipher agreement, StreamOpend, moderation), receives with the
// receiving stream classes and reports what arrives as JSON lines on standard
// output. Keys and passwords are never reported.
//
// What the protocol does not allow is refused (a connect payload that is not
// the compact form, a stream announced before its channels, an encrypted
// start without the agreed cipher) or, where nothing can be answered
// (frames out of sequence or before their stream started), reported as a
// "violation" line. `--help` lists the options and the commands of standard
// input (kUsage below).
#include <json/reader.h>
#include <json/value.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "json_lines.h"
#include "platform/sockets.h"
#include "platform/time_services.h"
#include "sdk/lmc2/base64.h"
#include "sdk/lmc2/client_base_upc.h"
#include "sdk/lmc2/recv_screen_stream.h"
#include "sdk/lmc2/sdk_json.h"
#include "sdk/lmc2/stream_cipher.h"
#include "unifiedprotocol/engine/json_rpc_generator.h"

namespace plat = lumacast::platform;
using namespace Lumacast2;

namespace {

// The defaults and behaviour described in this text are repeated by hand in Options and Parse(),
// so a changed default or a new option has to be entered in all of these places.
const char kUsage[] =
    "usage: lmc2_test_receiver [OPTION]...\n"
    "A second-generation receiver for trying and testing Lumacast without a real one. It\n"
    "takes log-ins and streams and prints a JSON line for everything it receives; the\n"
    "first line reports the port it listens on: {\"event\":\"listening\",\"port\":N,...}.\n"
    "It ends on \"quit\" or at the end of its standard input.\n"
    "\n"
    "  --port N                  listen on this port (default 0: the kernel picks;\n"
    "                            a receiver's own is 1234)\n"
    "  --bind ADDR               listen on this loopback address (default 127.0.0.1)\n"
    "  --stream-key HEX          stream key, 32 bytes (streams are then encrypted)\n"
    "  --user U, --password P    accept only this user name and password\n"
    "  --login-code-alphabet digits|alphanumeric\n"
    "                            ask senders for a login code of that alphabet (the code\n"
    "                            is the password)\n"
    "  --moderation-password P   the moderator's password\n"
    "  --moderation-refusal CODE the error a refused moderator log-in gets (default -32000)\n"
    "  --proto-ver a.b.c.d       protocol version announced (default 0.2.13.0)\n"
    "  --ciphers N               ciphers offered, a bit set (default 2)\n"
    "  --endpoint N              endpoint type announced (default 100)\n"
    "  --login-error CODE        refuse every log-in with this error\n"
    "  --no-reply-length         send the connect reply without its length\n"
    "  --reply-length N          announce N bytes of connect reply and send nothing\n"
    "  --echo TEXT               answer the keep-alive with TEXT\n"
    "  --dump DIR                append the payloads of each stream to DIR/stream<id>.video,\n"
    "                            .wire and .audio\n"
    "  --hold N                  keep the first N video frames of every stream unreleased\n"
    "  --stop-stream-error CODE  refuse a stream stop with this error\n"
    "  --peer-timeout S          drop a sender silent for S seconds (default 10, 0 never)\n"
    "  -h, --help                show this and end\n"
    "\n"
    "Standard input, one command a line, for the newest sender:\n"
    "  status GID STATUS, state NAME TYPE MODERATOR, login-notify ID NAME,\n"
    "  thumbnail GID FILE, request-stream ID GENDER, sender-property,\n"
    "  full-frame ID      ask the sender's stream ID for a full frame\n"
    "  request METHOD JSON  any carried request; its answer is reported\n"
    "  notify METHOD JSON\n"
    "  quit\n";

// Filled by Parse() before main() starts a thread and only read afterwards, which is why the other
// threads use it without a lock. An empty user, password, moderationPassword or dump turns the
// matching check or output off.
struct Options {
  int port = 0;
  std::string bind = "127.0.0.1";
  std::string streamKey;
  std::string user, password, moderationPassword;
  int moderationRefusal = -32000;
  VersionQuad protoVer{0, 2, 13, 0};
  // OnStart() tests bit 2 of this set before it takes an encrypted stream. With --ciphers 1, for
  // example, such a start is refused even when a 32-byte key was given.
  std::uint32_t ciphers = 2;
  int endpoint = 100;
  int loginError = 0;
  // When false, Serve() sends nothing after the client id, does not check the form of the sender's
  // payload, and stores "{}" as the user data instead of what arrived.
  bool replyLength = true;
  // A negative value means off. Zero or more takes precedence over replyLength: the number is sent
  // as the length and no body follows.
  long fakeReplyLength = -1;
  // Serve() sends the first eight bytes. Parse() adds eight spaces to a given text so that a short
  // one still fills them: "no" goes out as "no" and six spaces.
  std::string echo = "lmc2live";
  std::string dump;
  // Counted separately for each stream, in its reader thread.
  int hold = 0;
  int stopStreamError = 0;
  int peerTimeout = 10;
  std::string loginCodeAlphabet;  // empty: no login code asked for
};

Options g;
// Reader threads of different streams append at the same time, and two senders that use the same
// stream id write to the same file, because the names contain only the stream id.
std::mutex g_fileLock;

// Two lower-case digits for each byte, high half first: 0x4f gives "4f".
std::string Hex(const unsigned char* p, std::size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    out += digits[p[i] >> 4];
    out += digits[p[i] & 15];
  }
  return out;
}

// Turns each pair of digits into a byte, so 64 digits give the 32 bytes OnStart() asks for. A pair
// such as "zz" makes std::stoi throw std::invalid_argument, which main() reports as a bad number.
std::string FromHex(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i + 1 < text.size(); i += 2)
    out += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
  return out;
}

// Opens and closes the file for every call, in append mode, so files of an earlier run grow rather
// than being replaced. The directory has to exist already; if the file cannot be opened, nothing
// is written and nothing is reported.
void Append(const std::string& name, const void* data, std::size_t size) {
  if (g.dump.empty() || size == 0) return;
  std::lock_guard<std::mutex> guard(g_fileLock);
  std::ofstream out(g.dump + "/" + name, std::ios::binary | std::ios::app);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Only reports. The caller goes on with the frame or message as if it were in order, so one
// violation does not hide what arrives later.
void Violation(const std::string& what) {
  Json::Value v(Json::objectValue);
  v["event"] = "violation";
  v["what"] = what;
  peers::report(v);
}

Json::Value Event(const char* name) {
  Json::Value v(Json::objectValue);
  v["event"] = name;
  return v;
}

// A lookup that neither throws nor inserts when the parameters are no object or lack the key. It
// then gives the shared null value, which reads as "", 0 or false, so handlers can convert the
// result without testing for the key first. Otherwise the reference points into o and lasts only
// as long as o does.
const Json::Value& Member(const Json::Value& o, const char* key) {
  static const Json::Value kNull;
  if (!o.isObject()) return kNull;
  const Json::Value* v = o.find(key, key + std::strlen(key));
  return v ? *v : kNull;
}

// A receiving stream that remembers the sender's stream security and reads
// everything that arrives on its own thread.
class PeerStream : public RecvScreenStream {
 public:
  explicit PeerStream(int id) : id_(id) {}
  // The order matters. The reader uses the channels, the cipher and held_, so it has to be stopped
  // and joined before any of them goes. The kept frames are then dropped while the channels they
  // came from still exist.
  ~PeerStream() override {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    held_.clear();
    ShutdownChannels();
  }

  bool OnStart(ScreenParamType* param, std::int32_t layout) override {
    // An encrypted stream needs the cipher this receiver offered and the key
    // to decrypt it.
    if (param && param->VideoParam.bSecure && (!(g.ciphers & 2) || g.streamKey.size() != 32)) {
      Json::Value e = Event("start-refused");
      e["stream"] = id_;
      e["reason"] = "secure stream without the agreed cipher";
      peers::report(e);
      SetError(-6527004, std::string("bSecure"));
      return false;
    }
    // The base class decides first. If it refuses, no "start" is reported, the cipher of an
    // earlier start stays in place and no reader is started from here.
    if (!RecvScreenStream::OnStart(param, layout)) return false;
    // Not reset by OnStop(), so Read() complains only about frames that come before the stream's
    // first start.
    started_ = true;
    Json::Value e = Event("start");
    e["stream"] = id_;
    e["layout"] = layout;
    e["secure"] = param->VideoParam.bSecure != 0;
    e["nonce"] = Hex(param->VideoParam.nonce.data(), 8);
    e["bVideo"] = param->bVideo;
    e["bAudio"] = param->bAudio;
    e["width"] = param->VideoParam.usWidth;
    e["codec"] = static_cast<int>(param->VideoParam.VideoCodec);
    {
      // The reader may be decrypting a frame with the previous cipher at this moment. The old
      // cipher is dropped on every start, so after a restart without encryption Read() passes
      // payloads through unchanged.
      std::lock_guard<std::mutex> guard(cipherLock_);
      cipher_.reset();
      if (param->VideoParam.bSecure && g.streamKey.size() == 32) {
        cipher_ = std::make_unique<StreamCipher>();
        cipher_->SetNonce(param->VideoParam.nonce.data());
        // "keyed" carries the result of SetKey() and is present only for encrypted starts. The key
        // itself does not enter the event.
        e["keyed"] = cipher_->SetKey(2, 256, reinterpret_cast<const unsigned char*>(g.streamKey.data()));
      }
    }
    peers::report(e);
    Open();
    return true;
  }
  // Reads from the announcement on, so that a frame sent before the start
  // is seen.
  void Open() {
    // Called from the "StreamOpend" handler and again from OnStart(), possibly on different
    // threads. The lock and the joinable() test make the second call do nothing, so a stream has a
    // single reader.
    std::lock_guard<std::mutex> guard(readerLock_);
    if (!reader_.joinable()) reader_ = std::thread([this] { Read(); });
  }
  // The reader thread is left running: a stopped stream may be started again, and frames that
  // arrive in between are still reported.
  void OnStop() override {
    RecvScreenStream::OnStop();
    Json::Value e = Event("stop");
    e["stream"] = id_;
    peers::report(e);
  }

 private:
  // The body of the reader thread. Each round takes at most one video frame and one thumbnail,
  // then all the audio that is waiting. The receive calls use a zero timeout, so the only waiting
  // is done by IsReadyToRecv() at the top.
  void Read() {
    int held = 0;
    while (!stop_) {
      // The limit of 50 bounds how long the destructor waits for this thread to notice stop_. The
      // closed state is looked at only when nothing is ready, so frames already queued are read
      // before the thread ends.
      if (!IsReadyToRecv(50) && !VideoChannel().HasThumbnail()) {
        if (GetState() == kClosed) break;
        continue;
      }
      VideoFrame frame;
      // The round may have been woken by audio or a thumbnail alone, so the queue is asked before
      // a frame is fetched.
      if (VideoChannel().QueuedVideoFrames() > 0 && RecvVideo(&frame, 0) == 0) {
        const auto* data = static_cast<const unsigned char*>(frame.GetData());
        const std::uint32_t size = frame.GetSize();
        // The bytes as they arrived, before decryption. The ".video" file below gets the decrypted
        // ones; for an unencrypted stream the two are equal.
        Append("stream" + std::to_string(id_) + ".wire", data, size);
        // Decryption works in place on this copy, so the frame's own buffer stays as it was
        // received.
        std::string plain(reinterpret_cast<const char*>(data), size);
        {
          std::lock_guard<std::mutex> guard(cipherLock_);
          if (cipher_ && size > 0) {
            // The vector starts as the stream's eight nonce bytes, and its first four are replaced
            // by the frame size, low byte first. A frame of 1000 bytes (0x3e8) gives e8 03 00 00
            // followed by the last four nonce bytes. The sender has to build it the same way, or
            // the result is noise.
            unsigned char iv[8];
            cipher_->GetNonce(iv);
            for (int i = 0; i < 4; ++i) iv[i] = static_cast<unsigned char>(size >> (8 * i));
            cipher_->Process(plain.data(), size, &plain[0], iv);
          }
        }
        Append("stream" + std::to_string(id_) + ".video", plain.data(), plain.size());
        // Numbered from 1 at every start and rising (a frame the sender
        // refused before sending still used up its number).
        const std::int32_t seq = frame.GetSequenceNumber();
        // The frame is still hashed and reported below, after the violation line.
        if (!started_) Violation("video frame on stream " + std::to_string(id_) + " before its start");
        // A 1 is accepted at any time, as it marks a new start. After 7, the numbers 9 and 1 pass,
        // while 7 or 5 is a violation. Gaps are allowed. As lastSeq_ begins at 0, a first frame
        // numbered 0 is a violation too.
        if (seq != 1 && seq <= lastSeq_)
          Violation("video sequence " + std::to_string(seq) + " after " + std::to_string(lastSeq_));
        // Taken over even after a violation, so one step back is reported once: in 9, 5, 6 only
        // the 5 is.
        lastSeq_ = seq;
        Json::Value e = Event("video");
        e["stream"] = id_;
        e["seq"] = frame.GetSequenceNumber();
        e["size"] = size;
        e["type"] = frame.GetType();
        e["codec"] = frame.GetCodec();
        // Taken over the decrypted payload, so a test can compare it with the hash of what it gave
        // the sender, whether or not the stream is encrypted.
        e["sha256"] = peers::sha256Hex(reinterpret_cast<const uint8_t*>(plain.data()), plain.size());
        peers::report(e);
        // With --hold 2 the first two frames stay in held_ until the stream is destroyed, and the
        // third and later ones are released at once. The count does not start again when the
        // stream is restarted.
        if (held < g.hold) {
          ++held;
          held_.push_back(std::move(frame));
        } else {
          frame.Release();
        }
      }
      // Thumbnails are hashed as they arrive: they do not pass through the cipher, carry no
      // sequence check and are not dumped.
      VideoFrame thumb;
      if (VideoChannel().HasThumbnail() && VideoChannel().RecvThumbnail(&thumb, 0) == 0) {
        Json::Value e = Event("thumbnail");
        e["stream"] = id_;
        e["size"] = thumb.GetSize();
        e["type"] = thumb.GetType();
        e["sha256"] = peers::sha256Hex(static_cast<const uint8_t*>(thumb.GetData()), thumb.GetSize());
        peers::report(e);
        thumb.Release();
      }
      // One object serves for all the waiting audio frames, so its data has to be written and
      // hashed before Release() and before the next RecvAudio(). Audio does not pass through the
      // cipher here.
      AudioFrame audio;
      while (AudioChannel().HasFrame() && RecvAudio(&audio, 0) == 0) {
        Append("stream" + std::to_string(id_) + ".audio", audio.GetData(), audio.GetSize());
        Json::Value e = Event("audio");
        e["stream"] = id_;
        e["size"] = audio.GetSize();
        e["sampleInfo"] = audio.GetSampleInfo();
        e["sha256"] = peers::sha256Hex(static_cast<const uint8_t*>(audio.GetData()), audio.GetSize());
        peers::report(e);
        audio.Release();
      }
    }
  }

  int id_;
  // Set by the thread that handles the start and read by the reader thread, hence atomic.
  std::atomic<bool> started_{false};
  // Used by the reader thread alone, so it needs no lock.
  std::int32_t lastSeq_ = 0;
  std::atomic<bool> stop_{false};
  // Guards only the creation of reader_ in Open().
  std::mutex readerLock_;
  std::thread reader_;
  std::mutex cipherLock_;
  std::unique_ptr<StreamCipher> cipher_;
  // Filled by the reader thread and emptied by the destructor after the join, so it needs no lock.
  std::vector<VideoFrame> held_;
};

std::uint32_t FromBe32(const std::string& s, std::size_t o);

class Sender;
// Guards both g_senders and g_ownedSenders, which Serve() fills together.
std::mutex g_sendersLock;
// Looks up a sender by client id for its stream connections. The pointers are not owned here.
// Entries stay after a disconnect, so a pointer found under the lock remains valid after it is
// released, until main() clears everything at the end.
std::map<std::uint32_t, Sender*> g_senders;
// The sender that standard input commands go to. Null until a first sender has completed its
// connect exchange.
std::atomic<Sender*> g_newest{nullptr};

// One connected sender as the receiver sees it.
class Sender : public ClientBaseUPC {
 public:
  // Registers every handler before Serve() passes the socket on, so the first request already
  // finds its handler. The handlers capture this, which is why the destructor stops the carrier's
  // threads before anything else.
  explicit Sender(std::uint32_t clientId) : clientId_(clientId) {
    SetPeerAliveTimeout(g.peerTimeout);
    OwnProperty().EndpointType = g.endpoint;
    OwnProperty().ProtoVer = g.protoVer;
    OwnProperty().SupportedCiphers = g.ciphers;
    OwnProperty().OSName = "lmc2-test-receiver";
    using Params = const Json::Value&;
    using Bin = const unsigned char*;
    RegisterRequestHandler("GetProperty", [this](Params, Bin, std::uint32_t, Json::Value& result) {
      Json::Value common(Json::objectValue);
      CommonPropertyToJson(OwnProperty(), common);
      common["HostName"] = "lmc2-test-receiver";
      common["WiFiSSID"] = "lmc2-test";
      common["ClientModeration"] = true;
      // Any non-empty alphabet asks for a code. Only the exact word "alphanumeric" sets the flag
      // below; every other text, "digits" included, leaves it false.
      common["RequestLoginCode"] = !g.loginCodeAlphabet.empty();
      common["LoginCodeAlph"] = g.loginCodeAlphabet == "alphanumeric";
      common["LoginCodeLen"] = 4;
      common["ModelName"] = "test receiver";
      result["CommonProperty"] = common;
      peers::report(Event("get-property"));
      return 0;
    });
    // The user name and the password are each compared only when the matching option was given,
    // and --login-error overrides both. The event names the user but not the password, not even
    // when the log-in is refused.
    RegisterRequestHandler("Login", [this](Params p, Bin, std::uint32_t, Json::Value&) {
      const std::string user = Member(p, "UserName").asString();
      const bool accepted = g.loginError == 0 && (g.user.empty() || user == g.user) &&
                            (g.password.empty() || Member(p, "Password").asString() == g.password);
      Json::Value e = Event("login");
      e["user"] = user;
      e["accepted"] = accepted;
      peers::report(e);
      if (accepted) return 0;
      // A positive (unified-protocol) code is still a refusal.
      const int code = SetError(g.loginError != 0 ? g.loginError : -6528301, std::string("login"));
      // If SetError() gives 5, for instance, the answer is -1; a negative code is returned as it
      // is.
      return code < 0 ? code : -1;
    });
    // Checks the gender first, then the channels, and opens the stream only when both are right.
    // The "stream-opened" event comes before the checks, so a refused announcement is seen as
    // well.
    RegisterRequestHandler("StreamOpend", [this](Params p, Bin, std::uint32_t, Json::Value&) {
      const int id = Member(p, "nStreamID").asInt();
      Json::Value e = Event("stream-opened");
      e["stream"] = id;
      e["gender"] = Member(p, "StreamGender").asInt();
      e["bAudio"] = Member(p, "bAudio").asBool();
      e["bVideo"] = Member(p, "bVideo").asBool();
      peers::report(e);
      if (Member(p, "StreamGender").asInt() != GENDER_TYPE_SEND) {
        return SetError(-6529007, std::string("Incorrect gender!!"));
      }
      // Creates the stream if no channel has connected yet. Both channels then count as
      // unconnected, so an announcement that names video or audio is refused below.
      PeerStream* stream = StreamFor(id);
      // A stream is announced after the handshakes of exactly the channels
      // it names.
      if (Member(p, "bVideo").asBool() != stream->IsVideoConnected() ||
          Member(p, "bAudio").asBool() != stream->IsAudioConnected()) {
        Json::Value refused = Event("stream-refused");
        refused["stream"] = id;
        refused["videoConnected"] = stream->IsVideoConnected();
        refused["audioConnected"] = stream->IsAudioConnected();
        peers::report(refused);
        return SetError(-6527004, std::string("StreamOpend"));
      }
      // The reader is started last, once the state has been updated, because Read() ends when it
      // finds the stream closed and nothing waiting.
      OpenStream(stream, id);
      stream->UpdateStateAfterOpen();
      stream->Open();
      return 0;
    });
    // Without --moderation-password everyone is accepted. The event tells only the outcome, not
    // the password that was tried.
    RegisterRequestHandler("moderation.startModeration", [this](Params p, Bin, std::uint32_t,
                                                                Json::Value& result) {
      const bool accepted = g.moderationPassword.empty() ||
                            Member(p, "moderationPassword").asString() == g.moderationPassword;
      Json::Value e = Event("moderation.startModeration");
      e["accepted"] = accepted;
      peers::report(e);
      if (!accepted) {
        return SetError(g.moderationRefusal, std::string("moderation refused"));
      }
      result["nModerationID"] = 77;
      result["nClientID"] = static_cast<int>(clientId_);
      return 0;
    });
    // Registers a handler that reports the request's ids and succeeds. With failable set, the
    // handler obeys --stop-stream-error, which here concerns "moderation.stopStream" alone. The
    // handler keeps name as a pointer, so it has to be a string literal or something that lives
    // equally long.
    auto moderationRequest = [this](const char* name, bool failable) {
      RegisterRequestHandler(name, [this, name, failable](Params p, Bin, std::uint32_t, Json::Value&) {
        Json::Value e = Event(name);
        e["nModerationID"] = Member(p, "nModerationID");
        e["nGlobalStreamID"] = Member(p, "nGlobalStreamID");
        // Left out when it is absent or no integer, whereas the two ids above are reported as null
        // in that case.
        if (Member(p, "nLayoutAction").isInt()) e["nLayoutAction"] = Member(p, "nLayoutAction");
        peers::report(e);
        if (failable && g.stopStreamError != 0) {
          const int code = SetError(g.stopStreamError, std::string("refused"));
          return code < 0 ? code : -1;
        }
        return 0;
      });
    };
    moderationRequest("moderation.stopModeration", false);
    moderationRequest("moderation.startStream", false);
    moderationRequest("moderation.stopStream", true);
    moderationRequest("moderation.closeStream", false);
    // These only report what came, with the parameters unchanged; a notification has no answer.
    // The handler keeps name as a pointer to the literal.
    for (const char* name : {"moderation.startThumbnail", "moderation.stopThumbnail",
                             "KeyboardLEDNotification", "DisconnectNotification",
                             "SendPointerNotification"}) {
      RegisterNotificationHandler(name, [name](Params p, Bin, std::uint32_t) {
        Json::Value e = Event("notification");
        e["method"] = name;
        e["params"] = p;
        peers::report(e);
      });
    }
    RegisterNotificationHandler("RequestMute", [](Params p, Bin, std::uint32_t) {
      Json::Value e = Event("notification");
      e["method"] = "RequestMute";
      e["params"] = p;
      peers::report(e);
    });
  }
  // The carrier's threads run the handlers, which use streams_, so they have to stop before the
  // streams go. Clearing the map then joins each stream's reader thread.
  ~Sender() override {
    StopCarrierThreads();
    streams_.clear();
  }

  // Every carried message is checked against the carrier's table before the
  // carrier takes it (the carrier itself drops a malformed one silently).
  int OnForwardMessageImpl(const std::string& parameters) override {
    // The first four bytes are a big-endian length, the next four the carrier's mark. A message
    // that is shorter than eight bytes or has another mark goes to the base class unchecked.
    if (parameters.size() >= 8 && FromBe32(parameters, 4) == 0x77446624) {
      const std::uint64_t size = FromBe32(parameters, 0);
      // After the eight bytes comes a 16-byte header: 00 10, the length of the JSON text in bytes
      // 2-5, a second length in bytes 6-9, six zeros. The text starts at byte 16. With 40 bytes of
      // text and a second length of 0, the total has to be 56. The sum is made in 64 bits, so
      // large lengths cannot wrap round to a matching total.
      const std::string body = parameters.substr(8);
      std::string why;
      if (body.size() != size || size < 16) {
        why = "carrier frame shorter than its header";
      } else if (body[0] != 0 || body[1] != 16 || body.compare(10, 6, std::string(6, '\0')) != 0) {
        why = "carrier header bytes 0, 1, 10-15 not 00 10 and zeros";
      } else if (16ull + FromBe32(body, 2) + FromBe32(body, 6) != size || FromBe32(body, 2) == 0) {
        why = "carrier lengths do not add up";
      } else {
        Json::Value message;
        Json::CharReaderBuilder builder;
        Json::CharReaderBuilder::strictMode(&builder.settings_);
        std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
        const char* json = body.data() + 16;
        // Parses exactly the announced text length, so data after the text is not taken for JSON.
        // The object test comes before the member lookups, which need an object.
        if (!reader->parse(json, json + FromBe32(body, 2), &message, nullptr) || !message.isObject() ||
            !message["jsonrpc"].isString() || message["jsonrpc"].asString() != "2.0")
          why = "carried text is not a JSON-RPC 2.0 message";
      }
      // Reported only; the message still goes to the base class, which treats it as it would
      // without this check.
      if (!why.empty()) Violation(why);
    }
    return ClientBaseUPC::OnForwardMessageImpl(parameters);
  }

  // What the sender wrote before it closed (its "DisconnectNotification"
  // above all) is handled before the connection is taken down.
  void OnConnectClose() override {
    DrainQueue();
    ClientBaseUPC::OnConnectClose();
  }

  void OnDisconnect() override {
    // The exchange lets only the first call report, so a sender gives one "disconnect" line
    // however often this is called. The base class is still called each time.
    if (!disconnected_.exchange(true)) {
      Json::Value e = Event("disconnect");
      e["client"] = clientId_;
      e["code"] = GetErrorCode();
      peers::report(e);
    }
    ClientBaseUPC::OnDisconnect();
  }

  // The stream connection and the announcement arrive on different threads, and whichever comes
  // first creates the stream. The lock covers only the map. Entries stay until the Sender is
  // destroyed, so the returned pointer can be used without it.
  PeerStream* StreamFor(int id) {
    std::lock_guard<std::mutex> guard(streamsLock_);
    auto& slot = streams_[id];
    if (!slot) slot = std::make_unique<PeerStream>(id);
    return slot.get();
  }

  // Runs on the thread that reads standard input. The verbs that send a request wait for its
  // answer, with a limit of 5000, and the next input line is not read meanwhile. Numbers left out
  // count as 0 and words left out as empty; an unknown verb is ignored.
  void Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    Json::Value params(Json::objectValue);
    if (verb == "status") {
      int gid = 0, status = 0;
      in >> gid >> status;
      Json::Value s(Json::objectValue);
      s["nGlobalStreamID"] = gid;
      s["nClientID"] = 5;
      // The name is made from the id: "status 7 2" sends "stream 7" with status 2.
      s["StreamName"] = "stream " + std::to_string(gid);
      s["nProjectionStatus"] = status;
      s["nLayoutAction"] = 128;
      params["moderationStreamStatus"] = s;
      SendNotification("moderation.streamStatusChanged", params);
    } else if (verb == "state") {
      std::string state, type, name;
      in >> state >> type >> name;
      params["moderationState"] = state;
      params["moderatorType"] = type;
      params["moderatorName"] = name;
      SendNotification("moderation.moderationStateNotification", params);
    } else if (verb == "login-notify") {
      int id = 0;
      std::string name;
      in >> id >> name;
      Json::Value info(Json::objectValue);
      info["nClientID"] = id;
      info["strClientName"] = name;
      info["OSType"] = 10;
      info["AppType"] = 1;
      info["ProtocolType"] = 30;
      params["moderationClientInformation"] = info;
      SendNotification("moderation.clientLogin", params);
    } else if (verb == "thumbnail") {
      int gid = 0;
      std::string file;
      in >> gid >> file;
      // The path ends at the first white space. A file that cannot be opened gives no bytes, and
      // the notification is still sent, with an empty payload.
      std::ifstream f(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      params["nGlobalStreamID"] = gid;
      // Width, height and codec are fixed and say nothing about the file's actual content.
      params["usWidth"] = 160;
      params["usHeight"] = 90;
      params["VideoCodec"] = 4;
      SendNotification("moderation.sendThumbnail", params, bytes.data(),
                       static_cast<std::uint32_t>(bytes.size()));
    } else if (verb == "request-stream") {
      int id = 0, gender = 0;
      in >> id >> gender;
      params["nStreamID"] = id;
      params["StreamGender"] = gender;
      params["bAudio"] = true;
      params["bVideo"] = true;
      const int r = RequestMethod("RequestStream", params, 5000);
      Json::Value e = Event("request-stream");
      e["result"] = r;
      peers::report(e);
    } else if (verb == "full-frame") {
      int id = 0;
      in >> id;
      params["nStreamID"] = id;
      const int r = RequestMethod("RequestFullFrame", params, 5000);
      Json::Value e = Event("full-frame");
      e["stream"] = id;
      e["result"] = r;
      peers::report(e);
    } else if (verb == "sender-property") {
      unifiedprotocol::JsonRpcMessage answer;
      const int r = RequestMethod("GetProperty", Json::Value(), answer, 5000);
      Json::Value e = Event("sender-property");
      e["result"] = r;
      // Null in the event when the answer carries no such member, for example after a failed
      // request; "result" then tells why.
      e["CommonProperty"] = Member(answer.result(), "CommonProperty");
      peers::report(e);
    } else if (verb == "request" || verb == "notify") {
      // Any carried method with the JSON parameters that follow its name: a
      // request's answer is reported, a notification only sent.
      std::string method, text;
      in >> method;
      // Takes the rest of the line, spaces inside the JSON included. The space after the method
      // name stays at the front, where the parser skips it.
      std::getline(in, text);
      Json::Value parameters;
      Json::CharReaderBuilder builder;
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string why;
      // Absent or malformed JSON does not stop the command: the method is sent with null
      // parameters, and nothing is left of a value that was parsed halfway.
      if (!reader->parse(text.data(), text.data() + text.size(), &parameters, &why)) parameters = Json::Value();
      if (verb == "notify") {
        // The result tells only how the sending went, as a notification has no answer.
        const int r = SendNotification(method, parameters);
        Json::Value e = Event("notified");
        e["method"] = method;
        e["result"] = r;
        peers::report(e);
        return;
      }
      unifiedprotocol::JsonRpcMessage answer;
      const int r = RequestMethod(method, parameters, answer, 5000);
      Json::Value e = Event("answer");
      e["method"] = method;
      e["result"] = r;
      e["error"] = answer.error();
      e["answer"] = answer.result();
      peers::report(e);
    }
  }

 private:
  std::uint32_t clientId_;
  // Makes OnDisconnect() report once.
  std::atomic<bool> disconnected_{false};
  // Guards the map streams_, not the streams in it.
  std::mutex streamsLock_;
  std::map<int, std::unique_ptr<PeerStream>> streams_;
};

// Most significant byte first: 4100 (0x1004) gives 00 00 10 04.
std::string Be32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = static_cast<char>(v >> (24 - 8 * i));
  return s;
}

// The inverse of Be32(). The cast to unsigned char keeps a byte such as 0xf0 from being
// sign-extended and overwriting the higher bytes. The caller has to make sure that four bytes
// exist from o on.
std::uint32_t FromBe32(const std::string& s, std::size_t o) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[o + i]);
  return v;
}

// Reads n bytes within one deadline for the whole read, so a peer that sends byte by byte cannot
// stretch it. False on timeout, error or a closed connection; out may then hold a part. With n of
// 0 it succeeds at once and out is empty.
bool ReadExact(int s, std::string& out, std::size_t n, int ms) {
  out.clear();
  const std::uint64_t deadline = plat::tickCount64Ms() + static_cast<std::uint64_t>(ms);
  char buf[4096];
  while (out.size() < n) {
    const std::uint64_t now = plat::tickCount64Ms();
    if (now >= deadline) return false;
    if (plat::waitSocket(s, plat::kWaitReadable, static_cast<int>(deadline - now)) <= 0) return false;
    // Asks for no more than is still wanted. Bytes after the n belong to the next step or to the
    // class that takes over the socket, and could not be put back.
    const int got = plat::socketRecv(s, buf, std::min(sizeof buf, n - out.size()), 0);
    if (got <= 0) return false;
    out.append(buf, static_cast<std::size_t>(got));
  }
  return true;
}

bool WriteAll(int s, const std::string& bytes) {
  return plat::socketSend(s, bytes.data(), bytes.size(), 0) == static_cast<int>(bytes.size());
}

// Worker threads take ids at the same time, hence atomic: the first sender gets 4100, the next
// 4101.
std::atomic<std::uint32_t> g_nextClient{4100};
// Owns the senders until main() ends, including those that have disconnected, so the raw pointers
// in g_senders and g_newest stay valid. Guarded by g_sendersLock while workers run.
std::vector<std::unique_ptr<Sender>> g_ownedSenders;

// Does the handshake of one accepted connection on its own worker thread; the first eight bytes
// choose between command and stream connection. On every failure it closes the socket itself. On
// success it passes the socket to a Sender or a stream channel and returns, so the worker does not
// live as long as the connection.
void Serve(int s) {
  std::string word;
  if (!ReadExact(s, word, 8, 5000)) {
    plat::closeSocket(s);
    return;
  }
  if (word == "lmc2live") {
    const std::uint32_t id = g_nextClient++;
    // Known before its id leaves: its stream connections may come at once.
    auto sender = std::make_unique<Sender>(id);
    Sender* raw = sender.get();
    {
      std::lock_guard<std::mutex> guard(g_sendersLock);
      g_senders[id] = raw;
      g_ownedSenders.push_back(std::move(sender));
    }
    WriteAll(s, g.echo.substr(0, 8));
    WriteAll(s, Be32(id));
    // True only when a complete connect reply goes out. It decides below whether the payload's
    // form is checked and whether the payload is stored.
    const bool sentReply = g.fakeReplyLength < 0 && g.replyLength;
    if (g.fakeReplyLength >= 0) {
      WriteAll(s, Be32(static_cast<std::uint32_t>(g.fakeReplyLength)));
    } else if (g.replyLength) {
      const std::string reply = "{\"SupportUPC\":true}\n";
      // The body is 20 bytes with its line feed, so the length goes out as 00 00 00 14.
      WriteAll(s, Be32(static_cast<std::uint32_t>(reply.size())) + reply);
    }
    std::string length, payload;
    if (!ReadExact(s, length, 4, 5000)) {
      plat::closeSocket(s);
      return;
    }
    const std::uint32_t n = FromBe32(length, 0);
    // The announced length is tested before anything is read, so no more than 1 MiB is waited for
    // or stored.
    if (n > (1u << 20) || !ReadExact(s, payload, n, 5000)) {
      plat::closeSocket(s);
      return;
    }
    if (sentReply) {
      // After a connect reply the payload is the compact object with
      // "SupportUPC" true and, optionally, "UserData" as a string, members in
      // that order, then one line feed.
      Json::Value parsed;
      Json::CharReaderBuilder builder;
      Json::CharReaderBuilder::strictMode(&builder.settings_);
      std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
      std::string why;
      // The parser's own message is replaced by a fixed text, so nothing of the payload shows in
      // the reported reason.
      if (!reader->parse(payload.data(), payload.data() + payload.size(), &parsed, &why)) {
        why = "payload is not JSON";
      } else if (!parsed.isObject() || !parsed["SupportUPC"].isBool() || !parsed["SupportUPC"].asBool()) {
        // Reached when the member is absent, is no boolean or is false; the string "true" does not
        // count.
        why = "no \"SupportUPC\":true";
      } else if (parsed.size() != (parsed.isMember("UserData") ? 2u : 1u) ||
                 (parsed.isMember("UserData") && !parsed["UserData"].isString())) {
        // One member is expected, or two when UserData is among them. Two members without
        // UserData, or three with it, are therefore refused.
        why = "members other than SupportUPC and a UserData string";
      } else if (unifiedprotocol::writeCompactJson(parsed) != payload) {
        // Parsing alone would accept a space after the colon, another member order or an absent
        // line feed. Writing the value again and comparing the bytes finds all of these.
        why = "not the compact form with one line feed";
      } else {
        why.clear();
      }
      if (!why.empty()) {
        Json::Value refused = Event("connect-refused");
        refused["client"] = id;
        refused["reason"] = why;
        peers::report(refused);
        plat::closeSocket(s);
        return;
      }
    }
    // The carrier is on only when the sender said so in its payload.
    raw->SetUserData(sentReply ? payload : std::string("{}"));
    Json::Value e = Event("connect");
    e["client"] = id;
    e["payloadLength"] = n;
    // The payload's shape, never the user data itself.
    e["payloadHex"] = payload.size() <= 64 ? Hex(reinterpret_cast<const unsigned char*>(payload.data()), payload.size()) : std::string();
    e["supportUPC"] = payload.find("\"SupportUPC\":true") != std::string::npos;
    e["userData"] = payload.find("\"UserData\"") != std::string::npos;
    // From here on the socket is the Sender's and is no longer closed in this function. The user
    // data is set before it, so the sender's settings are complete when messages begin to arrive.
    raw->InitSocket(s, false);
    // Set after the socket is in place, so a command from standard input does not reach a sender
    // that has no connection yet.
    g_newest = raw;
    // Reported last: a test that waits for "connect" can write a command at once and it goes to
    // this sender.
    peers::report(e);
    return;
  }
  const bool video = word == "lmc2vido";
  if (!video && word != "lmc2audo") {
    plat::closeSocket(s);
    return;
  }
  // The client id from the command connection, then the stream id, four bytes each, most
  // significant byte first.
  std::string ids;
  if (!ReadExact(s, ids, 8, 5000)) {
    plat::closeSocket(s);
    return;
  }
  const std::uint32_t client = FromBe32(ids, 0);
  const int stream = static_cast<int>(FromBe32(ids, 4));
  // Used after the lock is released, which works because main() joins the workers before it
  // destroys any sender.
  Sender* sender = nullptr;
  {
    std::lock_guard<std::mutex> guard(g_sendersLock);
    auto it = g_senders.find(client);
    if (it != g_senders.end()) sender = it->second;
  }
  Json::Value e = Event("stream-channel");
  e["kind"] = video ? "video" : "audio";
  e["client"] = client;
  e["stream"] = stream;
  // The event comes before the decision, so a connection with an unknown client id is reported too
  // and then closed without an answer.
  e["known"] = sender != nullptr;
  peers::report(e);
  if (!sender) {
    plat::closeSocket(s);
    return;
  }
  PeerStream* peer = sender->StreamFor(stream);
  // Attached before the answer: the announcement that follows it finds the
  // channel connected.
  if (video) peer->VideoChannel().InitSocket(s, true);
  else peer->AudioChannel().InitSocket(s, true);
  WriteAll(s, "lmc2live");
}

}  // namespace

// Reads the command line into g; false, with the reason on standard error,
// when it is not understood.
bool Parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      // Ends the process here, before a socket or a thread exists.
      std::exit(0);
    }
    // Takes the following argument and moves i past it, so the loop does not read the value as an
    // option. The message has to begin with "missing", as main() recognises it by that word.
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::invalid_argument("missing value for " + a);
      return argv[++i];
    };
    if (a == "--port") g.port = std::stoi(next());
    else if (a == "--bind") g.bind = next();
    else if (a == "--stream-key") g.streamKey = FromHex(next());
    else if (a == "--user") g.user = next();
    else if (a == "--password") g.password = next();
    else if (a == "--moderation-password") g.moderationPassword = next();
    else if (a == "--moderation-refusal") g.moderationRefusal = std::stoi(next());
    else if (a == "--ciphers") g.ciphers = static_cast<std::uint32_t>(std::stoul(next()));
    else if (a == "--endpoint") g.endpoint = std::stoi(next());
    else if (a == "--login-error") g.loginError = std::stoi(next());
    else if (a == "--no-reply-length") g.replyLength = false;
    else if (a == "--reply-length") g.fakeReplyLength = std::stol(next());
    else if (a == "--echo") g.echo = next() + "        ";
    else if (a == "--dump") g.dump = next();
    else if (a == "--hold") g.hold = std::stoi(next());
    else if (a == "--stop-stream-error") g.stopStreamError = std::stoi(next());
    else if (a == "--peer-timeout") g.peerTimeout = std::stoi(next());
    else if (a == "--login-code-alphabet") g.loginCodeAlphabet = next();
    else if (a == "--proto-ver") {
      std::string v = next();
      std::replace(v.begin(), v.end(), '.', ' ');
      std::istringstream in(v);
      for (auto& part : g.protoVer) in >> part;
    } else {
      std::fprintf(stderr, "lmc2_test_receiver: unknown option %s\n", a.c_str());
      return false;
    }
  }
  return true;
}

// Returns 2 for a command line that is not understood, 1 when it cannot listen, and 0 after a
// normal end.
int main(int argc, char** argv) {
  bool parsed = false;
  try {
    parsed = Parse(argc, argv);
  } catch (const std::invalid_argument& e) {
    // A failed number conversion throws the same type with the library's own text, so only the
    // message from next() is shown as it is.
    std::fprintf(stderr, "lmc2_test_receiver: %s\n",
                 std::string(e.what()).rfind("missing", 0) == 0 ? e.what() : "a number is not a number");
  } catch (const std::out_of_range&) {
    std::fprintf(stderr, "lmc2_test_receiver: a number is out of range\n");
  }
  if (!parsed) {
    std::fprintf(stderr, "lmc2_test_receiver --help lists the options\n");
    return 2;
  }
  // Receives the port actually in use, which with --port 0 is known only after listening has
  // begun. The first output line carries it to the test.
  std::uint16_t port = 0;
  const int listener = plat::listenTcp(g.bind.c_str(), static_cast<std::uint16_t>(g.port), 64, &port);
  if (listener < 0) {
    std::fprintf(stderr, "lmc2_test_receiver: cannot listen on %s port %d\n", g.bind.c_str(), g.port);
    return 1;
  }
  Json::Value ready = Event("listening");
  ready["port"] = port;
  peers::report(ready);
  std::atomic<bool> quit{false};
  // Reads standard input apart from the accept loop, so a command that waits for an answer does
  // not hold up new connections.
  std::thread commands([&] {
    std::string line;
    while (std::getline(std::cin, line)) {
      if (line == "quit") break;
      // A line that comes before the first sender has connected is dropped without a report.
      if (Sender* s = g_newest.load()) s->Command(line);
    }
    // Reached by "quit" and by the end of the input alike.
    quit = true;
  });
  std::vector<std::thread> workers;
  while (!quit) {
    // The limit of 100 lets the loop see quit even when no one connects.
    const int s = plat::acceptSocket(listener, 100);
    if (s >= 0) workers.emplace_back(Serve, s);
  }
  // Workers may still add senders and the command thread may still use one, so both are joined
  // before any sender is destroyed. A worker in the middle of a handshake ends through its own
  // read deadlines, so this can take some seconds.
  for (auto& w : workers) w.join();
  commands.join();
  plat::closeSocket(listener);
  {
    std::lock_guard<std::mutex> guard(g_sendersLock);
    // The lookup pointers go before the objects they point to.
    g_senders.clear();
  }
  g_newest = nullptr;
  // Destroying the senders stops their carrier threads and joins the stream readers, so "exit" is
  // reported after the last of their events.
  g_ownedSenders.clear();
  peers::report(Event("exit"));
  return 0;
}
