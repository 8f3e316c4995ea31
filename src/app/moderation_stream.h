#pragma once
// One sender's stream on a receiver this user moderates, as the moderation
// window lists it: who sends it, its state, how the receiver shows it and
// its latest thumbnail. The QML uses the type ("ModerationStream" 1.0) only
// for its enumerations.

#include <QImage>
#include <QObject>
#include <QString>

class ModerationStream : public QObject {
    Q_OBJECT
public:
    enum StreamStatus { STOPPED = 0, PLAYING = 1, PAUSE = 2, DISCONNECTED = 3 };
    Q_ENUM(StreamStatus)
    enum DisplayMode { AUTO_SCREEN = 0, FOCUS_SCREEN = 1, FULL_SCREEN = 2 };
    Q_ENUM(DisplayMode)
    // The codes getOSTypeByClientID and getProtocolTypeByClientID answer
    // (spelled as the QML compares them).
    enum OSType {
        OS_UNKONOWN = 0,
        OS_Windows = 10,
        OS_Android = 20,
        OS_iOS = 30,
        OS_BlackBerry = 40,
        OS_WindowsPhone = 50,
        OS_Mac = 60,
        OS_Linux = 70,
    };
    Q_ENUM(OSType)
    enum ProtocolType {
        PT_UNKNOWN = 0,
        PT_Lumacast1 = 10,
        PT_UnifiedProtocol = 20,
        PT_Lumacast2UPC = 30,
        PT_AirPlay = 40,
        PT_ChromeCast = 50,
    };
    Q_ENUM(ProtocolType)

    explicit ModerationStream(QObject* parent = nullptr);
    ModerationStream(int clientID, int streamID, const QString& name, int status, int displayMode,
                     QObject* parent = nullptr);
    ~ModerationStream() override;

    // Registers the type for the QML: import ModerationStream 1.0. Safe to
    // call again.
    static void registerQmlType();

    int clientID = 0;
    int streamID = 0;
    QString name;
    int status = STOPPED;
    int displayMode = AUTO_SCREEN;
    // Null until the first thumbnail arrives.
    QImage thumbnail;
};
