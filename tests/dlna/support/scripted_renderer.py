#!/usr/bin/python3
"""A UPnP AV media renderer whose answers a test scripts.

It announces itself and answers searches over SSDP on one interface, serves
its description and service descriptions, and answers the SOAP actions of
AVTransport, RenderingControl (Volume and Mute only when asked for) and
ConnectionManager. Nothing is played: Play, Pause, Stop and
SetAVTransportURI only move its transport state.

The test steers it through a JSON file read again at every request:
  {"relTime": "0:00:05",           # GetPositionInfo's RelTime
   "transportState": "PLAYING",     # reported instead of the own state
   "silent": ["GetPositionInfo"],   # taken, never answered
   "delayMs": {"Play": 3000},       # answered that much later
   "fault": {"SetVolume": 501}}     # answered with that UPnP error
Every action is written to the action log as "<Service> <Action>", one a line,
when it arrives.
"""

import argparse
import email.utils
import http.server
import json
import os
import re
import signal
import socket
import struct
import sys
import threading
import time
import xml.sax.saxutils

SSDP_GROUP = "239.255.255.250"
SSDP_PORT = 1900
RENDERER_TYPE = "urn:schemas-upnp-org:device:MediaRenderer:1"
SERVICES = {
    "AVTransport": ("urn:schemas-upnp-org:service:AVTransport:1", "urn:upnp-org:serviceId:AVTransport"),
    "RenderingControl": ("urn:schemas-upnp-org:service:RenderingControl:1",
                         "urn:upnp-org:serviceId:RenderingControl"),
    "ConnectionManager": ("urn:schemas-upnp-org:service:ConnectionManager:1",
                          "urn:upnp-org:serviceId:ConnectionManager"),
}


def variable(name, kind, allowed=None, minimum=None, maximum=None, events="no"):
    text = '<stateVariable sendEvents="%s"><name>%s</name><dataType>%s</dataType>' % (events, name, kind)
    if allowed:
        text += "<allowedValueList>" + "".join("<allowedValue>%s</allowedValue>" % a for a in allowed)
        text += "</allowedValueList>"
    if minimum is not None:
        text += "<allowedValueRange><minimum>%d</minimum><maximum>%d</maximum><step>1</step></allowedValueRange>" % (
            minimum, maximum)
    return text + "</stateVariable>"


def action(name, inputs=(), outputs=()):
    text = "<action><name>%s</name><argumentList>" % name
    for arg, related in inputs:
        text += ("<argument><name>%s</name><direction>in</direction>"
                 "<relatedStateVariable>%s</relatedStateVariable></argument>") % (arg, related)
    for arg, related in outputs:
        text += ("<argument><name>%s</name><direction>out</direction>"
                 "<relatedStateVariable>%s</relatedStateVariable></argument>") % (arg, related)
    return text + "</argumentList></action>"


def scpd(actions, variables):
    return ('<?xml version="1.0"?><scpd xmlns="urn:schemas-upnp-org:service-1-0"><specVersion><major>1</major>'
            "<minor>0</minor></specVersion><actionList>" + "".join(actions) + "</actionList><serviceStateTable>" +
            "".join(variables) + "</serviceStateTable></scpd>")


INSTANCE = ("InstanceID", "A_ARG_TYPE_InstanceID")


def av_transport_scpd():
    actions = [
        action("SetAVTransportURI", [INSTANCE, ("CurrentURI", "AVTransportURI"),
                                     ("CurrentURIMetaData", "AVTransportURIMetaData")]),
        action("Play", [INSTANCE, ("Speed", "TransportPlaySpeed")]),
        action("Pause", [INSTANCE]),
        action("Stop", [INSTANCE]),
        action("Seek", [INSTANCE, ("Unit", "A_ARG_TYPE_SeekMode"), ("Target", "A_ARG_TYPE_SeekTarget")]),
        action("GetTransportInfo", [INSTANCE], [("CurrentTransportState", "TransportState"),
                                                ("CurrentTransportStatus", "TransportStatus"),
                                                ("CurrentSpeed", "TransportPlaySpeed")]),
        action("GetPositionInfo", [INSTANCE], [("Track", "CurrentTrack"), ("TrackDuration", "CurrentTrackDuration"),
                                               ("TrackMetaData", "CurrentTrackMetaData"),
                                               ("TrackURI", "CurrentTrackURI"), ("RelTime", "RelativeTimePosition"),
                                               ("AbsTime", "AbsoluteTimePosition"),
                                               ("RelCount", "RelativeCounterPosition"),
                                               ("AbsCount", "AbsoluteCounterPosition")]),
        action("GetMediaInfo", [INSTANCE], [("NrTracks", "NumberOfTracks"),
                                            ("MediaDuration", "CurrentMediaDuration"),
                                            ("CurrentURI", "AVTransportURI"),
                                            ("CurrentURIMetaData", "AVTransportURIMetaData")]),
    ]
    variables = [
        variable("TransportState", "string", ["STOPPED", "PLAYING", "PAUSED_PLAYBACK", "TRANSITIONING",
                                              "NO_MEDIA_PRESENT"]),
        variable("TransportStatus", "string", ["OK", "ERROR_OCCURRED"]),
        variable("TransportPlaySpeed", "string", ["1"]),
        variable("AVTransportURI", "string"), variable("AVTransportURIMetaData", "string"),
        variable("CurrentTrack", "ui4"), variable("CurrentTrackDuration", "string"),
        variable("CurrentTrackMetaData", "string"), variable("CurrentTrackURI", "string"),
        variable("CurrentMediaDuration", "string"), variable("NumberOfTracks", "ui4"),
        variable("RelativeTimePosition", "string"), variable("AbsoluteTimePosition", "string"),
        variable("RelativeCounterPosition", "i4"), variable("AbsoluteCounterPosition", "i4"),
        variable("A_ARG_TYPE_InstanceID", "ui4"),
        variable("A_ARG_TYPE_SeekMode", "string", ["REL_TIME"]),
        variable("A_ARG_TYPE_SeekTarget", "string"),
        variable("LastChange", "string", events="yes"),
    ]
    return scpd(actions, variables)


def rendering_control_scpd(volume, mute):
    channel = ("Channel", "A_ARG_TYPE_Channel")
    actions = [action("ListPresets", [INSTANCE], [("CurrentPresetNameList", "PresetNameList")])]
    variables = [variable("A_ARG_TYPE_InstanceID", "ui4"), variable("A_ARG_TYPE_Channel", "string", ["Master"]),
                 variable("PresetNameList", "string"), variable("LastChange", "string", events="yes")]
    if volume:
        actions += [action("GetVolume", [INSTANCE, channel], [("CurrentVolume", "Volume")]),
                    action("SetVolume", [INSTANCE, channel, ("DesiredVolume", "Volume")])]
        variables.append(variable("Volume", "ui2", minimum=0, maximum=100))
    if mute:
        actions += [action("GetMute", [INSTANCE, channel], [("CurrentMute", "Mute")]),
                    action("SetMute", [INSTANCE, channel, ("DesiredMute", "Mute")])]
        variables.append(variable("Mute", "boolean"))
    return scpd(actions, variables)


def connection_manager_scpd():
    actions = [
        action("GetProtocolInfo", [], [("Source", "SourceProtocolInfo"), ("Sink", "SinkProtocolInfo")]),
        action("GetCurrentConnectionIDs", [], [("ConnectionIDs", "CurrentConnectionIDs")]),
        action("GetCurrentConnectionInfo", [("ConnectionID", "A_ARG_TYPE_ConnectionID")],
               [("RcsID", "A_ARG_TYPE_RcsID"), ("AVTransportID", "A_ARG_TYPE_AVTransportID"),
                ("ProtocolInfo", "A_ARG_TYPE_ProtocolInfo"), ("PeerConnectionManager", "A_ARG_TYPE_ConnectionManager"),
                ("PeerConnectionID", "A_ARG_TYPE_ConnectionID"), ("Direction", "A_ARG_TYPE_Direction"),
                ("Status", "A_ARG_TYPE_ConnectionStatus")]),
    ]
    variables = [variable(n, "string") for n in ("SourceProtocolInfo", "SinkProtocolInfo", "CurrentConnectionIDs",
                                                 "A_ARG_TYPE_ProtocolInfo", "A_ARG_TYPE_ConnectionManager")]
    variables += [variable("A_ARG_TYPE_ConnectionStatus", "string", ["OK", "Unknown"]),
                  variable("A_ARG_TYPE_Direction", "string", ["Input", "Output"]),
                  variable("A_ARG_TYPE_ConnectionID", "i4"), variable("A_ARG_TYPE_AVTransportID", "i4"),
                  variable("A_ARG_TYPE_RcsID", "i4")]
    return scpd(actions, variables)


class Renderer:
    def __init__(self, options):
        self.options = options
        self.lock = threading.Lock()
        self.state = "NO_MEDIA_PRESENT"
        self.uri = ""
        self.metadata = ""
        self.volume = 50
        self.mute = 0
        self.script = {}
        self.location = "http://%s:%d/description.xml" % (options.address, options.port)

    def read_script(self):
        try:
            with open(self.options.script, encoding="utf-8") as f:
                self.script = json.load(f)
        except (OSError, ValueError):
            pass  # none yet, or being replaced: the last one holds
        return self.script

    def log(self, line):
        with self.lock:
            with open(self.options.log, "a", encoding="utf-8") as f:
                f.write(line + "\n")

    def description(self):
        services = ""
        for name, (kind, service_id) in SERVICES.items():
            path = name.lower()
            services += ("<service><serviceType>%s</serviceType><serviceId>%s</serviceId><SCPDURL>/%s.xml</SCPDURL>"
                         "<controlURL>/%s/control</controlURL><eventSubURL>/%s/event</eventSubURL></service>") % (
                             kind, service_id, path, path, path)
        return ('<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><specVersion><major>1</major>'
                "<minor>0</minor></specVersion><device><deviceType>%s</deviceType><friendlyName>%s</friendlyName>"
                "<manufacturer>Lab</manufacturer><modelName>Scripted renderer</modelName><UDN>uuid:%s</UDN>"
                "<serviceList>%s</serviceList></device></root>") % (
                    RENDERER_TYPE, xml.sax.saxutils.escape(self.options.name), self.options.uuid, services)

    def documents(self):
        return {
            "/description.xml": self.description(),
            "/avtransport.xml": av_transport_scpd(),
            "/renderingcontrol.xml": rendering_control_scpd(self.options.volume, self.options.mute),
            "/connectionmanager.xml": connection_manager_scpd(),
        }

    def act(self, service, name, args):
        """The output arguments of an action, or a UPnP error code."""
        script = self.script
        if service == "AVTransport":
            if name == "SetAVTransportURI":
                self.uri = args.get("CurrentURI", "")
                self.metadata = args.get("CurrentURIMetaData", "")
                self.state = "STOPPED"
                return []
            if name == "Play":
                self.state = "PLAYING"
                return []
            if name == "Pause":
                self.state = "PAUSED_PLAYBACK"
                return []
            if name == "Stop":
                self.state = "STOPPED"
                return []
            if name == "Seek":
                return []
            state = script.get("transportState", self.state)
            if name == "GetTransportInfo":
                return [("CurrentTransportState", state), ("CurrentTransportStatus", "OK"), ("CurrentSpeed", "1")]
            if name == "GetPositionInfo":
                return [("Track", "1"), ("TrackDuration", script.get("trackDuration", "0:01:00")),
                        ("TrackMetaData", ""), ("TrackURI", self.uri), ("RelTime", script.get("relTime", "0:00:00")),
                        ("AbsTime", "NOT_IMPLEMENTED"), ("RelCount", "2147483647"), ("AbsCount", "2147483647")]
            if name == "GetMediaInfo":
                return [("NrTracks", "1" if self.uri else "0"), ("MediaDuration", "0:01:00"), ("CurrentURI", self.uri),
                        ("CurrentURIMetaData", self.metadata)]
        elif service == "RenderingControl":
            if name == "ListPresets":
                return [("CurrentPresetNameList", "FactoryDefaults")]
            if name == "GetVolume" and self.options.volume:
                return [("CurrentVolume", str(self.volume))]
            if name == "SetVolume" and self.options.volume:
                self.volume = int(args.get("DesiredVolume", "0"))
                return []
            if name == "GetMute" and self.options.mute:
                return [("CurrentMute", str(self.mute))]
            if name == "SetMute" and self.options.mute:
                self.mute = 1 if args.get("DesiredMute", "0") in ("1", "true") else 0
                return []
        elif service == "ConnectionManager":
            if name == "GetProtocolInfo":
                return [("Source", ""), ("Sink", "http-get:*:*:*")]
            if name == "GetCurrentConnectionIDs":
                return [("ConnectionIDs", "0")]
            if name == "GetCurrentConnectionInfo":
                return [("RcsID", "0"), ("AVTransportID", "0"), ("ProtocolInfo", ""),
                        ("PeerConnectionManager", ""), ("PeerConnectionID", "-1"), ("Direction", "Input"),
                        ("Status", "OK")]
        return 401  # invalid action


def handler_for(renderer):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, status, body, content_type='text/xml; charset="utf-8"'):
            data = body.encode("utf-8")
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("EXT", "")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            document = renderer.documents().get(self.path)
            if document is None:
                self.reply(404, "")
            else:
                self.reply(200, document)

        def do_POST(self):
            length = min(int(self.headers.get("Content-Length", "0")), 1 << 20)
            body = self.rfile.read(length).decode("utf-8", "replace")
            match = re.search(r"service:([A-Za-z]+):\d#([A-Za-z]+)", self.headers.get("SOAPACTION", ""))
            if not match:
                self.reply(400, "")
                return
            service, name = match.group(1), match.group(2)
            renderer.log("%s %s" % (service, name))
            args = {}
            for arg, value in re.findall(r"<([A-Za-z]+)>([^<]*)</\1>", body):
                args[arg] = xml.sax.saxutils.unescape(value)
            with renderer.lock:
                script = renderer.read_script()
            if name in script.get("silent", []):
                time.sleep(60)
                self.close_connection = True
                return
            delay = script.get("delayMs", {}).get(name, 0)
            if delay:
                time.sleep(delay / 1000.0)
            fault = script.get("fault", {}).get(name)
            with renderer.lock:
                result = fault if fault else renderer.act(service, name, args)
            kind = SERVICES[service][0] if service in SERVICES else ""
            if isinstance(result, int):
                self.reply(500, '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
                                's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><s:Fault>'
                                "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                                '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
                                "<errorDescription>Action failed</errorDescription></UPnPError></detail></s:Fault>"
                                "</s:Body></s:Envelope>" % result)
                return
            out = "".join("<%s>%s</%s>" % (k, xml.sax.saxutils.escape(v), k) for k, v in result)
            self.reply(200, '<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
                            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
                            '<u:%sResponse xmlns:u="%s">%s</u:%sResponse></s:Body></s:Envelope>' % (
                                name, kind, out, name))

    return Handler


def ssdp_message(renderer, first_line, target, extra):
    usn = "uuid:" + renderer.options.uuid + ("" if target.startswith("uuid:") else "::" + target)
    return ("%s\r\nCACHE-CONTROL: max-age=1800\r\nDATE: %s\r\nLOCATION: %s\r\nSERVER: Linux/1.0 UPnP/1.0 Lab/1.0\r\n"
            "%sUSN: %s\r\n\r\n") % (first_line, email.utils.formatdate(usegmt=True), renderer.location, extra, usn)


def targets(renderer):
    return ["upnp:rootdevice", "uuid:" + renderer.options.uuid, RENDERER_TYPE] + [k for k, _ in SERVICES.values()]


def ssdp(renderer, stop):
    options = renderer.options
    listener = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("", SSDP_PORT))
    listener.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                        struct.pack("4s4s", socket.inet_aton(SSDP_GROUP), socket.inet_aton(options.address)))
    listener.settimeout(1.0)
    sender = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton(options.address))
    sender.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_TTL, 2)

    def announce(nts):
        for target in targets(renderer):
            sender.sendto(ssdp_message(renderer, "NOTIFY * HTTP/1.1", target,
                                       "HOST: %s:%d\r\nNT: %s\r\nNTS: %s\r\n" % (SSDP_GROUP, SSDP_PORT, target, nts)
                                       ).encode(), (SSDP_GROUP, SSDP_PORT))

    announce("ssdp:alive")
    last = time.monotonic()
    while not stop.is_set():
        if time.monotonic() - last > 5:
            announce("ssdp:alive")
            last = time.monotonic()
        try:
            data, peer = listener.recvfrom(4096)
        except socket.timeout:
            continue
        text = data.decode("utf-8", "replace")
        if not text.startswith("M-SEARCH"):
            continue
        match = re.search(r"^ST:\s*(\S+)", text, re.IGNORECASE | re.MULTILINE)
        if not match:
            continue
        wanted = match.group(1)
        for target in targets(renderer):
            if wanted in ("ssdp:all", target):
                sender.sendto(ssdp_message(renderer, "HTTP/1.1 200 OK", target, "EXT:\r\nST: %s\r\n" % target
                                           ).encode(), peer)
    announce("ssdp:byebye")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--uuid", required=True)
    parser.add_argument("--name", default="Scripted Renderer")
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--no-volume", dest="volume", action="store_false")
    parser.add_argument("--no-mute", dest="mute", action="store_false")
    options = parser.parse_args()
    renderer = Renderer(options)
    server = http.server.ThreadingHTTPServer((options.address, options.port), handler_for(renderer))
    server.daemon_threads = True
    stop = threading.Event()
    announcer = threading.Thread(target=ssdp, args=(renderer, stop), daemon=True)
    announcer.start()

    def end(*_):
        stop.set()
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, end)
    print("listening on %s:%d" % (options.address, options.port), flush=True)
    server.serve_forever()
    announcer.join(timeout=3)
    return 0


if __name__ == "__main__":
    sys.exit(main())
