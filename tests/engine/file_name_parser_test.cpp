// The receiver address in the program's file name and the profile path among
// its arguments.
#include <gtest/gtest.h>

#include "engine/file_name_parser.h"

namespace {

TEST(FileNameParserTest, ReceiverAddressInTheProgramsFileName) {
  // The address starts after "_." and a copy suffix such as " (2)", "-1" or "[3]" is dropped along
  // with the extension. What remains must be a valid address: an octet of 300 or a lone closing
  // bracket gives an empty result.
  const struct {
    const char* file;
    const char* address;
  } cases[] = {
      {"Lumacast_.192.168.0.10.exe", "192.168.0.10"},
      {"Lumacast_.192.168.0.10 (2).exe", "192.168.0.10"},
      {"Lumacast_.192.168.0.10-1.exe", "192.168.0.10"},
      {"Lumacast_.192.168.0.10[3].exe", "192.168.0.10"},
      {"C:\\Users\\u\\Downloads\\Lumacast_.10.1.2.3.exe", "10.1.2.3"},
      {"/media/stick/Lumacast_.10.1.2.3", "10.1.2.3"},
      {"Lumacast_.fe80::1.exe", "fe80::1"},
      {"Lumacast.exe", ""},
      {"Lumacast_.exe", ""},
      {"Lumacast_.room.exe", ""},
      {"Lumacast_.192.168.0.300.exe", ""},
      {"Lumacast_.192.168.0.10).exe", ""},
      {"Lumacast_..exe_.", ""},
  };
  // Each name is passed as a list of one, so no case can be answered by another argument.
  for (const auto& c : cases)
    EXPECT_EQ(FileNameParserWin::getIPAddressFromFileName({QString::fromUtf8(c.file)}), QString::fromUtf8(c.address))
        << c.file;
  // The first argument that names one wins; empty ones are skipped.
  EXPECT_EQ(FileNameParserWin::getIPAddressFromFileName(
                {QString(), QStringLiteral("Lumacast.exe"), QStringLiteral("x_.10.0.0.1"), QStringLiteral("y_.10.0.0.2")}),
            QStringLiteral("10.0.0.1"));
  // No arguments at all is valid input and gives an empty string.
  EXPECT_EQ(FileNameParserWin::getIPAddressFromFileName({}), QString());
}

TEST(FileNameParserTest, ProfilePathAmongTheArguments) {
  const struct {
    // The ending is matched with its case, so room1.bai is passed over, and a bare .BAI has no
    // name in front. The first match is returned whole, directory included: of a.BAI and b.BAI it
    // is a.BAI.
    QStringList arguments;
    const char* path;
  } cases[] = {
      {{"Lumacast.exe", "c:\\profiles\\room1.BAI"}, "c:\\profiles\\room1.BAI"},
      {{"Lumacast.exe", "room1.bai"}, ""},
      {{"Lumacast.exe", ".BAI"}, ""},
      {{"Lumacast.exe", "", "a.BAI", "b.BAI"}, "a.BAI"},
      {{"/opt/Lumacast"}, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FileNameParserWin::getBAIFilePathFromArgument(c.arguments), QString::fromUtf8(c.path))
        << c.arguments.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
