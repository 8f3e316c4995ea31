/*
 * Keeps a small registry of keys and typed values in one text file. Each read loads and parses the
 * whole file into a Tree and looks there; each write or delete loads, changes and saves it again,
 * so only the file name is kept between calls. Parse and Serialize convert between the Tree and
 * text made of [key] lines, each followed by its "name"=value lines. Names compare without regard
 * to case because the maps are keyed by lower-case text, with the original spelling kept beside
 * it.
 */
#include "platform/registry.h"

#include "platform/linux/kit/settings_text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace lumacast::platform::registry {
namespace {

constexpr size_t kMaxFileSize = 4 << 20;

enum class Type { Dword, Binary, Text };

struct Value {
    std::string name;
    Type type = Type::Binary;
    std::vector<uint8_t> data;  // a dword little-endian, text without its terminator
};

struct Key {
    std::string name;  // as first written, with its root
    std::map<std::string, Value> values;  // by lower-case name
};

using Tree = std::map<std::string, Key>;  // by lower-case path

// Guards gFile and is held over a whole load, change and save. It is not recursive: FileName, Load
// and Save expect it held and must not take it themselves.
std::mutex gMutex;
std::string gFile;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string FullPath(Root root, const std::string& key)
{
    std::string path = root == Root::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
    std::string rest = key;
    while (!rest.empty() && rest.front() == '\\')
        rest.erase(0, 1);
    while (!rest.empty() && rest.back() == '\\')
        rest.pop_back();
    if (!rest.empty())
        path += "\\" + rest;
    return path;
}

std::string DefaultFile()
{
    std::string base;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/')
        base = config;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/lumacast/system-settings.reg";
}

std::string FileName()
{
    // The default is worked out at first use and then kept; setting an empty path has it worked
    // out anew.
    if (gFile.empty())
        gFile = DefaultFile();
    return gFile;
}

std::string Quote(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        // Parse reads by line, so a line break inside a text has to be written as an escape.
        if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out + "\"";
}

// Reads a quoted text at `pos`; false when it is not one.
bool Unquote(const std::string& line, size_t* pos, std::string* text)
{
    if (*pos >= line.size() || line[*pos] != '"')
        return false;
    text->clear();
    for (size_t i = *pos + 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            *pos = i + 1;
            return true;
        }
        // An escaped character other than n stands for itself, which covers the quote and the
        // backslash that Quote escapes.
        if (c == '\\' && i + 1 < line.size()) {
            c = line[++i];
            if (c == 'n')
                c = '\n';
        }
        *text += c;
    }
    return false;
}

bool ParseValue(const std::string& line, Value* value)
{
    size_t pos = 0;
    if (!Unquote(line, &pos, &value->name) || pos >= line.size() || line[pos] != '=')
        return false;
    const std::string rest = line.substr(pos + 1);
    if (rest.rfind("dword:", 0) == 0) {
        const std::string digits = rest.substr(6);
        // Checked first because stoul throws on text without a number and would accept signs or
        // fewer digits. The digits 00000102 become the bytes 02 01 00 00.
        if (digits.size() != 8 || digits.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return false;
        const uint32_t number = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        value->type = Type::Dword;
        value->data = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                       static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
        return true;
    }
    if (rest.rfind("hex:", 0) == 0) {
        value->type = Type::Binary;
        value->data.clear();
        std::string bytes = rest.substr(4);
        // Two digits per byte with commas between: 01,ff gives 1 and 255. Nothing after the prefix
        // is an empty value, and a comma at the end is accepted.
        for (size_t i = 0; i < bytes.size();) {
            if (i + 2 > bytes.size() || !std::isxdigit(static_cast<unsigned char>(bytes[i])) ||
                !std::isxdigit(static_cast<unsigned char>(bytes[i + 1])))
                return false;
            value->data.push_back(static_cast<uint8_t>(std::stoul(bytes.substr(i, 2), nullptr, 16)));
            i += 2;
            if (i < bytes.size() && bytes[i++] != ',')
                return false;
        }
        return true;
    }
    std::string text;
    size_t textPos = 0;
    if (!Unquote(rest, &textPos, &text) || textPos != rest.size())
        return false;
    value->type = Type::Text;
    value->data.assign(text.begin(), text.end());
    return true;
}

// Malformed lines are skipped: the file is the user's own, but a damaged
// one must not stop the program.
Tree Parse(std::istream& in)
{
    Tree tree;
    std::string line;
    Key* current = nullptr;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            const std::string name = line.substr(1, line.size() - 2);
            // A key that appears twice is merged under its first spelling. The pointer stays good
            // as the tree grows, because std::map does not move its elements.
            current = &tree[Lower(name)];
            if (current->name.empty())
                current->name = name;
            continue;
        }
        Value value;
        // Lines before the first key, such as the title, are dropped here. A repeated name
        // replaces the earlier value. std::move alone moves nothing, so value.name is still whole
        // when Lower reads it.
        if (current && ParseValue(line, &value))
            current->values[Lower(value.name)] = std::move(value);
    }
    return tree;
}

// A missing, oversized or not regular file counts as an empty tree, so lookups in it report not
// found.
Tree Load()
{
    const std::string file = FileName();
    struct stat st {};
    if (stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<size_t>(st.st_size) > kMaxFileSize)
        return {};
    std::ifstream in(file);
    return Parse(in);
}

std::string Hex(uint8_t byte)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

std::string Serialize(const Tree& tree)
{
    std::ostringstream out;
    out << "Lumacast system settings\n";
    for (const auto& [lower, key] : tree) {
        // Written even for a key without values, so that the key still exists after the next load.
        out << "\n[" << key.name << "]\n";
        for (const auto& [lowerName, value] : key.values) {
            out << Quote(value.name) << "=";
            if (value.type == Type::Dword && value.data.size() == 4) {
                char number[16];
                // The top byte is made unsigned first, since shifting 0x80 or more by 24 would
                // reach the sign bit of an int.
                std::snprintf(number, sizeof number, "dword:%08x",
                              value.data[0] | value.data[1] << 8 | value.data[2] << 16 |
                                  static_cast<uint32_t>(value.data[3]) << 24);
                out << number;
            } else if (value.type == Type::Text) {
                out << Quote(std::string(value.data.begin(), value.data.end()));
            } else {
                out << "hex:";
                for (size_t i = 0; i < value.data.size(); ++i)
                    out << (i ? "," : "") << Hex(value.data[i]);
            }
            out << "\n";
        }
    }
    return out.str();
}

uint32_t Save(const Tree& tree)
{
    const std::string file = FileName();
    const std::string folder = file.substr(0, file.find_last_of('/'));
    // Create missing folders for this user alone.
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        // The result is ignored because the folder may already exist; a real failure shows when
        // mkstemp cannot create its file.
        mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            break;
    }
    const std::string text = Serialize(tree);
    // The text goes to a temporary file in the same folder, which rename then puts in place in one
    // step, so a reader sees the old file or the whole new one.
    std::string temp = file + ".XXXXXX";
    const int fd = mkstemp(temp.data());  // mode 0600
    if (fd < 0)
        return kErrorAccessDenied;
    bool ok = fchmod(fd, 0600) == 0;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    // fsync comes before the rename, so that the name does not point to unwritten data after a
    // crash. Both calls stand left of && so that they run, and the descriptor is closed, even
    // after an error.
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (!ok || rename(temp.c_str(), file.c_str()) != 0) {
        unlink(temp.c_str());
        return kErrorWriteFault;
    }
    return kSuccess;
}

// The pointer leads into tree, so it is good only while that tree lives and keeps the value.
const Value* Find(const Tree& tree, Root root, const std::string& key, const std::string& name)
{
    auto k = tree.find(Lower(FullPath(root, key)));
    if (k == tree.end())
        return nullptr;
    auto v = k->second.values.find(Lower(name));
    return v == k->second.values.end() ? nullptr : &v->second;
}

// Existing keys keep their values and first spelling. For HKEY_CURRENT_USER\Software\App the loop
// adds the root and HKEY_CURRENT_USER\Software, and the full path follows after it.
Key& CreateKey(Tree& tree, Root root, const std::string& key)
{
    const std::string path = FullPath(root, key);
    // Parents exist as keys of their own, as the registry creates them.
    for (size_t slash = path.find('\\'); slash != std::string::npos;
         slash = path.find('\\', slash + 1)) {
        Key& parent = tree[Lower(path.substr(0, slash))];
        if (parent.name.empty())
            parent.name = path.substr(0, slash);
    }
    Key& k = tree[Lower(path)];
    if (k.name.empty())
        k.name = path;
    return k;
}

uint32_t Write(Root root, const std::string& key, const std::string& name, Type type,
               std::vector<uint8_t> data)
{
    // Held from load to save; otherwise two threads could load the same tree and the later save
    // would lose the other's change.
    std::lock_guard<std::mutex> lock(gMutex);
    Tree tree = Load();
    Value& value = CreateKey(tree, root, key).values[Lower(name)];
    value.name = name;
    value.type = type;
    value.data = std::move(data);
    return Save(tree);
}

} // namespace

namespace detail {

// Runs text through Parse and Serialize without touching the settings file or the lock, so
// malformed lines vanish and keys come out sorted. The count in values is taken after repeated
// names are merged.
std::string NormalizeSettingsText(const std::string& text, size_t* values)
{
    std::istringstream in(text);
    const Tree tree = Parse(in);
    if (values) {
        *values = 0;
        for (const auto& [path, key] : tree)
            *values += key.values.size();
    }
    return Serialize(tree);
}

} // namespace detail

void SetSettingsFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gMutex);
    gFile = path;
}

std::string SettingsFile()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return FileName();
}

// The output is written only on success, as in the other read functions.
uint32_t ReadDword(Root root, const std::string& key, const std::string& name, uint32_t* value)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const Tree tree = Load();
    const Value* v = Find(tree, root, key, name);
    if (!v)
        return kErrorFileNotFound;
    if (v->type != Type::Dword || v->data.size() != 4)
        return kErrorInvalidData;
    *value = v->data[0] | v->data[1] << 8 | v->data[2] << 16 | static_cast<uint32_t>(v->data[3]) << 24;
    return kSuccess;
}

// The type is not checked: a dword of 258 comes back as the bytes 02 01 00 00.
uint32_t ReadBinary(Root root, const std::string& key, const std::string& name,
                    std::vector<uint8_t>* value)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const Tree tree = Load();
    const Value* v = Find(tree, root, key, name);
    if (!v)
        return kErrorFileNotFound;
    *value = v->data;
    return kSuccess;
}

uint32_t ReadText(Root root, const std::string& key, const std::string& name, std::string* value)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const Tree tree = Load();
    const Value* v = Find(tree, root, key, name);
    if (!v)
        return kErrorFileNotFound;
    if (v->type != Type::Text)
        return kErrorInvalidData;
    value->assign(v->data.begin(), v->data.end());
    return kSuccess;
}

uint32_t WriteDword(Root root, const std::string& key, const std::string& name, uint32_t value)
{
    return Write(root, key, name, Type::Dword,
                 {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)});
}

uint32_t WriteBinary(Root root, const std::string& key, const std::string& name,
                     const std::vector<uint8_t>& value)
{
    return Write(root, key, name, Type::Binary, value);
}

uint32_t WriteText(Root root, const std::string& key, const std::string& name,
                   const std::string& value)
{
    return Write(root, key, name, Type::Text, std::vector<uint8_t>(value.begin(), value.end()));
}

uint32_t DeleteTree(Root root, const std::string& key, bool keepKey)
{
    std::lock_guard<std::mutex> lock(gMutex);
    Tree tree = Load();
    const std::string path = Lower(FullPath(root, key));
    auto it = tree.find(path);
    if (it == tree.end())
        return kErrorFileNotFound;
    // Copied now, as the loop below erases the entry it belongs to.
    const std::string name = it->second.name;
    for (auto k = tree.begin(); k != tree.end();) {
        // The added backslash limits the match to keys below this one: deleting App leaves AppData
        // alone.
        if (k->first == path || k->first.rfind(path + "\\", 0) == 0)
            k = tree.erase(k);
        else
            ++k;
    }
    // The key comes back without values or subkeys, in its old spelling.
    if (keepKey)
        tree[path].name = name;
    return Save(tree);
}

// A key counts even without values, as do the parents CreateKey adds.
bool KeyExists(Root root, const std::string& key)
{
    std::lock_guard<std::mutex> lock(gMutex);
    const Tree tree = Load();
    return tree.count(Lower(FullPath(root, key))) != 0;
}

} // namespace lumacast::platform::registry
