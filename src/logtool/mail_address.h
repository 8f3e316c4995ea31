#pragma once
// The check of the user's mail address in the mail dialog. It decides only
// whether the address looks like one; what the address may do to file names
// is the archive's business (sanitizeNameComponent).
#include <QString>

namespace logtool {

// True when every rule holds:
// - not empty, with at least one '.' somewhere;
// - exactly one '@', neither first nor last;
// - local part: quoted strings ('"' at its start or after a '.') of
//   characters 0x21-0x7E, where '\' escapes the next character (a space
//   too), each closed and followed by '@' or '.'; outside them characters
//   0x21-0x7E other than the specials ()<>@,;:\"[]; not ending in '.';
// - domain: not empty, characters 0x21-0x7E other than the specials, no
//   ".." and no '.' at its end (a '.' right after the '@' is accepted).
bool isValidMailAddress(const QString& address);

// The longest address the dialog takes.
inline constexpr int kMaxMailAddress = 1023;

}  // namespace logtool
