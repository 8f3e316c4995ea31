#pragma once
// One receiver as the engine and the user interface know it: its display
// name, its address and its kind. The address and the kind never change; the
// name is set once more by the engine, on a device it made from an address,
// before it announces the device. Devices are handed around by pointer and
// made without a Qt parent; whoever keeps them (the controller's lists)
// owns them.
#include <QObject>
#include <QString>
#include <mutex>

class Device : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString name READ getName NOTIFY nameChanged)
  Q_PROPERTY(QString ip READ getIp CONSTANT)
  Q_PROPERTY(ReceiverType type READ getType CONSTANT)

 public:
  // The kinds the receiver list shows an icon for.
  enum ReceiverType {
    UNKNOWN = 0,
    PV_SW_WINDOWS = 1,
    PV_SW_MAC = 2,
    PV_SW_ANDROID = 3,
    PV_SW_IOS = 4,
    PV_HW_TRUX = 5,
    PV_HW_MORL = 6,
    PV_HW_PROJECTOR = 7,
    SHARP_TV = 8,
    TV = 9,
  };
  Q_ENUM(ReceiverType)

  // The QML type needs a default; the engine always gives all three.
  explicit Device(const QString& name = QString(), const QString& ip = QString(), ReceiverType type = UNKNOWN,
                  QObject* parent = nullptr);
  ~Device() override;

  QString getName() const;
  QString getIp() const { return ip_; }
  ReceiverType getType() const { return type_; }
  void setName(const QString& name);

 signals:
  void nameChanged();

 private:
  mutable std::mutex nameLock_;
  QString name_;
  const QString ip_;
  const ReceiverType type_;
};
