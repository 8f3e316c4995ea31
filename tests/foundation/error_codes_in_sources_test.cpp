// Every error code the sources can record has a message. The sources are
// read at test time, so a code added anywhere under src/ without a row in the
// message table (or a system text) fails here, not in a user's log as an
// empty reason.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/kt_error_handler.h"
#include "platform/system_error.h"

namespace {

namespace fs = std::filesystem;

// A code and where it was found.
using Codes = std::map<int, std::set<std::string>>;

bool isWord(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }
bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// "-6528001" (spaces allowed after the sign) at text[at], or "0xFF9C6205":
// the value and the length read.
bool readNegative(const std::string& text, std::size_t at, int* value, std::size_t* length) {
  std::size_t i = at;
  if (i >= text.size() || text[i] != '-') return false;
  ++i;
  while (i < text.size() && text[i] == ' ') ++i;
  std::size_t digits = i;
  while (digits < text.size() && isDigit(text[digits])) ++digits;
  if (digits == i || digits - i > 10 || (digits < text.size() && isWord(text[digits]))) return false;
  const long long magnitude = std::stoll(text.substr(i, digits - i));
  if (magnitude > 2147483648LL) return false;
  *value = static_cast<int>(-magnitude);
  *length = digits - at;
  return true;
}

bool readHex(const std::string& text, std::size_t at, int* value, std::size_t* length) {
  if (at + 2 >= text.size() || text[at] != '0' || (text[at + 1] != 'x' && text[at + 1] != 'X')) return false;
  std::size_t end = at + 2;
  while (end < text.size() && isHex(text[end])) ++end;
  if (end == at + 2 || end - at - 2 > 8 || (end < text.size() && isWord(text[end]))) return false;
  *value = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoul(text.substr(at + 2, end - at - 2), nullptr, 16)));
  *length = end - at;
  return true;
}

// The first argument of the call whose "(" is at open: up to the first comma
// or closing parenthesis outside nested brackets.
std::string firstArgument(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(' || c == '<' || c == '[' || c == '{') ++depth;
    if (c == ')' || c == '>' || c == ']' || c == '}') {
      if (depth == 0) return text.substr(open + 1, i - open - 1);
      --depth;
    }
    if (c == ',' && depth == 0) return text.substr(open + 1, i - open - 1);
  }
  return {};
}

std::vector<std::string> identifiers(const std::string& text) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < text.size();) {
    if (isWord(text[i]) && !isDigit(text[i])) {
      std::size_t end = i;
      while (end < text.size() && isWord(text[end])) ++end;
      names.push_back(text.substr(i, end - i));
      i = end;
    } else {
      ++i;
    }
  }
  return names;
}

// Positions where a whole word starts.
std::vector<std::size_t> wordsAt(const std::string& text, const std::string& word) {
  std::vector<std::size_t> at;
  for (std::size_t i = text.find(word); i != std::string::npos; i = text.find(word, i + 1))
    if ((i == 0 || !isWord(text[i - 1])) && (i + word.size() >= text.size() || !isWord(text[i + word.size()])))
      at.push_back(i);
  return at;
}

// "constexpr int kName = -6527004;" or "= static_cast<int>(0xFF9C6205);"
// (static, std:: and any integer type allowed): the name and its value.
void readConstants(const std::string& text, std::map<std::string, std::set<int>>* constants) {
  for (const char* keyword : {"constexpr", "const"}) {
    for (std::size_t at : wordsAt(text, keyword)) {
      const std::size_t semicolon = text.find(';', at);
      if (semicolon == std::string::npos) continue;
      const std::string statement = text.substr(at, semicolon - at);
      const std::size_t equals = statement.find('=');
      if (equals == std::string::npos || statement.find('(') < equals) continue;
      const std::vector<std::string> names = identifiers(statement.substr(0, equals));
      if (names.size() < 3) continue;  // keyword, type, name
      std::string value = statement.substr(equals + 1);
      value.erase(0, value.find_first_not_of(' '));
      int number = 0;
      std::size_t length = 0;
      if (value.rfind("static_cast<", 0) == 0) {
        const std::size_t hex = value.find("0x") != std::string::npos ? value.find("0x") : value.find("0X");
        if (hex == std::string::npos || !readHex(value, hex, &number, &length)) continue;
      } else if (!readNegative(value, 0, &number, &length) || value.find_first_not_of(' ', length) != std::string::npos) {
        continue;
      }
      if (number < 0) (*constants)[names.back()].insert(number);
    }
  }
}

// The codes a set of source texts (file name -> text) can record:
// - every receiver-SDK code written out (-6527xxx to -6529xxx, or as
//   0xFF9Cxxxx), wherever it stands;
// - the negative literal or named constant that SetError is called with
//   (a ternary's both branches); a name counts with every negative value a
//   constant of that name is given anywhere in the sources.
Codes codesIn(const std::map<std::string, std::string>& sources) {
  std::map<std::string, std::set<int>> constants;
  for (const auto& [file, text] : sources) readConstants(text, &constants);
  Codes codes;
  for (const auto& [file, text] : sources) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (i > 0 && isWord(text[i - 1])) continue;
      int value = 0;
      std::size_t length = 0;
      if ((text.compare(i, 3, "-65") == 0 && readNegative(text, i, &value, &length) && value <= -6500000 &&
           value > -6600000) ||
          (readHex(text, i, &value, &length) && (static_cast<std::uint32_t>(value) >> 16) == 0xFF9Cu))
        codes[value].insert(file);
    }
    for (std::size_t at : wordsAt(text, "SetError")) {
      std::size_t open = at + 8;
      while (open < text.size() && text[open] == ' ') ++open;
      if (open >= text.size() || text[open] != '(') continue;
      const std::string argument = firstArgument(text, open);
      // The declaration and definition themselves.
      if (argument.rfind("int ", 0) == 0) continue;
      for (std::size_t i = 0; i < argument.size(); ++i) {
        int value = 0;
        std::size_t length = 0;
        if ((i == 0 || !isWord(argument[i - 1])) && readNegative(argument, i, &value, &length))
          codes[value].insert(file);
      }
      for (const std::string& name : identifiers(argument)) {
        const auto found = constants.find(name);
        if (found == constants.end()) continue;
        for (int value : found->second) codes[value].insert(file);
      }
    }
  }
  return codes;
}

std::map<std::string, std::string> readSources(const fs::path& root) {
  std::map<std::string, std::string> sources;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".h")) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    sources[fs::relative(entry.path(), root).string()] = text.str();
  }
  return sources;
}

// The code's own message, without the details a caller adds.
bool hasMessage(int code) {
  if (const wchar_t* templ = KTErrorHandler::FindMessageTemplate(code)) return templ[0] != L'\0';
  return code != INT32_MIN && !lumacast::platform::systemMessageForWindowsNumber(-code).empty();
}

}  // namespace

TEST(ErrorCodesInSources, ScannerFindsCodesHoweverTheyAreWritten) {
  const std::map<std::string, std::string> sources = {
      {"a.h", "constexpr int kTooBig = -6527098;\nstatic constexpr int kOther = -17;\n"
              "constexpr int kPositive = 10;\nconstexpr int kHex = static_cast<int>(0xFF9C6205);\n"},
      {"b.cpp", "int f() { return SetError(kTooBig, \"x\"); }\n"
                "int g(bool b) { return SetError(b ? kOther : kPositive); }\n"
                "int h() { return SetError(-710); }\n"
                "int i() { return SetError(-plat::windowsNumberFromError(plat::SystemError::InvalidArgument)); }\n"
                "int j(int result) { return SetError(result); }\n"
                "int k() { return SetError(kHex); }\n"
                "  int SetError(int code, const std::wstring& detail1 = std::wstring(),\n"
                "// written out in a table: -6529098\n"},
  };
  const Codes codes = codesIn(sources);
  std::set<int> found;
  for (const auto& entry : codes) found.insert(entry.first);
  EXPECT_EQ(found, (std::set<int>{-6529098, -6528507, -6527098, -710, -17}));
  // A new code without a message is what the next test refuses.
  EXPECT_FALSE(hasMessage(-6527098));
  EXPECT_FALSE(hasMessage(-6529098));
}

TEST(ErrorCodesInSources, EveryCodeTheSourcesRecordHasAMessage) {
  const fs::path root = fs::path(LUMACAST_SOURCE_DIR) / "src";
  ASSERT_TRUE(fs::is_directory(root)) << root;
  const Codes codes = codesIn(readSources(root));
  // The scan sees the codes the senders return when they refuse a frame, a
  // start or a log-in, however each source spells them.
  for (int code : {-6527012, -6527013, -6527014, -6529004, -6529005, -710, -720, -6528507, -32602})
    EXPECT_EQ(codes.count(code), 1u) << code << " not found: the scan misses how it is written";
  EXPECT_GT(codes.size(), 80u);
  for (const auto& [code, files] : codes) {
    std::string where;
    for (const std::string& file : files) where += " " + file;
    EXPECT_TRUE(hasMessage(code)) << code << " has no message; recorded in" << where;
    KTErrorHandler handler;
    handler.SetError(code);
    EXPECT_NE(handler.GetErrorText().rfind(L" [", 0), 0u) << code;
  }
}
