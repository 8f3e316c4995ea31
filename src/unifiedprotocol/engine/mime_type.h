#pragma once
// Image formats named by thumbnails and resources.
#include <cstdint>
#include <string>

namespace unifiedprotocol {

enum MimeType : int32_t {
    MIME_ANY = 0,
    MIME_IMAGE_JPG = 1,
    MIME_IMAGE_PNG = 2,
};

// "any", "image/jpg", "image/png"; the empty text for other values.
std::string mimeTypeToString(MimeType type);
// The value whose text equals the text exactly; MIME_ANY otherwise.
MimeType stringToMimeType(const std::string& text);

} // namespace unifiedprotocol
