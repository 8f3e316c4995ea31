#pragma once
// The tool's texts go through GNU gettext (glibc's), text domain "Tolvane",
// catalogues in <folder>/<language>/LC_MESSAGES/Tolvane.mo. Without a
// catalogue for the user's language the English texts stand.
#include <QString>

namespace logtool {

// Binds the domain to folder, makes it the current one and asks for UTF-8.
// Call once the application object exists (it sets the locale).
void setUpTranslation(const QString& folder);

// The translation of text (English, ASCII), or text itself.
QString translate(const char* text);

// <tool folder>/locale in the build tree; <prefix>/share/locale when the tool
// is installed in <prefix>/bin.
QString translationFolder();

inline constexpr char kTextDomain[] = "Tolvane";

}  // namespace logtool
