#pragma once
// The usage-report client every engine base makes, also the QML type
// "Tracker". No usage report is ever sent: the object keeps the property
// identifier it was bound to and the calls it is given, and opens no socket.
#include <QObject>
#include <QString>

class UsageReportClient : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString trackingId READ trackingId WRITE setTrackingId NOTIFY trackingIdChanged)

 public:
  // The identifier the build names (LUMACAST_ANALYTICS_PROPERTY_ID).
  static QString defaultTrackingId();

  explicit UsageReportClient(QObject* parent = nullptr);
  UsageReportClient(const QString& trackingId, QObject* parent);
  ~UsageReportClient() override;

  QString trackingId() const { return trackingId_; }
  void setTrackingId(const QString& id);

  // Accepted and dropped.
  Q_INVOKABLE void sendScreenView(const QString& screenName);
  Q_INVOKABLE void sendEvent(const QString& category, const QString& action, const QString& label = QString(),
                             int value = 0);
  // Always 0: nothing was sent.
  Q_INVOKABLE int sentCount() const { return 0; }

 signals:
  void trackingIdChanged();

 private:
  QString trackingId_;
};
