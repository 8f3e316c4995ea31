/*
 * Brings up a UPnP renderer in its own network namespace and questions it with curl from the
 * client's. Either constructor stops at the first setup step that fails and leaves the reason in
 * skipReason_; otherwise it ends in WaitForRenderer, which moves the thread into the client
 * namespace and stores the device description. Each SOAP request finds its control URL in that
 * stored text, and the state and position helpers read their values out of the reply. A scripted
 * renderer also shares two files with the test: script.json for its answers and actions.log for
 * what it received.
 */
#include "dlna/support/renderer_lab.h"

#include <signal.h>
#include <cstdio>
#include <unistd.h>

#include "support/files.h"
#include "support/readiness.h"

namespace dlnatest {

namespace {

// Both renderers are started on this port, and the port wait and each curl URL use it too.
constexpr std::uint16_t kRendererPort = 49494;

// Looks at each input character once, so an ampersand it adds is not escaped again: a&b<c becomes
// a&amp;b&lt;c.
std::string XmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

RendererLab::RendererLab() {
  if (!lab_.skipReason().empty()) {
    skipReason_ = lab_.skipReason();
    return;
  }
  for (const char* tool : {"gmediarender", "curl"})
    if (!testsupport::toolAvailable(tool)) {
      skipReason_ = std::string(tool) + " is not installed";
      return;
    }
  lab_.ip(lab_.client(), {"route", "add", "224.0.0.0/4", "dev", testsupport::NetnsLab::clientInterface(1)});
  // fakesink with sync=true plays in real time; the default plays as fast
  // as it decodes.
  renderer_ = &lab_.spawn(lab_.receiver(1),
                          {"gmediarender", "-I", testsupport::NetnsLab::receiverInterface(1), "-f", "Lab Renderer",
                           "-u", "4c756d61-6361-7374-0000-000000000001", "-p", std::to_string(kRendererPort),
                           "--gstout-audiopipe=fakesink sync=true", "--gstout-videopipe=fakesink sync=true",
                           "--logfile=" + lab_.dir() + "/renderer.log"},
                          "renderer.out");
  if (!renderer_->started()) {
    skipReason_ = "gmediarender did not start: " + renderer_->error();
    return;
  }
  WaitForRenderer();
}

RendererLab::RendererLab(const ScriptedRenderer& scripted) : scripted_(true) {
  if (!lab_.skipReason().empty()) {
    skipReason_ = lab_.skipReason();
    return;
  }
  for (const char* tool : {"/usr/bin/python3", "curl"})
    if (!testsupport::toolAvailable(tool)) {
      skipReason_ = std::string(tool) + " is not installed";
      return;
    }
  lab_.ip(lab_.client(), {"route", "add", "224.0.0.0/4", "dev", testsupport::NetnsLab::clientInterface(1)});
  lab_.ip(lab_.receiver(1), {"route", "add", "224.0.0.0/4", "dev", testsupport::NetnsLab::receiverInterface(1)});
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(LUMACAST_SOURCE_DIR) +
                                                           "/tests/dlna/support/scripted_renderer.py",
                                   "--address", rendererAddress(), "--port", std::to_string(kRendererPort), "--uuid",
                                   "4c756d61-6361-7374-0000-000000000002", "--name", "Scripted Renderer", "--script",
                                   lab_.dir() + "/script.json", "--log", lab_.dir() + "/actions.log"};
  // A flag is passed only for what is to be missing, so a default ScriptedRenderer adds neither.
  if (!scripted.volume) argv.push_back("--no-volume");
  if (!scripted.mute) argv.push_back("--no-mute");
  // rendererLog() reads renderer.log, so this name has to match; gmediarender writes that file
  // itself through --logfile.
  renderer_ = &lab_.spawn(lab_.receiver(1), argv, "renderer.log");
  if (!renderer_->started()) {
    skipReason_ = "the scripted renderer did not start: " + renderer_->error();
    return;
  }
  WaitForRenderer();
}

void RendererLab::WaitForRenderer() {
  // Must come before the port wait, which connects from this thread and so has to be in the client
  // namespace already.
  entry_ = std::make_unique<testsupport::NetnsEntry>(lab_.client());
  if (!entry_->entered()) {
    skipReason_ = "could not enter the client namespace";
    return;
  }
  // Slowest right after the veth came up (its link-local address is still
  // tentative): wait for the port rather than a fixed time.
  if (!testsupport::waitForTcpPort(kRendererPort, std::chrono::seconds(20), renderer_, rendererAddress())) {
    skipReason_ = "the renderer never listened: " + rendererLog();
    return;
  }
  // The port can listen while the renderer is still retrying its UPnP
  // start (it binds again when the interface's address was not ready): ask
  // until a description with control addresses comes back.
  testsupport::waitUntil(
      [&] {
        std::string out;
        testsupport::runCommand({"ip", "netns", "exec", lab_.client(), "curl", "-s", "--max-time", "5",
                                 "http://" + rendererAddress() + ":" + std::to_string(kRendererPort) +
                                     "/description.xml"},
                                &out);
        // An early or partial answer is dropped and asked for again, so description_ is either
        // empty or holds at least one control URL.
        if (out.find("<controlURL>") == std::string::npos) return false;
        description_ = out;
        return true;
      },
      std::chrono::seconds(20));
}

// Members go in reverse order of declaration, so entry_ is released before lab_, whose client
// namespace it was made for.
RendererLab::~RendererLab() = default;

std::string RendererLab::rendererAddress() { return testsupport::NetnsLab::receiverAddress(1); }
std::string RendererLab::clientAddress() { return testsupport::NetnsLab::clientAddress(1); }

std::string RendererLab::controlUrl(const std::string& service) const {
  const std::size_t at = description_.find("<serviceType>" + ServiceType(service) + "</serviceType>");
  if (at == std::string::npos) return std::string();
  // Takes the first control URL after the service's type, which relies on the type standing before
  // the URL within a service.
  const std::size_t open = description_.find("<controlURL>", at);
  const std::size_t close = description_.find("</controlURL>", open);
  if (open == std::string::npos || close == std::string::npos) return std::string();
  // 12 is the length of the opening tag: with open at 100 and close at 130, the URL is the 18
  // characters from 112.
  return description_.substr(open + 12, close - open - 12);
}

std::string RendererLab::soap(const std::string& service, const std::string& action,
                              const std::string& arguments) const {
  const std::string url = controlUrl(service);
  if (url.empty()) return std::string();
  const std::string type = ServiceType(service);
  const std::string body = SoapEnvelope(service, action, arguments);
  // The URL is joined straight onto the port, so it has to be a path with a leading slash. curl
  // gives up after 5 s, and the outer 10 s also bounds the namespace command around it.
  const testsupport::RunResult result = testsupport::runTool(
      {"ip", "netns", "exec", lab_.client(), "curl", "-s", "--max-time", "5", "-H",
       "Content-Type: text/xml; charset=\"utf-8\"", "-H", "SOAPACTION: \"" + type + "#" + action + "\"",
       "--data-binary", body, "http://" + rendererAddress() + ":" + std::to_string(kRendererPort) + url},
      std::chrono::seconds(10));
  // Without --fail curl exits 0 on an HTTP error as well, so a SOAP fault comes back as its body,
  // not as an empty string.
  return result.exitCode == 0 ? result.out : std::string();
}

// Matches the bare tag only: an element with a prefix or attributes is not found, and entities in
// the text stay encoded.
std::string RendererLab::value(const std::string& xml, const std::string& tag) {
  const std::size_t open = xml.find("<" + tag + ">");
  if (open == std::string::npos) return std::string();
  const std::size_t start = open + tag.size() + 2;
  const std::size_t close = xml.find("</" + tag + ">", start);
  return close == std::string::npos ? std::string() : xml.substr(start, close - start);
}

std::string RendererLab::transportState() const {
  return value(soap("AVTransport", "GetTransportInfo"), "CurrentTransportState");
}

long long RendererLab::relativeSeconds() const {
  const std::string text = value(soap("AVTransport", "GetPositionInfo"), "RelTime");
  unsigned h = 0, m = 0, s = 0;
  // All three numbers are needed: 1:02:03 gives 3600 + 120 + 3 = 3723, while an empty reply or a
  // word such as NOT_IMPLEMENTED gives -1.
  if (std::sscanf(text.c_str(), "%u:%u:%u", &h, &m, &s) != 3) return -1;
  return h * 3600LL + m * 60LL + s;
}

bool RendererLab::waitForState(const std::string& state, std::chrono::milliseconds limit) const {
  // A failed request reads as an empty state, so it counts as not there yet and polling goes on
  // until the limit.
  return testsupport::waitUntil([&] { return transportState() == state; }, limit);
}

void RendererLab::killRenderer(int signal) {
  if (!renderer_ || !renderer_->running()) return;
  renderer_->sendSignal(signal);
  renderer_->wait(std::chrono::seconds(5));
}

std::string RendererLab::rendererLog() const { return testsupport::readFile(lab_.dir() + "/renderer.log"); }

void RendererLab::script(const std::string& json) {
  // Replaced whole: the renderer reads it at every request.
  const std::string path = lab_.dir() + "/script.json";
  testsupport::writeFile(path + ".new", json);
  // A rename within one directory swaps the file in one step, so a reader opens the old script or
  // the new one, never half of one.
  std::rename((path + ".new").c_str(), path.c_str());
}

std::vector<std::string> RendererLab::actions() const {
  return testsupport::readLines(lab_.dir() + "/actions.log");
}

// Compares whole lines, so the service belongs in the argument: "AVTransport Play" can match where
// "Play" alone counts 0.
int RendererLab::actionCount(const std::string& action) const {
  int count = 0;
  for (const std::string& line : actions()) count += line == action ? 1 : 0;
  return count;
}

std::string ServiceType(const std::string& service) { return "urn:schemas-upnp-org:service:" + service + ":1"; }

// The arguments go in as they are, so a caller must escape the values inside them first, as
// SetUriArguments does.
std::string SoapEnvelope(const std::string& service, const std::string& action, const std::string& arguments) {
  return "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
         "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
         action + " xmlns:u=\"" + ServiceType(service) + "\"><InstanceID>0</InstanceID>" + arguments + "</u:" +
         action + "></s:Body></s:Envelope>";
}

std::string SetUriArguments(const std::string& uri) {
  return "<CurrentURI>" + XmlEscape(uri) + "</CurrentURI><CurrentURIMetaData></CurrentURIMetaData>";
}

}  // namespace dlnatest
