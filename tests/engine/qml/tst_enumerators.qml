import QtQuick 2.0
import QtTest 1.2
import ClientInfo 1.0
import Device 1.0

// The QML reads the engine's enumerators by name, misspellings included;
// every name of the interface is checked against its value here.
TestCase {
    name: "EngineEnumerators"

    ClientInfo { id: info }
    SignalSpy { id: layoutSpy; target: info; signalName: "layoutTypeChanged" }
    SignalSpy { id: sharingSpy; target: info; signalName: "sharingTypeChanged" }
    SignalSpy { id: stateSpy; target: info; signalName: "streamStateChanged" }

    function test_names_data() {
        return [
            { tag: "SHARE_NONE", value: ClientInfo.SHARE_NONE, expected: 401 },
            { tag: "SCREEN_MIRROR", value: ClientInfo.SCREEN_MIRROR, expected: 402 },
            { tag: "SHARE_IMAGE", value: ClientInfo.SHARE_IMAGE, expected: 403 },
            { tag: "LIVE_CAMERA", value: ClientInfo.LIVE_CAMERA, expected: 404 },
            { tag: "VIDEO_STREAM", value: ClientInfo.VIDEO_STREAM, expected: 405 },
            { tag: "STREAM_START", value: ClientInfo.STREAM_START, expected: 501 },
            { tag: "STREAM_PAUSE", value: ClientInfo.STREAM_PAUSE, expected: 502 },
            { tag: "STREAM_STOP", value: ClientInfo.STREAM_STOP, expected: 503 },
            { tag: "AUTO_LAYOUT", value: ClientInfo.AUTO_LAYOUT, expected: 128 },
            { tag: "FULL_SCREEN", value: ClientInfo.FULL_SCREEN, expected: 512 },
            { tag: "TOP_LEFT", value: ClientInfo.TOP_LEFT, expected: 1 },
            { tag: "TOP_RIGHT", value: ClientInfo.TOP_RIGHT, expected: 2 },
            { tag: "BOTTOM_LEFT", value: ClientInfo.BOTTOM_LEFT, expected: 3 },
            { tag: "BOTTOM_RIGHT", value: ClientInfo.BOTTOM_RIGHT, expected: 4 },
            { tag: "ZOON_IN", value: ClientInfo.ZOON_IN, expected: 1280 },
            { tag: "ZOON_OUT", value: ClientInfo.ZOON_OUT, expected: 1281 },
            { tag: "CONFERENCE_CONTROL", value: ClientInfo.CONFERENCE_CONTROL, expected: -101 },
            { tag: "WRONG_HOST_OR_IP", value: ClientInfo.WRONG_HOST_OR_IP, expected: -102 },
            { tag: "RECEIVER_DISCONNECT", value: ClientInfo.RECEIVER_DISCONNECT, expected: -103 },
            { tag: "RECEIVER_MODERATING", value: ClientInfo.RECEIVER_MODERATING, expected: -104 },
            { tag: "DUPLICATE_CONNECTION", value: ClientInfo.DUPLICATE_CONNECTION, expected: -105 },
            { tag: "CONNECTION_FAILED", value: ClientInfo.CONNECTION_FAILED, expected: -106 },
            { tag: "COMPOSITION_FULL", value: ClientInfo.COMPOSITION_FULL, expected: -107 },
            { tag: "APP_PROJECTIONG", value: ClientInfo.APP_PROJECTIONG, expected: -108 },
            { tag: "RECEIVER_DIFFERENT_CAPIBILITY", value: ClientInfo.RECEIVER_DIFFERENT_CAPIBILITY, expected: -109 },
            { tag: "SOFTWARE_DOWNLOADING", value: ClientInfo.SOFTWARE_DOWNLOADING, expected: -201 },
            { tag: "SOFTWARE_NEW_VERSION_AVALIABLE", value: ClientInfo.SOFTWARE_NEW_VERSION_AVALIABLE, expected: -202 },
            { tag: "SOFTWARE_VERSION_UP_TO_DATE", value: ClientInfo.SOFTWARE_VERSION_UP_TO_DATE, expected: -203 },
            { tag: "SOFTWARE_UPDATE_FAILED", value: ClientInfo.SOFTWARE_UPDATE_FAILED, expected: -204 },
            { tag: "SOFTWARE_UPDATE_SUCCESS", value: ClientInfo.SOFTWARE_UPDATE_SUCCESS, expected: -205 },
            { tag: "SOFTWARE_UPDATE_CHECKING", value: ClientInfo.SOFTWARE_UPDATE_CHECKING, expected: -206 },
            { tag: "SOFTWARE_UPDATE_SSL_HANDSHAKE_FAILED", value: ClientInfo.SOFTWARE_UPDATE_SSL_HANDSHAKE_FAILED, expected: -207 },
            { tag: "DOWNLOAD_EXTEND_DISPLAY_DRIVER", value: ClientInfo.DOWNLOAD_EXTEND_DISPLAY_DRIVER, expected: -301 },
            { tag: "DOWNLOAD_AUDIO_DRIVER", value: ClientInfo.DOWNLOAD_AUDIO_DRIVER, expected: -302 },
            { tag: "DOWNLOAD_UOIP_DRIVER", value: ClientInfo.DOWNLOAD_UOIP_DRIVER, expected: -303 },
            { tag: "DRIVER_DOWNLOAD_UNAVAILABLE", value: ClientInfo.DRIVER_DOWNLOAD_UNAVAILABLE, expected: -304 },
            { tag: "UOIP_LOADING", value: ClientInfo.UOIP_LOADING, expected: -401 },
            { tag: "UOIP_LOAD_FAILED", value: ClientInfo.UOIP_LOAD_FAILED, expected: -402 },
            { tag: "UOIP_REMOVING", value: ClientInfo.UOIP_REMOVING, expected: -403 },
            { tag: "UOIP_OVER_ATTACH_COUNT", value: ClientInfo.UOIP_OVER_ATTACH_COUNT, expected: -404 },
            { tag: "UOIP_UNKNOWN_FAILED", value: ClientInfo.UOIP_UNKNOWN_FAILED, expected: -405 },
            { tag: "UOIP_WAIT_INSTALLATION", value: ClientInfo.UOIP_WAIT_INSTALLATION, expected: -406 },
            { tag: "UOIP_SOCKET_FAILED", value: ClientInfo.UOIP_SOCKET_FAILED, expected: -407 },
            { tag: "HOTKEY_RENEW_COMFORMATION", value: ClientInfo.HOTKEY_RENEW_COMFORMATION, expected: -601 },
            { tag: "STREAMING_ACTION_FAILED", value: ClientInfo.STREAMING_ACTION_FAILED, expected: -701 },
            { tag: "STREAMING_ACTION_TIMEOUT", value: ClientInfo.STREAMING_ACTION_TIMEOUT, expected: -702 },
            { tag: "STREAMING_ACTION_NOT_SUPPORT", value: ClientInfo.STREAMING_ACTION_NOT_SUPPORT, expected: -703 },
            { tag: "STREAMING_AUDIO_FORMAT_NOT_SUPPORT", value: ClientInfo.STREAMING_AUDIO_FORMAT_NOT_SUPPORT, expected: -704 },
            { tag: "STREAMING_VIDEO_FORMAT_NOT_SUPPORT", value: ClientInfo.STREAMING_VIDEO_FORMAT_NOT_SUPPORT, expected: -705 },
            { tag: "STREAMING_NULL_RENDER", value: ClientInfo.STREAMING_NULL_RENDER, expected: -706 },
            { tag: "STREAMING_PENDING", value: ClientInfo.STREAMING_PENDING, expected: -707 },
            { tag: "ONE2MANY_NOT_SUPPORT", value: ClientInfo.ONE2MANY_NOT_SUPPORT, expected: -801 },
            { tag: "ONE2MANY_SWITCH_CONFIRM", value: ClientInfo.ONE2MANY_SWITCH_CONFIRM, expected: -802 },
            { tag: "ONE2MANY_CAPABILITY_LIMITATION", value: ClientInfo.ONE2MANY_CAPABILITY_LIMITATION, expected: -803 },
            { tag: "ONE2MANY_DISABLE_MODERATION", value: ClientInfo.ONE2MANY_DISABLE_MODERATION, expected: -804 },
            { tag: "ONE2MANY_DISABLE_VIDEO_STREAMING", value: ClientInfo.ONE2MANY_DISABLE_VIDEO_STREAMING, expected: -805 },
            { tag: "ONE2MANY_DISABLE_MODERATION_AND_VIDEO_STREAMING", value: ClientInfo.ONE2MANY_DISABLE_MODERATION_AND_VIDEO_STREAMING, expected: -806 },
            { tag: "ONE2MANY_MAXIMUM_CONFIRM", value: ClientInfo.ONE2MANY_MAXIMUM_CONFIRM, expected: -807 },
            { tag: "ONE2MANY_AUDIO_SWITCH", value: ClientInfo.ONE2MANY_AUDIO_SWITCH, expected: -808 },
            { tag: "REMOTE_CONTROL_ATTACK", value: ClientInfo.REMOTE_CONTROL_ATTACK, expected: -901 },
            { tag: "REMOTE_CONTROL_ALLOW_INPUTS", value: ClientInfo.REMOTE_CONTROL_ALLOW_INPUTS, expected: -902 },
            { tag: "UNKNOWN", value: Device.UNKNOWN, expected: 0 },
            { tag: "PV_SW_WINDOWS", value: Device.PV_SW_WINDOWS, expected: 1 },
            { tag: "PV_SW_MAC", value: Device.PV_SW_MAC, expected: 2 },
            { tag: "PV_SW_ANDROID", value: Device.PV_SW_ANDROID, expected: 3 },
            { tag: "PV_SW_IOS", value: Device.PV_SW_IOS, expected: 4 },
            { tag: "PV_HW_TRUX", value: Device.PV_HW_TRUX, expected: 5 },
            { tag: "PV_HW_MORL", value: Device.PV_HW_MORL, expected: 6 },
            { tag: "PV_HW_PROJECTOR", value: Device.PV_HW_PROJECTOR, expected: 7 },
            { tag: "SHARP_TV", value: Device.SHARP_TV, expected: 8 },
            { tag: "TV", value: Device.TV, expected: 9 },
        ]
    }

    function test_names(data) {
        verify(data.value !== undefined, data.tag + " is not known to QML")
        compare(data.value, data.expected)
    }

    function test_initial_record() {
        compare(info.sharingType, ClientInfo.SHARE_NONE)
        compare(info.streamState, ClientInfo.STREAM_STOP)
        compare(info.layoutType, ClientInfo.AUTO_LAYOUT)
        compare(info.videoProgress, 0)
    }

    function test_layout_written_from_qml() {
        layoutSpy.clear()
        info.layoutType = ClientInfo.TOP_RIGHT
        compare(layoutSpy.count, 1)
        compare(info.layoutType, 2)
        info.layoutType = ClientInfo.TOP_RIGHT
        compare(layoutSpy.count, 1, "the same layout again changes nothing")
        info.layoutType = ClientInfo.AUTO_LAYOUT
        compare(layoutSpy.count, 2)
    }

    function test_sharing_is_read_only() {
        sharingSpy.clear()
        var threw = false
        try { info.sharingType = ClientInfo.SCREEN_MIRROR } catch (e) { threw = true }
        compare(info.sharingType, ClientInfo.SHARE_NONE)
        compare(sharingSpy.count, 0)
        verify(threw, "writing a read-only property is refused")
    }
}
