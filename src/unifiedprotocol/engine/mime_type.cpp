/*
 * Maps image formats to their texts and back, by exact comparison.
 */
#include "unifiedprotocol/engine/mime_type.h"

namespace unifiedprotocol {

std::string mimeTypeToString(MimeType type)
{
    switch (type) {
    case MIME_ANY: return "any";
    case MIME_IMAGE_JPG: return "image/jpg";
    case MIME_IMAGE_PNG: return "image/png";
    }
    return {};
}

MimeType stringToMimeType(const std::string& text)
{
    if (text == "image/jpg")
        return MIME_IMAGE_JPG;
    if (text == "image/png")
        return MIME_IMAGE_PNG;
    // "any", "image/jpeg" and "IMAGE/PNG" all end here, so this result does not prove the text was
    // "any".
    return MIME_ANY;
}

} // namespace unifiedprotocol
