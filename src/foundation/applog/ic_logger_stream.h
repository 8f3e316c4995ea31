#pragma once
// Collects one application log line; when the stream is destroyed the line
// goes to its model as one item. Use as a temporary:
//     ICLoggerModel::mpInstance()->mpGetStream(0) << "Controller::login " << address;
// or with the source location: IC_LOG(0) << "Controller::login " << address;
#include <QByteArray>
#include <QString>
#include <QTextStream>
#include <string>

class ICLoggerModel;

class ICLoggerStream : public QTextStream {
 public:
  ICLoggerStream(ICLoggerModel* model, int level, const char* sourceFile = nullptr, int line = 0,
                 qint64 category = 0);
  ~ICLoggerStream() override;
  ICLoggerStream(const ICLoggerStream&) = delete;
  ICLoggerStream& operator=(const ICLoggerStream&) = delete;

  // Values are appended without separators; integers in decimal, a bool as
  // 1 or 0.
  ICLoggerStream& operator<<(const QByteArray& value);
  ICLoggerStream& operator<<(const QString& value);
  ICLoggerStream& operator<<(QChar value);
  ICLoggerStream& operator<<(const char* value);
  ICLoggerStream& operator<<(const std::string& value);
  ICLoggerStream& operator<<(char value);
  ICLoggerStream& operator<<(bool value);
  ICLoggerStream& operator<<(short value);
  ICLoggerStream& operator<<(unsigned short value);
  ICLoggerStream& operator<<(int value);
  ICLoggerStream& operator<<(unsigned int value);
  ICLoggerStream& operator<<(long value);
  ICLoggerStream& operator<<(unsigned long value);
  ICLoggerStream& operator<<(long long value);
  ICLoggerStream& operator<<(unsigned long long value);
  ICLoggerStream& operator<<(double value);
  ICLoggerStream& operator<<(const void* value);

  // The text collected so far.
  QString collected();

 private:
  ICLoggerModel* model_;
  QString text_;
  int level_;
  qint64 category_;
  const char* sourceFile_;
  int line_;
};
