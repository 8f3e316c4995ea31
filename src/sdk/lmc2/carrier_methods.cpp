// The stream control of the second-generation client as carried methods:
// the outgoing requests and notifications, and the handlers of what a peer
// sends.
#include <ctime>

#include "sdk/lmc2/base64.h"
#include "sdk/lmc2/client_base_upc.h"
#include "sdk/lmc2/sdk_json.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"

using unifiedprotocol::JsonRpcMessage;

namespace Lumacast2 {

namespace {

constexpr int kInitFailed = -6527004;
constexpr int kBusy = -6527007;

// Looks a key up without adding it, so the object stays as received. An absent key and a null
// object both give a shared null value, which asInt, asBool and asString turn into 0, false and an
// empty text; that is how optional members get their defaults. The reference points into the
// object and must not outlive it.
const Json::Value& Member(const Json::Value& object, const char* key) {
  static const Json::Value kNull;
  if (object.isNull()) return kNull;
  if (!object.isObject()) return object[key];  // raises the JSON library's type error
  const Json::Value* found = object.find(key, key + std::char_traits<char>::length(key));
  return found ? *found : kNull;
}

// The record a handler reads a "ScreenParam" over.
ScreenParamType HandlerScreenDefaults() { return DefaultScreenParam(); }

std::string NonceText(const VideoParamType& video) {
  return Base64Encode(video.nonce.data(), static_cast<unsigned>(video.nonce.size()));
}

// The nonce member, when present, must decode to exactly 8 bytes.
bool ReadNonce(const Json::Value& object, VideoParamType& video) {
  // The caller must have set bSecure before this runs: a missing nonce is accepted only for a
  // stream that is not secure. A text that decodes to another length fails and leaves the old
  // nonce whole.
  const Json::Value& member = Member(object, "nonce");
  if (member.isNull()) return !video.bSecure;
  const std::string bytes = Base64Decode(member.asString());
  if (bytes.size() != video.nonce.size()) return false;
  std::copy(bytes.begin(), bytes.end(), video.nonce.begin());
  return true;
}

// The handlers further down read the same key to pick the stream, so both directions depend on
// this one spelling.
Json::Value StreamParams(std::int32_t id) {
  Json::Value params(Json::objectValue);
  params["nStreamID"] = id;
  return params;
}

}  // namespace

// ---- outgoing ----

std::int32_t ClientBaseUPC::ShowMessage(const char* message, std::int32_t level,
                                        const char* title) {
  Json::Value params(Json::objectValue);
  // A null text goes out as an empty string, because a JSON value cannot be built from a null char
  // pointer.
  params["MessageBody"] = message ? message : "";
  params["MessageLevel"] = level;
  params["MessageTitle"] = title ? title : "";
  return RequestMethod("ShowMessage", params, kDefaultTimeoutMs);
}

std::int32_t ClientBaseUPC::SetRetransmit(std::int32_t id, bool on) {
  Json::Value params = StreamParams(id);
  params["bRetransmit"] = on;
  // Sent without waiting for the answer; a request that could not even be
  // sent is reported.
  return RequestMethod("SetRetransmit", params, 0);
}

// param goes both ways: its values are the proposal, and after a good answer it holds what the
// peer sent back as "ScreenParam". An answer without that member leaves param as it was, and a
// failed request returns before param is touched.
std::int32_t ClientBaseUPC::StartSend(std::int32_t id, ScreenParamType* param, std::int32_t layout) {
  if (!param) return SetError(kInitFailed, std::string("ScreenParam"));
  Json::Value params = StreamParams(id);
  params["nLayoutAction"] = layout;
  params["bSecure"] = param->VideoParam.bSecure != 0;
  params["nonce"] = NonceText(param->VideoParam);
  Json::Value screen(Json::objectValue);
  ScreenParamToJson(*param, screen);
  params["ScreenParam"] = screen;
  JsonRpcMessage answer;
  if (const int r = RequestMethod("StartSend", params, answer, kDefaultTimeoutMs)) return r;
  // A member of the wrong JSON type throws while the answer is read; it becomes an error code
  // here, so the caller deals with return values only.
  try {
    const Json::Value& back = Member(answer.result(), "ScreenParam");
    if (!back.isNull()) ScreenParamFromJson(back, *param);
  } catch (const std::exception&) {
    return SetError(kInitFailed, std::string("ScreenParam"));
  }
  return 0;
}

std::int32_t ClientBaseUPC::StopSend(std::int32_t id, std::int32_t timeout) {
  return RequestMethod("StopSend", StreamParams(id), timeout);
}

std::int32_t ClientBaseUPC::PauseSend(std::int32_t id) {
  return RequestMethod("PauseSend", StreamParams(id), kDefaultTimeoutMs);
}

std::int32_t ClientBaseUPC::ResumeSend(std::int32_t id) {
  return RequestMethod("ResumeSend", StreamParams(id), kDefaultTimeoutMs);
}

std::int32_t ClientBaseUPC::StartRecv(std::int32_t id, ScreenParamType* param) {
  if (!param) return SetError(kInitFailed, std::string("ScreenParam"));
  Json::Value params = StreamParams(id);
  params["bSecure"] = param->VideoParam.bSecure != 0;
  params["nonce"] = NonceText(param->VideoParam);
  Json::Value screen(Json::objectValue);
  ScreenParamToJson(*param, screen);
  params["ScreenParam"] = screen;
  JsonRpcMessage answer;
  if (const int r = RequestMethod("StartRecv", params, answer, kDefaultTimeoutMs)) return r;
  try {
    const Json::Value& result = answer.result();
    const Json::Value& back = Member(result, "ScreenParam");
    if (!back.isNull()) ScreenParamFromJson(back, *param);
    // The peer's word on security replaces the local one, an absent member meaning not secure.
    // This has to come before ReadNonce, which judges a missing nonce by bSecure. By now param
    // already holds the peer's screen values, even when the nonce is then refused.
    param->VideoParam.bSecure = Member(result, "bSecure").asBool() ? 1 : 0;
    if (!ReadNonce(result, param->VideoParam)) return SetError(kInitFailed, std::string("nonce"));
  } catch (const std::exception&) {
    return SetError(kInitFailed, std::string("ScreenParam"));
  }
  return 0;
}

std::int32_t ClientBaseUPC::StopRecv(std::int32_t id, std::int32_t timeout) {
  return RequestMethod("StopRecv", StreamParams(id), timeout);
}

std::int32_t ClientBaseUPC::PauseRecv(std::int32_t id) {
  return RequestMethod("PauseRecv", StreamParams(id), kDefaultTimeoutMs);
}

std::int32_t ClientBaseUPC::ResumeRecv(std::int32_t id) {
  return RequestMethod("ResumeRecv", StreamParams(id), kDefaultTimeoutMs);
}

std::int32_t ClientBaseUPC::ChangeLayout(std::int32_t id, std::int32_t action) {
  Json::Value params = StreamParams(id);
  params["nLayoutAction"] = action;
  return RequestMethod("ChangeLayout", params, kDefaultTimeoutMs);
}

std::int32_t ClientBaseUPC::ScreenChanged(std::int32_t id, ScreenParamType param) {
  Json::Value params = StreamParams(id);
  Json::Value screen(Json::objectValue);
  ScreenParamToJson(param, screen);
  params["ScreenParam"] = screen;
  // A notification gets no answer. Results of zero or more are folded to 0, so the caller sees
  // either 0 or a negative code.
  const int r = SendNotification("ScreenChanged", params);
  return r < 0 ? r : 0;
}

std::int32_t ClientBaseUPC::ChangeScreen(std::int32_t id, ScreenParamType param) {
  Json::Value params = StreamParams(id);
  Json::Value screen(Json::objectValue);
  ScreenParamToJson(param, screen);
  params["ScreenParam"] = screen;
  const int r = SendNotification("ChangeScreen", params);
  return r < 0 ? r : 0;
}

std::int32_t ClientBaseUPC::RequestMute(std::int32_t id, bool mute) {
  Json::Value params = StreamParams(id);
  params["bMute"] = mute;
  const int r = SendNotification("RequestMute", params);
  return r < 0 ? r : 0;
}

std::int32_t ClientBaseUPC::VolumeNotification(std::int32_t id, std::int32_t volume) {
  Json::Value params = StreamParams(id);
  // The value is cut to 16 unsigned bits first and then capped, so what goes out lies between 0
  // and 100: 150 is sent as 100, and -1 becomes 65535 and is sent as 100 too.
  const std::uint16_t v16 = static_cast<std::uint16_t>(volume);
  params["nVolume"] = static_cast<int>(v16 > 100 ? 100 : v16);
  return SendNotification("VolumeNotification", params);
}

std::int32_t ClientBaseUPC::RequestFullFrame(std::int32_t id, std::int32_t timeout) {
  return RequestMethod("RequestFullFrame", StreamParams(id), timeout);
}

std::int32_t ClientBaseUPC::RequestThumbnail(std::int32_t id, VideoParamType param) {
  Json::Value params = StreamParams(id);
  Json::Value video(Json::objectValue);
  VideoParamToJson(param, video);
  params["VideoParam"] = video;
  const int r = RequestMethod("RequestThumbnail", params, kDefaultTimeoutMs);
  return r < 0 ? r : 0;
}

void ClientBaseUPC::StopThumbnail(std::int32_t id) {
  // The result is not passed on, so a caller that has to know whether the request failed must look
  // at the client's error state.
  RequestMethod("StopThumbnail", StreamParams(id), kDefaultTimeoutMs);
}

std::int32_t ClientBaseUPC::SendPointerNotification(std::int32_t id, PointerParamType pointer) {
  Json::Value params = StreamParams(id);
  Json::Value p(Json::objectValue);
  PointerParamToJson(pointer, p);
  params["PointerParam"] = p;
  return SendNotification("SendPointerNotification", params);
}

// ---- incoming ----

void ClientBaseUPC::RegisterCarrierMethods() {
  using Params = const Json::Value&;
  using Bin = const unsigned char*;
  // The helpers are copied into the handlers by [=], since the handlers are called after this
  // method has returned. The handlers also keep this, so the client must outlive its
  // registrations.
  auto id = [](Params p) { return Member(p, "nStreamID").asInt(); };
  auto ok = [this](Json::Value&) {
    SetError(0);
    return 0;
  };

  RegisterRequestHandler("GetProperty", [this](Params, Bin, std::uint32_t, Json::Value& result) {
    Json::Value common(Json::objectValue);
    CommonPropertyToJson(own_, common);
    result["CommonProperty"] = common;
    SetError(0);
    return 0;
  });
  RegisterRequestHandler("GetStatus", [this](Params, Bin, std::uint32_t, Json::Value& result) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The fields go out as struct tm holds them: months count from 0 and years from 1900, so
    // December is sent as 11 and the year 2000 as 100. The reader has to add the offsets.
    result["LocaltimeSec"] = local.tm_sec;
    result["LocaltimeMin"] = local.tm_min;
    result["LocaltimeHour"] = local.tm_hour;
    result["LocaltimeMDay"] = local.tm_mday;
    result["LocaltimeMon"] = local.tm_mon;
    result["LocaltimeYear"] = local.tm_year;
    result["LocaltimeWDay"] = local.tm_wday;
    result["LocaltimeYDay"] = local.tm_yday;
    result["LocaltimeIsDST"] = local.tm_isdst;
    // localtime_r need not set the global timezone, so tzset fills it before it is read. The value
    // is in seconds west of UTC without daylight saving; one hour east of UTC gives -3600.
    tzset();
    result["TimeZone"] = static_cast<int>(timezone);
    SetError(0);
    return 0;
  });
  RegisterRequestHandler("ShowMessage", [this](Params p, Bin, std::uint32_t, Json::Value&) {
    const std::string body = Member(p, "MessageBody").asString();
    const std::string title = Member(p, "MessageTitle").asString();
    // The two text pointers belong to the local strings above and are valid only during this call;
    // a handler that wants to keep the texts has to copy them.
    const int r = OnShowMessage(body.c_str(), Member(p, "MessageLevel").asInt(), title.c_str());
    if (r < 0) return r;
    SetError(0);
    return 0;
  });

  // Shared by both start handlers. The order is fixed: defaults first, then the peer's values over
  // them, then bSecure from the outer object, and ReadNonce last because it depends on bSecure.
  // False means a nonce of the wrong length, or none for a secure stream.
  auto readStart = [](Params p, ScreenParamType& screen) {
    screen = HandlerScreenDefaults();
    ScreenParamFromJson(Member(p, "ScreenParam"), screen);
    screen.VideoParam.bSecure = Member(p, "bSecure").asBool() ? 1 : 0;
    return ReadNonce(p, screen.VideoParam);
  };
  RegisterRequestHandler("StartSend", [=](Params p, Bin, std::uint32_t, Json::Value& result) {
    ScreenParamType screen;
    // A refused nonce ends the request before a stream is looked up or started.
    if (!readStart(p, screen)) return SetError(unifiedprotocol::JSONRPC_INVALID_PARAMS, std::string("nonce"));
    // The stream gets screen by pointer and may change it; the answer is built afterwards, so the
    // peer receives the values as the stream left them and StartSend on its side copies them into
    // its own param.
    const int r = OnStartSend(id(p), &screen, Member(p, "nLayoutAction").asInt());
    if (r < 0) return r;
    Json::Value back(Json::objectValue);
    ScreenParamToJson(screen, back);
    result["ScreenParam"] = back;
    return 0;
  });
  RegisterRequestHandler("StartRecv", [=](Params p, Bin, std::uint32_t, Json::Value& result) {
    ScreenParamType screen;
    if (!readStart(p, screen)) return SetError(unifiedprotocol::JSONRPC_INVALID_PARAMS, std::string("nonce"));
    const int r = OnStartRecv(id(p), &screen);
    if (r < 0) return r;
    Json::Value back(Json::objectValue);
    ScreenParamToJson(screen, back);
    result["ScreenParam"] = back;
    // This answer also carries bSecure and the nonce, because StartRecv on the asking side takes
    // both from the result and fails if a secure stream comes back without a nonce.
    result["bSecure"] = screen.VideoParam.bSecure != 0;
    result["nonce"] = NonceText(screen.VideoParam);
    return 0;
  });
  // Answered "ok" whatever the stream did.
  const std::pair<const char*, std::function<void(std::int32_t)>> answeredOk[] = {
      {"StopSend", [this](std::int32_t s) { OnStopSend(s); }},
      {"StopRecv", [this](std::int32_t s) { OnStopRecv(s); }},
      {"PauseSend", [this](std::int32_t s) { OnPauseSend(s); }},
      {"ResumeSend", [this](std::int32_t s) { OnResumeSend(s); }},
      {"PauseRecv", [this](std::int32_t s) { OnPauseRecv(s); }},
      {"ResumeRecv", [this](std::int32_t s) { OnResumeRecv(s); }}};
  for (const auto& entry : answeredOk) {
    // Each handler gets its own copy of the function, as the table is gone once this method
    // returns.
    auto call = entry.second;
    RegisterRequestHandler(entry.first, [=](Params p, Bin, std::uint32_t, Json::Value& r) {
      call(id(p));
      // ok clears the error last, so a failed stream lookup inside the call leaves no trace in the
      // answer.
      return ok(r);
    });
  }
  RegisterRequestHandler("SetRetransmit", [=](Params p, Bin, std::uint32_t, Json::Value& r) {
    OnSetRetransmit(id(p), Member(p, "bRetransmit").asBool());
    return ok(r);
  });
  RegisterNotificationHandler("ScreenChanged", [=](Params p, Bin, std::uint32_t) {
    ScreenParamType screen = HandlerScreenDefaults();
    ScreenParamFromJson(Member(p, "ScreenParam"), screen);
    OnScreenChanged(id(p), screen);
  });
  RegisterNotificationHandler("ChangeScreen", [=](Params p, Bin, std::uint32_t) {
    ScreenParamType screen = HandlerScreenDefaults();
    ScreenParamFromJson(Member(p, "ScreenParam"), screen);
    OnChangeScreen(id(p), screen);
  });
  RegisterRequestHandler("RequestFullFrame", [=](Params p, Bin, std::uint32_t, Json::Value&) {
    return OnRequestFullFrame(id(p));
  });
  RegisterRequestHandler("CloseStream", [=](Params p, Bin, std::uint32_t, Json::Value&) {
    return OnCloseStream(id(p));
  });
  RegisterRequestHandler("ChangeLayout", [=](Params p, Bin, std::uint32_t, Json::Value&) {
    // Cleared first, so that an error code found after a failed call stems from this call and not
    // from an earlier one. If the stream refuses without giving a negative code, the peer is told
    // kBusy instead of a false success.
    SetError(0);
    if (OnChangeLayout(id(p), Member(p, "nLayoutAction").asInt())) return 0;
    return GetErrorCode() < 0 ? GetErrorCode() : SetError(kBusy);
  });
  RegisterNotificationHandler("RequestMute", [=](Params p, Bin, std::uint32_t) {
    OnRequestMute(id(p), Member(p, "bMute").asBool());
  });
  RegisterNotificationHandler("DisconnectNotification", [=](Params, Bin, std::uint32_t) {
    // Both hooks run for one notification, the general one first.
    OnDisconnectNotification();
    OnDisconnectNotificationUPC();
  });
  RegisterNotificationHandler("VolumeNotification", [=](Params p, Bin, std::uint32_t) {
    OnVolumeNotification(id(p), Member(p, "nVolume").asInt());
  });
  RegisterNotificationHandler("SendPointerNotification", [=](Params p, Bin, std::uint32_t) {
    PointerParamType pointer;
    PointerParamFromJson(Member(p, "PointerParam"), pointer);
    OnPointerNotification(id(p), pointer);
  });
  RegisterNotificationHandler("TouchNotification", [=](Params p, Bin, std::uint32_t) {
    // The touch point has its own "id", apart from the stream's "nStreamID"; the state is passed
    // last here and reordered by OnTouchNotification.
    OnTouchNotification(id(p), Member(p, "id").asInt(), Member(p, "x").asInt(),
                        Member(p, "y").asInt(), Member(p, "TouchState").asInt());
  });
  RegisterNotificationHandler("MouseNotification", [=](Params p, Bin, std::uint32_t) {
    const int x = Member(p, "x").asInt(), y = Member(p, "y").asInt();
    // Absolute positions take a separate path that carries the coordinates only: buttons and wheel
    // in the same message are not read.
    if (Member(p, "bABScoordinate").asBool()) {
      OnABSMouseNotification(id(p), x, y);
      return;
    }
    OnMouseNotification(id(p), x, y, Member(p, "bMouseButtonDown1").asBool(),
                        Member(p, "bMouseButtonDown2").asBool(),
                        Member(p, "bMouseButtonDown3").asBool(), Member(p, "MouseWheel").asInt());
  });
  RegisterNotificationHandler("KeyboardLEDNotification", [=](Params p, Bin, std::uint32_t) {
    OnKeyboardLEDNotification(id(p), Member(p, "bNumLock").asBool(),
                              Member(p, "bCapsLock").asBool(), Member(p, "bScrollLock").asBool());
  });
  // The spelling is part of the method name on the wire; a corrected one would no longer match
  // what a peer sends.
  RegisterNotificationHandler("KeybordNotification", [=](Params p, Bin, std::uint32_t) {
    // One method carries two kinds of input. With bStringCode set, the whole text is delivered and
    // the scan code and modifier keys are ignored.
    if (Member(p, "bStringCode").asBool()) {
      OnKeyboardStringNotification(id(p), Member(p, "StringCode").asString());
      return;
    }
    // The scan code is narrowed to its low 16 bits, so 0x1001E arrives as 0x001E. A negative or
    // non-numeric value makes asUInt throw before the stream is called.
    OnKeybordNotification(id(p), static_cast<std::uint16_t>(Member(p, "ScanCode").asUInt()),
                          Member(p, "KeybordState").asInt(), Member(p, "bShiftKeyDown").asBool(),
                          Member(p, "bCtlKeyDown").asBool(), Member(p, "bAltKeyDown").asBool());
  });
  RegisterRequestHandler("RequestThumbnail", [=](Params p, Bin, std::uint32_t, Json::Value&) {
    VideoParamType video = DefaultVideoParam();
    VideoParamFromJson(Member(p, "VideoParam"), video);
    const int r = OnRequestThumbnail(id(p), video);
    // Positive results are folded to 0, so the request ends in either success or a negative error.
    return r < 0 ? r : 0;
  });
  RegisterRequestHandler("StopThumbnail", [=](Params p, Bin, std::uint32_t, Json::Value& r) {
    OnStopThumbnail(id(p));
    return ok(r);
  });
}

}  // namespace Lumacast2
