// The controller's content sharing: images (on the pool), document folders,
// media push to a DLNA renderer, the camera's live picture, screenshots and
// the small file queries that go with them.
#include "app/controller.h"

#include "app/app_log.h"
#include "engine/client_engine.h"
#include "engine/client_info.h"
#include "engine/device.h"

#include <QCameraViewfinderSettings>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QMediaObject>
#include <QStandardPaths>
#include <QVideoProbe>

using app_detail::AppLog;

namespace {

// "image://photo/<identifier>": identifiers start after this prefix.
constexpr int kImageIdPrefixLength = 14;

// Gives the first of the system's folders of this kind, or an empty string when there is none;
// calling first() on an empty list is not allowed.
QString firstLocation(QStandardPaths::StandardLocation location)
{
    const QStringList locations = QStandardPaths::standardLocations(location);
    return locations.isEmpty() ? QString() : locations.first();
}

} // namespace

// ---- images ----

void Controller::shareImage(QImage image, QString deviceIP, int rotation)
{
    // The address is ignored: the picture goes to the current receiver, and without one the call
    // ends after the log entry.
    Q_UNUSED(deviceIP)
    AppLog() << "Controller::shareImage";
    if (!m_pDevice) {
        qCritical() << "[Controller::shareImage] ERROR: m_pDevice is NULL";
        return;
    }
    ClientEngine* engine = m_pEngine;
    Device* device = m_pDevice;
    // The task holds its own QImage. Qt shares the pixels until one side changes them, so the
    // capture is cheap and the caller may go on using its picture. The null QRect stands where the
    // overload with a visual area passes that area.
    if (engine)
        runOnPool([engine, device, image, rotation] { engine->sendImage(device, image, QRect(), rotation); });
}

void Controller::shareImage(QUrl imageUrl, QString deviceIP, int rotation)
{
    // Takes two kinds of URL, a local file or a picture known by an identifier. Any other scheme
    // passes through without a log entry for the refusal or a call to the engine.
    Q_UNUSED(deviceIP)
    if (imageUrl.isEmpty())
        return;
    qDebug() << "[Controller::shareImage] imageUrl = " << imageUrl;
    if (!m_pDevice) {
        qCritical() << "[Controller::shareImage] ERROR: m_pDevice is NULL";
        return;
    }
    ClientEngine* engine = m_pEngine;
    Device* device = m_pDevice;
    const QString text = imageUrl.toString();
    if (text.startsWith(QLatin1String("file"))) {
        // The picture's number: its place among the files shared so far.
        int number = m_sharedImages.indexOf(imageUrl) + 1;
        // indexOf() gives -1 for a new URL, so 0 means not seen yet. With two pictures in the
        // list, a new one is appended and gets 3; sharing the first one again finds index 0 and
        // gets 1.
        if (number == 0) {
            m_sharedImages.append(imageUrl);
            number = m_sharedImages.size();
        }
        // The engine gets a plain path, without the scheme and with percent codes resolved.
        const QString path = imageUrl.toLocalFile();
        if (engine)
            runOnPool([engine, device, path, number] { engine->sendImagePath(device, path, QRect(), number); });
    } else if (text.startsWith(QLatin1String("image"))) {
        const QString identifier = text.mid(kImageIdPrefixLength);
        if (engine)
            runOnPool([engine, device, identifier, rotation] {
                engine->sendImageById(device, identifier, QRect(), rotation);
            });
    }
}

void Controller::shareImage(QUrl imageUrl, QRect visualArea, QString deviceIP, int rotation)
{
    // Here an area is required: a null one, with both width and height 0, ends the call. The
    // overload without an area is the one for sending the picture as a whole.
    Q_UNUSED(deviceIP)
    if (imageUrl.isEmpty() || visualArea.isNull())
        return;
    qDebug() << "[Controller::shareImage] imageUrl = " << imageUrl << ", visualArea = " << visualArea;
    if (!m_pDevice) {
        qCritical() << "[Controller::shareImage] ERROR: m_pDevice is NULL";
        return;
    }
    ClientEngine* engine = m_pEngine;
    Device* device = m_pDevice;
    const QString text = imageUrl.toString();
    if (!engine)
        return;
    if (text.startsWith(QLatin1String("file"))) {
        const QString path = imageUrl.toLocalFile();
        runOnPool([engine, device, path, visualArea, rotation] {
            engine->sendImagePath(device, path, visualArea, rotation);
        });
    } else if (text.startsWith(QLatin1String("image"))) {
        // Cut off in the same way as in the overload without an area, so both forms name a picture
        // by the same identifier.
        const QString identifier = text.mid(kImageIdPrefixLength);
        qDebug() << "id = " << identifier;
        runOnPool([engine, device, identifier, visualArea, rotation] {
            engine->sendImageById(device, identifier, visualArea, rotation);
        });
    }
}

// The address is only tested for being empty; what is stopped is the sending to the current
// receiver. Without a receiver or an engine nothing happens.
void Controller::stopShareImage(QString deviceIP)
{
    if (deviceIP.isEmpty())
        return;
    qDebug() << "[Controller::stopShareImage] deviceIP = " << deviceIP;
    ClientEngine* engine = m_pEngine;
    Device* device = m_pDevice;
    if (device && engine)
        runOnPool([engine, device] { engine->stopSendImage(device); });
}

// Runs on the calling thread and hands back the engine's answer as it is. An empty path or a
// missing engine gives an empty string.
QString Controller::saveImage(QString filePath)
{
    if (filePath.isEmpty() || !m_pEngine)
        return QString();
    return m_pEngine->saveImageToAlbum(filePath);
}

// Turns two of the engine's results into notifications, one for a full composition and one for
// conference control. Any other result, success included, ends in the log.
void Controller::onSendImageResult(Device* pDevice, int result)
{
    Q_UNUSED(pDevice)
    qDebug() << "[Controller::onSendImageResult] result = " << result;
    if (result == kMirrorCompositionFull)
        emit notifyEvent(ClientInfo::COMPOSITION_FULL, QString());
    else if (result == kMirrorConferenceMode)
        emit notifyEvent(ClientInfo::CONFERENCE_CONTROL, QString());
}

// The image pointer is passed on as it came, neither copied nor deleted here, so receivers of the
// signal must respect its lifetime. The device serves only the log and may be null.
void Controller::onImageReceived(Device* pDevice, QImage* pImage)
{
    qDebug() << "[Controller::onImageReceived] deviceName = " << (pDevice ? pDevice->getName() : QString())
             << ", deviceIP = " << (pDevice ? pDevice->getIp() : QString());
    emit receiverImageRefresh(pImage);
}

// ---- documents ----

QList<QUrl> Controller::getDocFolderList()
{
    qDebug() << "[Controller::getDocFolderList]";
    const QStringList downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    const QStringList documents = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    qDebug() << "[Controller::getDocFolderList] downloadLocations = " << downloads;
    qDebug() << "[Controller::getDocFolderList] documentLocations = " << documents;
    // The result has two entries at fixed places, downloads first and documents second. value(0)
    // gives an empty string for an empty list, so a missing folder becomes an empty URL and does
    // not shift the other one.
    return {QUrl::fromLocalFile(downloads.value(0)), QUrl::fromLocalFile(documents.value(0))};
}

// The answer is read by position: the number of pages as text, then the thumbnail.
QStringList Controller::getDocPagesAndThumbnail(QUrl fileUrl)
{
    qDebug() << "[Controller::getDocPagesAndThumbnail] fileUrl = " << fileUrl;
    // No page rendering here: no pages, no thumbnail.
    return {QStringLiteral("0"), QString()};
}

// Matches the page count of 0 given above: whatever page is asked for, the picture is empty.
QString Controller::getDocImageByPage(QUrl fileUrl, int page)
{
    qDebug() << "[Controller::getDocImageByPage] fileUrl = " << fileUrl << ", page = " << page;
    qDebug() << "[Controller::getDocImageByPage] thumbnail = " << QString();
    return QString();
}

// Builds the URL a file of this name would have in the documents folder. Nothing is copied, and
// whether the file exists is not checked; isFileExist() can answer that.
QString Controller::getAppDocFileUrl(QUrl oriUrl)
{
    qDebug() << "[Controller::getAppDocFileUrl] oriUrl = " << oriUrl;
    // Decoded fully because fromLocalFile() expects a plain path. "a%20b.pdf" becomes "a b.pdf";
    // left encoded, its percent sign would be taken as part of the name and encoded once more.
    const QString name = oriUrl.fileName(QUrl::FullyDecoded);
    const QString path = QStringLiteral("%1/%2").arg(firstLocation(QStandardPaths::DocumentsLocation), name);
    const QUrl docFile = QUrl::fromLocalFile(path);
    qDebug() << "[Controller::getAppDocFileUrl] docFile = " << docFile;
    return docFile.toString();
}

// ---- media push ----

QList<QString> Controller::getVideoFolderList()
{
    qDebug() << "[Controller::getVideoFolderList]";
    return m_pEngine ? m_pEngine->getVideoFolderList() : QStringList();
}

QList<QString> Controller::getVideoIds(QString folderName)
{
    return m_pEngine ? m_pEngine->getVideos(folderName) : QStringList();
}

QString Controller::getVideoPathByIds(QString id)
{
    return m_pEngine ? m_pEngine->getVideoFileByIdentifier(id, QString()) : QString();
}

// The renderer may take seconds to answer (or never answer within the
// SDK's own waits), so every call goes to the pool, one after the other;
// failures come back as notifications, outcomes as signals.

int Controller::setDlnaVideo(QString deviceIp, QString file)
{
    // The returned 0 says nothing about the outcome, which arrives later through dlnaVideoSet().
    if (!m_pEngine || m_quitting)
        return 0;
    ClientEngine* engine = m_pEngine;
    // All the media calls share this one key, whatever the renderer's address, so a video is set
    // before the play, seek or volume call that was asked for after it.
    runInOrder(QLatin1String(kDlnaQueue), [this, engine, deviceIp, file] {
        const int result = engine->setDlnaVideo(deviceIp, file);
        // Brings the result back to the controller's own thread, so the notification and the
        // signal leave from there and not from a pool thread. The controller has to be alive while
        // the task runs, as it is captured too.
        QMetaObject::invokeMethod(this, [this, deviceIp, result] {
            if (result < 0)
                notifyDlnaError(result);
            // Emitted for failures as well, with the negative result, so a listener learns that
            // the attempt has ended either way.
            emit dlnaVideoSet(deviceIp, result);
        });
    });
    return 0;
}

// The number has to be a value of ClientInfo::StreamState, since the task casts it without a
// check.
void Controller::setVideoPlayingState(int state)
{
    qDebug() << "[Controller::setVideoPlayingState] state = " << state;
    if (!m_pEngine || m_quitting)
        return;
    ClientEngine* engine = m_pEngine;
    runInOrder(QLatin1String(kDlnaQueue), [this, engine, state] {
        const int result = engine->setDlnaPlayingState(static_cast<ClientInfo::StreamState>(state));
        // Success is silent; only a negative result goes back to the controller's thread as a
        // notification.
        if (result < 0)
            QMetaObject::invokeMethod(this, [this, result] { notifyDlnaError(result); });
    });
}

// The position is handed on unchanged, so it must already be in the unit the engine expects.
void Controller::seekDlnaVideo(int position)
{
    if (!m_pEngine || m_quitting)
        return;
    ClientEngine* engine = m_pEngine;
    runInOrder(QLatin1String(kDlnaQueue), [this, engine, position] {
        const int result = engine->seekDlnaVideo(position);
        if (result < 0)
            QMetaObject::invokeMethod(this, [this, result] { notifyDlnaError(result); });
    });
}

// Answers at once with the last known volume and asks the renderer in the background. With 20
// remembered and the renderer at 35, it returns 20; later m_dlnaVolume becomes 35 and
// dlnaVolumeChanged(35) follows.
int Controller::getDlnaVolume()
{
    if (!m_pEngine || m_quitting)
        return m_dlnaVolume;
    ClientEngine* engine = m_pEngine;
    runInOrder(QLatin1String(kDlnaQueue), [this, engine] {
        const int result = engine->getDlnaVolume();
        QMetaObject::invokeMethod(this, [this, result] {
            // After a failure the remembered volume stays and no change is announced; otherwise a
            // negative error number would pass for a volume.
            if (result < 0) {
                notifyDlnaError(result);
                return;
            }
            // Written on the controller's thread, where the getter reads it, so the member needs
            // no lock.
            m_dlnaVolume = result;
            emit dlnaVolumeChanged(result);
        });
    });
    return m_dlnaVolume;
}

void Controller::setDlnaVolume(int volume)
{
    qDebug() << "[Controller::setDlnaVolume] volume = " << volume;
    if (!m_pEngine || m_quitting)
        return;
    // Remembered before the renderer has answered, so getDlnaVolume() returns the new value
    // straight away. A failure does not restore the old one; the next successful query corrects
    // it.
    m_dlnaVolume = volume;
    ClientEngine* engine = m_pEngine;
    runInOrder(QLatin1String(kDlnaQueue), [this, engine, volume] {
        const int result = engine->setDlnaVolume(volume);
        if (result < 0)
            QMetaObject::invokeMethod(this, [this, result] { notifyDlnaError(result); });
    });
}

// ---- camera ----

void Controller::setCameraObject(QObject* cameraObject)
{
    qDebug() << "[Controller::setCameraObject]";
    if (!cameraObject)
        return;
    // A QML camera is a wrapper that offers the real QCamera through its "mediaObject" property.
    // If the property is missing or holds something else, the cast gives null and the call ends
    // without touching the camera set before.
    auto* camera = qobject_cast<QCamera*>(qvariant_cast<QObject*>(cameraObject->property("mediaObject")));
    if (!camera)
        return;
    // Drops the connections from the previous camera to this controller; its state changes could
    // otherwise still stop the live sharing of the new one.
    if (m_camera && m_camera != camera)
        disconnect(m_camera, nullptr, this, nullptr);
    // Kept even if the camera turns out to be unavailable, which is why startLiveCamera() tests
    // the availability again.
    m_camera = camera;
    if (!camera->isAvailable())
        return;
    qDebug() << "[Controller::setCameraObject], cameraStatus = " << camera->status();
    qDebug() << "[Controller::setCameraObject], cameraState = " << camera->state();
    QCameraViewfinderSettings settings = camera->viewfinderSettings();
    // Asks for 1280 by 720 at 20 to 25 frames a second. startLiveCamera() later reads the
    // resolution back from the camera and passes it to the engine.
    settings.setResolution(1280, 720);
    settings.setMinimumFrameRate(20.0);
    settings.setMaximumFrameRate(25.0);
    camera->setViewfinderSettings(settings);
    // Only logged: the set-up goes on, and startLiveCamera() makes the check that counts.
    if (camera->status() == QCamera::ActiveStatus && camera->state() == QCamera::ActiveState && !m_pDevice)
        qCritical() << "[Controller::setCameraObject] ERROR: m_pDevice is NULL";
    // Unique, so handing over the same camera twice does not make each change arrive twice.
    connect(camera, &QCamera::statusChanged, this, &Controller::onCameraStatusChanged, Qt::UniqueConnection);
    connect(camera, &QCamera::stateChanged, this, &Controller::onCameraStateChanged, Qt::UniqueConnection);
}

// Needs a current receiver and an available camera. The frames then flow from the camera through
// the probe to onVideoFrameProbed(), while the engine is told to open the sharing.
void Controller::startLiveCamera(QString deviceIP)
{
    if (deviceIP.isEmpty())
        return;
    qDebug() << "[Controller::startLiveCamera] deviceIP = " << deviceIP;
    if (!m_pDevice) {
        qCritical() << "[Controller::startLiveCamera] ERROR: m_pDevice is NULL";
        return;
    }
    // Nothing to share before the QML handed a camera over, nor when the
    // camera it handed over is not there (no device, or no camera service).
    if (!m_camera || !m_camera->isAvailable()) {
        qCritical() << "[Controller::startLiveCamera] ERROR: no camera";
        return;
    }
    // Created on the first start and kept for later ones; stopLiveCamera() only disconnects it.
    if (!m_videoProbe)
        m_videoProbe = new QVideoProbe();
    // setSource() gives false when the camera cannot be probed, and then there is no frame signal
    // to wait for. The unique connection keeps a repeated start from delivering each frame twice.
    if (m_videoProbe->setSource(m_camera))
        connect(m_videoProbe, &QVideoProbe::videoFrameProbed, this, &Controller::onVideoFrameProbed,
                Qt::UniqueConnection);
    if (m_pEngine)
        m_pEngine->startCameraSharing(m_pDevice, m_camera->viewfinderSettings().resolution());
}

// The address is only tested for being empty and logged; the sharing that ends is the one with the
// current receiver.
void Controller::stopLiveCamera(QString deviceIP)
{
    if (deviceIP.isEmpty())
        return;
    qDebug() << "[Controller::stopLiveCamera] deviceIP = " << deviceIP;
    if (!m_pDevice) {
        qCritical() << "[Controller::stopLiveCamera] ERROR: m_pDevice is NULL";
        return;
    }
    if (m_pEngine)
        m_pEngine->stopCameraSharing(m_pDevice);
    // Removes only the frame connection. The probe and its source stay, so the next start can
    // connect them again.
    if (m_videoProbe)
        disconnect(m_videoProbe, &QVideoProbe::videoFrameProbed, this, &Controller::onVideoFrameProbed);
}

void Controller::onCameraStatusChanged(QCamera::Status cameraStatus)
{
    qDebug() << "[Controller::onCameraStatusChanged], cameraStatus = " << cameraStatus;
    if (!m_pDevice) {
        qCritical() << "[Controller::onCameraStatusChanged] ERROR: m_pDevice is NULL";
        return;
    }
    // Asks the camera itself instead of using the argument, because status and state change
    // separately and both must have fallen back to loaded. The test of the sharing type keeps a
    // camera that is switched off from ending some other kind of sharing.
    if (m_camera && m_camera->status() == QCamera::LoadedStatus && m_camera->state() == QCamera::LoadedState &&
        m_pEngine && m_pEngine->getClientInfo()->sharingType() == ClientInfo::LIVE_CAMERA)
        stopLiveCamera(m_pDevice->getIp());
}

// Makes the same test as onCameraStatusChanged(). Either signal may be the last to arrive, and
// only then do both conditions hold.
void Controller::onCameraStateChanged(QCamera::State cameraState)
{
    qDebug() << "[Controller::onCameraStateChanged], cameraState = " << cameraState;
    if (!m_pDevice) {
        qCritical() << "[Controller::onCameraStateChanged] ERROR: m_pDevice is NULL";
        return;
    }
    if (m_camera && m_camera->status() == QCamera::LoadedStatus && m_camera->state() == QCamera::LoadedState &&
        m_pEngine && m_pEngine->getClientInfo()->sharingType() == ClientInfo::LIVE_CAMERA)
        stopLiveCamera(m_pDevice->getIp());
}

// Lets the engine's side end the sharing through the same path as the user. The device supplies
// only the address; a null one is ignored.
void Controller::onStopLiveCamera(Device* pDevice)
{
    qDebug() << "[Controller::onStopLiveCamera]";
    if (pDevice)
        stopLiveCamera(pDevice->getIp());
}

// ---- screenshot and small queries ----

void Controller::screenShot(QString deviceIP)
{
    Q_UNUSED(deviceIP)
    QString path;
    // Without a desktop folder the path stays empty and is passed on like that; the engine decides
    // what to do with it.
    const QString desktop = firstLocation(QStandardPaths::DesktopLocation);
    if (!desktop.isEmpty()) {
        // The name holds the local time down to the second, with 24-hour hours, so names sort by
        // time. Two shots within one second get the same name.
        path = desktop + QLatin1Char('/') +
               QDateTime::currentDateTime().toString(QStringLiteral("yyyy_MM_dd_hh_mm_ss")) +
               QStringLiteral(".jpg");
        qDebug() << "[Controller::screenShot] path = " << path;
    }
    if (!m_pDevice) {
        qCritical() << "[Controller::screenShot] ERROR: m_pDevice is NULL";
        return;
    }
    if (m_pEngine)
        m_pEngine->screenShot(m_pDevice, path);
}

QString Controller::getCurrentTimeStamp()
{
    qDebug() << "[Controller::getCurrentTimeStamp]";
    // Milliseconds since the start of 1970 in UTC. The value no longer fits into 32 bits, and as
    // text it reaches the caller without loss.
    const QString timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    qDebug() << "timestamp = " << timestamp;
    return timestamp;
}

bool Controller::isFileExist(QString str)
{
    AppLog() << "Controller::isFileExist" << ", path: " << str;
    // A file URL names the local path after its scheme (three slashes keep
    // the path's own leading slash).
    QString path = str;
    if (path.startsWith(QLatin1String("file:")))
        path = QUrl(path).toLocalFile();
    // An empty path is ruled out first, which also covers a URL that names no local file. exists()
    // is true for folders too, not just for files.
    const bool exists = !path.isEmpty() && QFileInfo::exists(path);
    AppLog() << "Controller::isFileExist" << (exists ? ": true" : ": false");
    return exists;
}

void Controller::showiCloudView(bool isVisible)
{
    Q_UNUSED(isVisible)
    qDebug() << "[" << "Controller::showiCloudView" << "]";
}

QString Controller::getAppVersion()
{
    return m_pEngine ? m_pEngine->getAppVersion() : QString();
}

QString Controller::getCurrentKeyFromCode(uint code)
{
    return m_pEngine ? m_pEngine->getCurrentKeyFromCode(code) : QString();
}
