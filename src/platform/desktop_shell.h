#pragma once
// Opening a document with the application the desktop registers for it, in
// place of the shell's "open" verb. On Linux: xdg-open with the document's
// file URL, started without a shell so that no character of the path can
// change what runs.

#include <string>

namespace lumacast::platform {

// Starts the desktop's handler for the local file `path` and returns at
// once; false when the handler could not be started. The handler runs on
// after the call (its exit is collected in the background).
bool OpenDocument(const std::string& path);

// The file URL for a local path (absolute against the working folder),
// with every byte outside the unreserved set and "/" percent-encoded.
std::string FileUrlFromPath(const std::string& path);

} // namespace lumacast::platform
