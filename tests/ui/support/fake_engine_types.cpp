/*
 * Implements the state record, the list models, the thumbnail lookup and the file proxy that the
 * tests drive. The state record's setters emit only on a real change, and two of them call each
 * other to keep sharing type and stream state in step. The models wrap each structural change in
 * Qt's begin and end calls so that attached views stay in step with the lists. Receivers are only
 * referenced by their model, while streams are owned and deleted by theirs. The thumbnail lookup
 * reads the stream model by row.
 */
#include "fake_engine_types.h"

namespace ui_test {

// --- FakeClientInfo: the record's setter rules -----------------------------------------

#ifdef LUMACAST_UI_ENGINE_TYPES
void FakeClientInfo::reset() {
  // These names resolve to the int setters declared in FakeClientInfo, which cast the value and
  // pass it to the engine's record.
  setStreamState(STREAM_STOP);
  setSharingType(SHARE_NONE);
  setLayoutType(AUTO_LAYOUT);
  setVideoProgress(0);
}
#else
// Choosing something to share also starts the stream: from rest, 402 emits sharingTypeChanged,
// then sets 501 and emits streamStateChanged. Changing from 402 to 403 while paused starts it
// again, but setting 402 a second time returns early and leaves the pause alone. Setting
// SHARE_NONE does not stop the stream.
void FakeClientInfo::setSharingType(int type) {
  if (type == sharingType_) return;
  sharingType_ = SharingType(type);
  emit sharingTypeChanged();
  if (sharingType_ != SHARE_NONE) setStreamState(STREAM_START);
}

// Stopping also clears the sharing type, after streamStateChanged has gone out, so a handler of
// that signal still sees the old type. The mutual call ends there, because setSharingType calls
// back only for types other than SHARE_NONE.
void FakeClientInfo::setStreamState(int state) {
  if (state == streamState_) return;
  streamState_ = StreamState(state);
  emit streamStateChanged();
  if (streamState_ == STREAM_STOP && sharingType_ != SHARE_NONE) setSharingType(SHARE_NONE);
}

// The number is cast without a range check, so a value outside LayoutType is stored and announced
// as well.
void FakeClientInfo::setLayoutType(int layout) {
  if (layout == layoutType_) return;
  layoutType_ = LayoutType(layout);
  emit layoutTypeChanged();
}

void FakeClientInfo::setVideoProgress(int seconds) {
  if (seconds == videoProgress_) return;
  videoProgress_ = seconds;
  emit videoProgressChanged();
}

void FakeClientInfo::reset() {
  // Stopping first already brings the sharing type back to SHARE_NONE, and the next call then
  // returns at its equality check. That call still matters if a handler changed the type
  // meanwhile. A record already at its defaults emits nothing.
  setStreamState(STREAM_STOP);
  setSharingType(SHARE_NONE);
  setLayoutType(AUTO_LAYOUT);
  setVideoProgress(0);
}
#endif

// --- FakeDeviceListModel ---------------------------------------------------------------------

int FakeDeviceListModel::rowCount(const QModelIndex&) const { return devices_.size(); }

QVariant FakeDeviceListModel::data(const QModelIndex& index, int role) const {
  // An invalid index has row -1, so it ends here too.
  if (index.row() < 0 || index.row() >= devices_.size()) return QVariant();
  const FakeDevice* device = devices_.at(index.row());
  switch (role) {
    case NameRole: return device->getName();
    case IpRole: return device->getIp();
    case TypeRole: return device->getType();
    default: return QVariant();
  }
}

QHash<int, QByteArray> FakeDeviceListModel::roleNames() const {
  return {{NameRole, "name"}, {IpRole, "ip"}, {TypeRole, "type"}};
}

// Returns the first match. Two receivers may share an IP under different names, and then only the
// earlier row is found.
int FakeDeviceListModel::getDeviceIndexByIP(const QString& ip) const {
  for (int i = 0; i < devices_.size(); ++i)
    if (devices_.at(i)->getIp() == ip) return i;
  return -1;
}

int FakeDeviceListModel::getDeviceIndexByName(const QString& name) const {
  for (int i = 0; i < devices_.size(); ++i)
    if (devices_.at(i)->getName() == name) return i;
  return -1;
}

// The role names become the keys. For a row outside the list index() is invalid, so the map still
// has name, ip and type, each with an invalid value; test a value, not the map's size.
QVariantMap FakeDeviceListModel::get(int row) const {
  QVariantMap map;
  const QHash<int, QByteArray> roles = roleNames();
  for (auto it = roles.begin(); it != roles.end(); ++it) map.insert(it.value(), data(index(row), it.key()));
  return map;
}

// Both IP and name must match; the type is ignored. A key missing from the map reads as an empty
// string, so a map with only a name matches only a receiver with an empty IP.
bool FakeDeviceListModel::contains(const QVariantMap& device) const {
  const QString ip = device.value("ip").toString();
  const QString name = device.value("name").toString();
  for (const FakeDevice* listed : devices_)
    if (listed->getIp() == ip && listed->getName() == name) return true;
  return false;
}

void FakeDeviceListModel::appendDevice(FakeDevice* device) {
  // A duplicate is dropped without notice and the model keeps no pointer to it, so the caller
  // still has to dispose of that object.
  if (contains({{"name", device->getName()}, {"ip", device->getIp()}})) return;
  // Both bounds are the current size because one row is added at the end: with 2 rows, the new one
  // is row 2. The call must come before the list changes.
  beginInsertRows(QModelIndex(), devices_.size(), devices_.size());
  devices_.append(device);
  endInsertRows();
  emit countChanged();
}

void FakeDeviceListModel::removeDevice(int row) {
  if (row < 0 || row >= devices_.size()) return;
  beginRemoveRows(QModelIndex(), row, row);
  // Removes the pointer only; the FakeDevice itself lives on.
  devices_.removeAt(row);
  endRemoveRows();
  emit countChanged();
}

void FakeDeviceListModel::clear() {
  beginResetModel();
  devices_.clear();
  endResetModel();
  emit countChanged();
}

// --- FakeModerationStreamListModel -----------------------------------------------------------

int FakeModerationStreamListModel::rowCount(const QModelIndex&) const { return streams_.size(); }

QVariant FakeModerationStreamListModel::data(const QModelIndex& index, int role) const {
  if (index.row() < 0 || index.row() >= streams_.size()) return QVariant();
  const FakeModerationStream* stream = streams_.at(index.row());
  switch (role) {
    case ClientIdRole: return stream->clientID;
    case StreamIdRole: return stream->streamID;
    case NameRole: return stream->name;
    // As the program's model: no thumbnail yet reads as nothing.
    case ThumbnailRole: return stream->thumbnail.isNull() ? QVariant() : QVariant(stream->thumbnail);
    case StatusRole: return stream->status;
    case DisplayModeRole: return stream->displayMode;
    default: return QVariant();
  }
}

QHash<int, QByteArray> FakeModerationStreamListModel::roleNames() const {
  return {{ClientIdRole, "clientID"}, {StreamIdRole, "streamID"}, {NameRole, "name"},
          {ThumbnailRole, "thumbnail"}, {StatusRole, "status"},   {DisplayModeRole, "displayMode"}};
}

QVariantMap FakeModerationStreamListModel::get(int row) const {
  QVariantMap map;
  const QHash<int, QByteArray> roles = roleNames();
  for (auto it = roles.begin(); it != roles.end(); ++it) map.insert(it.value(), data(index(row), it.key()));
  return map;
}

// The model owns the stream from here on, so it must be on the heap and not be deleted elsewhere.
// Stream IDs are not checked for duplicates.
void FakeModerationStreamListModel::appendStream(FakeModerationStream* stream) {
  beginInsertRows(QModelIndex(), streams_.size(), streams_.size());
  streams_.append(stream);
  endInsertRows();
}

void FakeModerationStreamListModel::removeStreamByStreamID(int streamID) {
  // Runs backwards because it removes every match: taking out row 2 shifts only rows already
  // visited, so row 1 is still checked correctly.
  for (int i = streams_.size() - 1; i >= 0; --i) {
    if (streams_.at(i)->streamID != streamID) continue;
    beginRemoveRows(QModelIndex(), i, i);
    delete streams_.takeAt(i);
    endRemoveRows();
  }
}

void FakeModerationStreamListModel::refreshStreamThumbnail(int streamID, const QImage& image) {
  for (int i = 0; i < streams_.size(); ++i) {
    if (streams_.at(i)->streamID != streamID) continue;
    streams_.at(i)->thumbnail = image;
    // Without a list of roles, views treat the whole row as changed. An unknown stream ID emits
    // nothing, and with duplicate IDs only the first row is updated.
    emit dataChanged(index(i), index(i));
    return;
  }
}

void FakeModerationStreamListModel::refreshSingleStreamStatus(int streamID, int status, int displayMode) {
  for (int i = 0; i < streams_.size(); ++i) {
    if (streams_.at(i)->streamID != streamID) continue;
    streams_.at(i)->status = status;
    streams_.at(i)->displayMode = displayMode;
    emit dataChanged(index(i), index(i));
    return;
  }
}

void FakeModerationStreamListModel::clear() {
  beginResetModel();
  // Deletes the objects before the list forgets them, so pointers obtained earlier from streams()
  // are dangling after this.
  qDeleteAll(streams_);
  streams_.clear();
  endResetModel();
}

QImage FakeThumbnailProvider::requestImage(const QString& id, QSize*, const QSize&) {
  // The id is the row in decimal: "2" gives the third stream. Text that isn't a number converts to
  // 0 and so selects the first row.
  const int row = id.toInt();
  const QList<FakeModerationStream*> streams = model_->streams();
  // A null image is the result for a row outside the list, as it is for a stream without a
  // thumbnail.
  if (row < 0 || row >= streams.size()) return QImage();
  return streams.at(row)->thumbnail;
}

bool FakeFileProxy::importFavoriteXML(const QString& sourceFile, const QString& destinationFile) {
  // Passing both paths to one arg() call fills the places in a single step. With two chained
  // calls, an encoded slash "%2F" in the first path would be taken for place %2. No file is read
  // or written.
  calls_.append(QStringLiteral("importFavoriteXML(%1,%2)").arg(sourceFile, destinationFile));
  emit callsChanged();
  return true;
}

bool FakeFileProxy::exportFavoriteXML(const QString& sourceFile, const QString& destinationFile) {
  calls_.append(QStringLiteral("exportFavoriteXML(%1,%2)").arg(sourceFile, destinationFile));
  emit callsChanged();
  return true;
}

}  // namespace ui_test
