// The engine base's moderation: the moderator's operations go to the SDK's
// moderation calls, and the SDK's moderation events become the engine's
// moderation signals. The event slots run on the SDK's thread that delivers
// them; the signals reach the controller queued.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "engine/client_engine_base.h"
#include "engine/engine_log.h"

namespace {

constexpr int kNoSdk = -1;
constexpr int kSecondGeneration = 30;

// Thumbnails the engine asks for: 192 x 108 JPEG, one a second, quality 80.
constexpr std::uint16_t kThumbnailWidth = 192;
constexpr std::uint16_t kThumbnailHeight = 108;
constexpr std::uint8_t kThumbnailFps = 1;
constexpr std::uint16_t kThumbnailQuality = 80;

// A thumbnail larger than this is not decoded (the receiver names the size
// inside the data; nothing that large is ever asked for).
constexpr int kMaxThumbnailSide = 1920;

QString ModeratorKindText(std::int32_t kind) {
  switch (kind) {
    case Lumacast2::ModeratorInformation::TYPE_OSD:
      return QStringLiteral("OSD");
    case Lumacast2::ModeratorInformation::TYPE_WEB:
      return QStringLiteral("Web");
    case Lumacast2::ModeratorInformation::TYPE_CLIENT:
      return QStringLiteral("Client");
    default:
      return QString();
  }
}

// A JPEG whose end-of-image marker is missing was cut short; the decoder
// would fill the rest with grey and call it a success.
bool TruncatedJpeg(const QByteArray& data) {
  if (data.size() < 4 || static_cast<unsigned char>(data[0]) != 0xFF || static_cast<unsigned char>(data[1]) != 0xD8)
    return false;
  int end = data.size();
  while (end > 2 && data[end - 1] == '\0') --end;  // padding after the image
  return !(static_cast<unsigned char>(data[end - 2]) == 0xFF && static_cast<unsigned char>(data[end - 1]) == 0xD9);
}

// The thumbnail as an image, or a null image when its data does not decode
// (whole) or names a size beyond any thumbnail.
QImage DecodeThumbnail(const QByteArray& data) {
  if (data.isEmpty() || TruncatedJpeg(data)) return QImage();
  QBuffer buffer;
  buffer.setData(data);
  if (!buffer.open(QIODevice::ReadOnly)) return QImage();
  QImageReader reader(&buffer);
  const QSize size = reader.size();
  if (!size.isValid() || size.width() > kMaxThumbnailSide || size.height() > kMaxThumbnailSide) return QImage();
  QImage image;
  if (!reader.read(&image)) return QImage();
  return image.convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// ---- the moderator's operations ----

int ClientEngineBase::startModeration(Device*, QString password) {
  EngineLog() << "Engine: moderation asked for";
  if (!mLMCClient) return kNoSdk;
  // The password travels as text of a JSON message: UTF-8 (the same bytes as
  // Latin-1 for every ASCII password).
  QByteArray text = password.toUtf8();
  const int rc = mLMCClient->ClientModerationStart(text.constData());
  text.fill('\0');
  return rc;
}

int ClientEngineBase::stopModeration(Device*) {
  EngineLog() << "Engine: end of moderation asked for";
  if (!mLMCClient) return kNoSdk;
  return mLMCClient->ClientModerationStop();
}

int ClientEngineBase::startStream(Device*, int streamId, int layout) {
  EngineLog() << "Engine: a sender stream to show";
  if (!mLMCClient) return kNoSdk;
  return mLMCClient->ClientModerationStartStream(streamId, layout);
}

int ClientEngineBase::stopStream(Device*, int streamId) {
  EngineLog() << "Engine: a sender stream to stop";
  if (!mLMCClient) return kNoSdk;
  return mLMCClient->ClientModerationStopStream(streamId);
}

int ClientEngineBase::closeStream(Device*, int streamId) {
  EngineLog() << "Engine: a sender stream to close";
  if (!mLMCClient) return kNoSdk;
  return mLMCClient->ClientModerationCloseStream(streamId);
}

bool ClientEngineBase::isModerationSupported(Device*) {
  EngineLog() << "Engine: asked whether the receiver offers moderation";
  const Lumacast2::BaseStationProperty receiver = baseStationProperty();
  return receiver.ProtocolType == kSecondGeneration && receiver.ClientModeration != 0;
}

// ---- the SDK's moderation events ----

void ClientEngineBase::onModerationStartResult(int nErrorCode, int nClientID) {
  EngineLog() << "Engine: moderation start result " << nErrorCode << " "
              << nClientID;
  emit moderationStartResult(nErrorCode, nClientID);
}

void ClientEngineBase::onModerationStreamStatusChanged(Lumacast2::ModerationStreamStatus status) {
  EngineLog() << "Engine: moderation stream status: stream "
              << status.nGlobalStreamID << " status " << status.nProjectionStatus;
  switch (status.nProjectionStatus) {
    case 0:
    case 1:
    case 2:
      emit moderationStreamStatusChanged(status.nGlobalStreamID, status.nProjectionStatus, status.nLayoutAction);
      break;
    case Lumacast2::ModerationStreamStatus::kProjectionNewStream: {
      if (mLMCClient) {
        const Lumacast2::VideoParamType request(kThumbnailWidth, kThumbnailHeight, Lumacast2::kVideoCodecJpeg,
                                                kThumbnailFps, kThumbnailFps, kThumbnailQuality, 0, 0);
        mLMCClient->ClientModerationStartThumbnail(status.nGlobalStreamID, request);
      }
      emit moderationStreamAdded(status.nClientID, status.nGlobalStreamID, QString::fromStdString(status.StreamName),
                                 0, status.nLayoutAction);
      break;
    }
    case Lumacast2::ModerationStreamStatus::kProjectionStreamEnded:
      emit moderationStreamRemoved(status.nGlobalStreamID);
      break;
    default:
      break;
  }
}

void ClientEngineBase::onModerationThumbnail(int nGlobalStreamID, Lumacast2::VideoFrame thumbnail) {
  const void* data = thumbnail.GetData();
  const std::uint32_t size = thumbnail.GetSize();
  if (!data || size == 0 || size > static_cast<std::uint32_t>(INT32_MAX)) return;
  // The SDK's bytes are valid only during this call: decoded here.
  const QByteArray bytes = QByteArray::fromRawData(static_cast<const char*>(data), static_cast<int>(size));
  const QImage image = DecodeThumbnail(bytes);
  if (image.isNull()) return;
  emit moderationThumbnailReceived(nGlobalStreamID, image);
}

void ClientEngineBase::onModerationClientLoggedIn(Lumacast2::ModerationClientInformation info) {
  EngineLog() << "Engine: a sender logged in to the moderated receiver";
  emit moderationClientLoggedIn(info.nClientID, info.OSType, info.ProtocolType);
}

void ClientEngineBase::onModerationClientLoggedOut(int nClientID) {
  EngineLog() << "Engine: a sender logged out of the moderated receiver";
  emit moderationClientLoggedOut(nClientID);
}

void ClientEngineBase::onModerationStateChanged(Lumacast2::ModerationState state,
                                                Lumacast2::ModeratorInformation moderator) {
  EngineLog() << "Engine: moderation state changed";
  emit moderationStateChanged(state == Lumacast2::MODERATION_STATE_ENABLED, ModeratorKindText(moderator.nType),
                              QString::fromStdString(moderator.strName));
}
