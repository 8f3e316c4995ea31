// Connection files (.LMC) as the application reads them: any bytes give an
// address or nothing, never a crash, a hang or an address longer than the file.

#include "app/brisolt_application.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray content(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QString error;
    const QString address = BrisoltApplication::parseConnectionData(content, &error);
    if (address.size() > content.size() * 8 + 8)  // entities may grow text, within the reader's limit
        std::abort();
    if (error == QLatin1String("Incorrect file") && !address.isEmpty())
        std::abort();
    return 0;
}
