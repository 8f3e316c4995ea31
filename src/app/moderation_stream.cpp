/*
 * Builds the records that the moderation list holds and registers their type for QML; the fields
 * are plain members without signals, so views hear of a change from the list model.
 */
#include "app/moderation_stream.h"

#include <QtQml>

#include <mutex>

ModerationStream::ModerationStream(QObject* parent) : QObject(parent) {}

ModerationStream::ModerationStream(int clientID_, int streamID_, const QString& name_, int status_, int displayMode_,
                                   QObject* parent)
    : QObject(parent), clientID(clientID_), streamID(streamID_), name(name_), status(status_),
      displayMode(displayMode_)
{
}

ModerationStream::~ModerationStream() = default;

void ModerationStream::registerQmlType()
{
    // Only the first call in the process registers.
    static std::once_flag once;
    std::call_once(once, [] { qmlRegisterType<ModerationStream>("ModerationStream", 1, 0, "ModerationStream"); });
}
