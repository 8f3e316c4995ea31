// The update-information document from an update server or a receiver: any
// body gives 0 or -2, and a record whose versions compare without trouble.
#include "discovery/services/update_info.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UpdateInfo info;
    const int result = updatecheck::readUpdateDocument(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)), &info);
    if (result != 0 && result != -2)
        std::abort();
    if (result == -2 && !info.appVersion.isEmpty())
        std::abort();
    (void)updatecheck::compareAppVersions(QStringLiteral("2.5.4.70"), info.appVersion);
    return 0;
}
