// Receiver profiles (".BAI") as the engine reads them: any deciphered bytes
// give checked values or nothing, never a crash, a hang or a value beyond
// its bound; the cipher takes any whole number of blocks up to the limit.

#include "engine/services/device_profile.h"
#include "engine/services/service_settings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QByteArray text = DeviceProfile::plaintextText(bytes);
    if (text.size() > bytes.size() || text.contains('\0'))
        std::abort();
    const DeviceProfile::Result result = DeviceProfile::parse(text);
    if (result.taken) {
        if (!isDottedIPv4(result.values.address) || !result.refusal.isEmpty())
            std::abort();
        if (result.values.ssid.toUtf8().size() > DeviceProfile::kMaxSsidBytes ||
            result.values.networkKey.toUtf8().size() > DeviceProfile::kMaxNetworkKeyBytes)
            std::abort();
    }
    // The same bytes as a file's content: deciphered when they fit, refused otherwise.
    const int blocks = bytes.size() / DeviceProfile::kBlockBytes;
    const QByteArray whole = bytes.left(blocks * DeviceProfile::kBlockBytes);
    QString why;
    const QByteArray plain = DeviceProfile::crypt(whole, ServiceSettings::defaultProfileKey(), true, &why);
    const bool fits = !whole.isEmpty() && whole.size() <= DeviceProfile::kMaxFileBytes;
    if (fits != !plain.isEmpty() || (fits && plain.size() != whole.size()))
        std::abort();
    if (fits)
        DeviceProfile::parse(DeviceProfile::plaintextText(plain));
    return 0;
}
