/*
 * Routes each inserted value through QTextStream into one string, which the destructor passes to
 * the model in a single mpLog call with the level, location and category. The overloads return the
 * derived type, so a chain keeps using them after the first value. QTextStream buffers its output,
 * which is why the string is read only after a flush.
 */
#include "foundation/applog/ic_logger_stream.h"

#include "foundation/applog/ic_logger_model.h"

// Only the pointer to the source file name is kept, so that text must outlive the stream.
ICLoggerStream::ICLoggerStream(ICLoggerModel* model, int level, const char* sourceFile, int line,
                               qint64 category)
    : model_(model), level_(level), category_(category), sourceFile_(sourceFile), line_(line) {
  // Attached in the body because text_ is constructed after the QTextStream base.
  setString(&text_, QIODevice::WriteOnly);
}

ICLoggerStream::~ICLoggerStream() {
  if (!model_) return;
  flush();
  // Without the flush above, characters still buffered would be absent from the logged line.
  model_->mpLog(level_, text_, sourceFile_, line_, category_);
}

QString ICLoggerStream::collected() {
  flush();
  return text_;
}

ICLoggerStream& ICLoggerStream::operator<<(const QByteArray& v) { QTextStream::operator<<(v); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(const QString& v) { QTextStream::operator<<(v); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(QChar v) { QTextStream::operator<<(v); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(const char* v) {
  // A null pointer is logged as "(null)"; other text is decoded as UTF-8.
  QTextStream::operator<<(QString::fromUtf8(v ? v : "(null)"));
  return *this;
}
ICLoggerStream& ICLoggerStream::operator<<(const std::string& v) {
  QTextStream::operator<<(QString::fromStdString(v));
  return *this;
}
ICLoggerStream& ICLoggerStream::operator<<(char v) { QTextStream::operator<<(v); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(bool v) { QTextStream::operator<<(v ? 1 : 0); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(short v) { QTextStream::operator<<(v); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(unsigned short v) { QTextStream::operator<<(v); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(int v) { QTextStream::operator<<(v); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(unsigned int v) { QTextStream::operator<<(v); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(long v) { QTextStream::operator<<(static_cast<qlonglong>(v)); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(unsigned long v) { QTextStream::operator<<(static_cast<qulonglong>(v)); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(long long v) { QTextStream::operator<<(static_cast<qlonglong>(v)); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(unsigned long long v) { QTextStream::operator<<(static_cast<qulonglong>(v)); return *this; }
ICLoggerStream& ICLoggerStream::operator<<(double v) { QTextStream::operator<<(v); return *this; }
// Written as a hexadecimal address, not as the data pointed to.
ICLoggerStream& ICLoggerStream::operator<<(const void* v) { QTextStream::operator<<(v); return *this; }
