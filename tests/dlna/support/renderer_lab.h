#pragma once
// A UPnP media renderer in a receiver network namespace of its own, joined
// over veth to a client namespace that the constructing thread enters for the
// lab's life. Threads that thread starts afterwards (the controller's chain,
// watchers and file server) stay in the client namespace with it. Needs root.
// The renderer is a real one (gmediarender, sinks set to fakesink playing in
// real time), or one whose answers the test scripts (scripted_renderer.py)
// where a real renderer cannot show a behaviour: no volume or mute, answers
// late or never, positions of the test's choosing.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/netns_lab.h"
#include "support/peer_process.h"

namespace dlnatest {

struct ScriptedRenderer {
  bool volume = true;
  bool mute = true;
};

class RendererLab {
 public:
  RendererLab();
  explicit RendererLab(const ScriptedRenderer& scripted);
  ~RendererLab();
  RendererLab(const RendererLab&) = delete;
  RendererLab& operator=(const RendererLab&) = delete;

  // Why the lab could not be made (not root, renderer missing); empty when it runs.
  const std::string& skipReason() const { return skipReason_; }
  // The receiver's address (where the renderer's location points) and the
  // PC's address as the renderer sees it.
  static std::string rendererAddress();
  static std::string clientAddress();
  const std::string& scratch() const { return lab_.dir(); }

  // One SOAP action posted by curl from the client namespace, independent of
  // the code under test; the reply body, empty on failure.
  std::string soap(const std::string& service, const std::string& action, const std::string& arguments = "") const;
  // The text of the first <tag> element of xml ("" when there is none).
  static std::string value(const std::string& xml, const std::string& tag);
  // GetTransportInfo's state, GetPositionInfo's RelTime in seconds (-1 when unknown).
  std::string transportState() const;
  long long relativeSeconds() const;
  // Polls the renderer's transport state until it reads state.
  bool waitForState(const std::string& state, std::chrono::milliseconds limit) const;

  // Ends the renderer: SIGKILL (a crash, nothing said) or SIGTERM (says goodbye).
  void killRenderer(int signal);
  // The renderer's own log.
  std::string rendererLog() const;

  // Scripted renderer: replaces its script (JSON, see scripted_renderer.py),
  // and the actions it received so far ("<Service> <Action>").
  void script(const std::string& json);
  std::vector<std::string> actions() const;
  int actionCount(const std::string& action) const;

 private:
  void WaitForRenderer();

  std::string controlUrl(const std::string& service) const;

  std::string skipReason_;
  testsupport::NetnsLab lab_{1};
  std::unique_ptr<testsupport::NetnsEntry> entry_;
  testsupport::PeerProcess* renderer_ = nullptr;
  std::string description_;
  bool scripted_ = false;
};

// The SOAP body of SetAVTransportURI for uri, for a control point other than ours.
std::string SetUriArguments(const std::string& uri);
// The envelope of an action of service (AVTransport, RenderingControl, ...)
// on instance 0 with arguments (XML elements).
std::string SoapEnvelope(const std::string& service, const std::string& action, const std::string& arguments);
// "urn:schemas-upnp-org:service:<service>:1"
std::string ServiceType(const std::string& service);

}  // namespace dlnatest
