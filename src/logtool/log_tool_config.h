#pragma once
// Log.ini, the tool's own settings file beside its program (INI, section
// "LOG"). Every key reads as the empty text when absent.
//
//   AppTempFolderName  name of the sender's data folder; also the message
//                      text and the mail subject
//   ININame            file name of the sender's settings file
//   SectionName        its section that receives "LogFile" ("General": no section)
//   AppName            the sender's program name
//   SupportMail        recipient of the mail link
#include <QString>

namespace logtool {

struct LogToolConfig {
    QString appTempFolderName;
    QString iniName;
    QString sectionName;
    QString appName;
    QString supportMail;

    // Reads the file; a missing file or key gives empty values.
    static LogToolConfig load(const QString& iniPath);

    // Empty when the run can go ahead; otherwise what is wrong (a key that
    // is empty or is not a plain file name).
    QString problem() const;
};

// The folder of the running program.
QString toolFolder();
// Log.ini beside the program (the build tree), else in the shared data
// folder of an installation (<prefix>/share/kipworth beside <prefix>/bin);
// the first place when neither holds one.
QString logIniPath();
// The folder that holds logIniPath(): where files shipped with the tool are.
QString shippedFolder();

// A single path component: not empty, not "." or "..", no '/' and no NUL.
bool isPlainFileName(const QString& name);

// The longest value read from Log.ini; longer ones are cut, as the tool has
// always read them.
inline constexpr int kMaxIniValue = 127;

}  // namespace logtool
