/*
 * Works out, without running anything, which outside programs a command line or shell script
 * starts, and reports those the program list does not name. An argv goes to analyse(), which steps
 * through wrappers with innerCommand(); a script goes to scanScript(), where a ShellScanner splits
 * it into commands for analyse(). The two call each other for sh -c scripts, and a depth passed
 * along bounds that. The list is parsed once per process by programList(). Names missing from it
 * reach reportPeerFailure() once each, unless PATH leads to a file in our own source or build
 * tree.
 */
#include "support/programs.h"

#include "support/peer_process.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>

#include <unistd.h>

namespace testsupport {

namespace {

std::string trim(const std::string& text)
{
    const auto begin = text.find_first_not_of(" \t\r");
    // Text of blanks alone has no start; substr() with npos as its position would throw.
    if (begin == std::string::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

std::vector<std::string> words(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

bool startsWith(const std::string& text, const std::string& prefix)
{
    // Text shorter than the prefix compares unequal instead of throwing, since position 0 is valid
    // even in an empty string.
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string baseName(const std::string& path)
{
    const auto slash = path.rfind('/');
    // "/usr/bin/env" gives "env"; a path ending in a slash gives an empty name, which plainName()
    // refuses.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name a program may have on PATH.
bool plainName(const std::string& word)
{
    // The first character is held to a stricter rule than the rest, so options ("-x"), "[" and "."
    // are refused. The casts matter: isalnum() is undefined for a negative char.
    if (word.empty() || !(std::isalnum(static_cast<unsigned char>(word[0])) || word[0] == '_'))
        return false;
    return std::all_of(word.begin(), word.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '+' || c == '-';
    });
}

// The folders of the system's own programs; anything else with a slash is
// one of ours (a build output, a script of the repository or a test's).
bool systemPath(const std::string& path)
{
    // Each prefix ends in a slash, so a folder whose name just begins alike ("/usrlocal/x") does
    // not match.
    for (const char* prefix : {"/usr/", "/bin/", "/sbin/", "/lib/", "/lib64/", "/opt/"})
        if (startsWith(path, prefix))
            return true;
    return false;
}

// Names the shell runs itself, which need no entry on the list. analyse() leaves them out for a
// plain argv too. exec and command are not in the set, as analyse() handles them by name.
const std::set<std::string>& shellBuiltins()
{
    static const std::set<std::string> names{
        ".", ":", "[", "alias", "bg", "bind", "break", "builtin", "caller", "cd", "compgen", "complete",
        "compopt", "continue", "declare", "dirs", "disown", "echo", "enable", "eval", "exit", "export",
        "false", "fc", "fg", "getopts", "hash", "help", "history", "jobs", "kill", "let", "local", "logout",
        "mapfile", "popd", "printf", "pushd", "pwd", "read", "readarray", "readonly", "return", "set", "shift",
        "shopt", "source", "suspend", "test", "times", "trap", "true", "type", "typeset", "ulimit", "umask",
        "unalias", "unset", "wait"};
    return names;
}

bool shellName(const std::string& name)
{
    return name == "sh" || name == "bash" || name == "dash";
}

// One word of a command as the shell would see it once quotes are gone.
struct Word {
    // For $name and ${...} the expansion stays here as written, so that runsItsArguments() can
    // recognise "$@"; a $(...) or backquoted part adds nothing.
    std::string text;
    bool dynamic = false;  // holds an expansion: its value is not known here
};

// Where a wrapper's own arguments end: the index of the command it runs, or
// argv.size() when it runs none; *script set when it runs a shell script.
std::size_t innerCommand(const std::vector<Word>& argv, std::size_t at, bool* script)
{
    *script = false;
    // The base name is compared, so "/usr/bin/env" is handled like "env".
    const std::string name = baseName(argv[at].text);
    const std::size_t n = argv.size();
    std::size_t i = at + 1;
    // Skips options; those in `withValue` take the next word (unless given as --opt=value).
    auto skipOptions = [&](const std::set<std::string>& withValue) {
        // Stops at the first word that is not an option, which is the command for most wrappers.
        // An empty word also stops it, as it has no first character to look at.
        while (i < n && !argv[i].text.empty() && argv[i].text[0] == '-') {
            const std::string option = argv[i].text;
            ++i;
            if (option == "--")
                break;
            if (withValue.count(option) && i < n)
                ++i;
        }
    };
    if (shellName(name)) {
        // sh [-eux] [-o option] -c script [name args...]
        bool command = false;
        while (i < n && !argv[i].text.empty() && (argv[i].text[0] == '-' || argv[i].text[0] == '+')) {
            const std::string option = argv[i].text;
            ++i;
            // The option's value must be skipped as well: in "sh -o pipefail -c ls" the loop would
            // otherwise stop at "pipefail" and never see -c.
            if (option == "-o" || option == "+o") {
                ++i;
                continue;
            }
            // Letters may be joined, so "-euc" counts as -c too; long options such as "--norc" are
            // kept out by the test of the second character.
            if (option[0] == '-' && option.size() > 1 && option[1] != '-' && option.find('c') != std::string::npos)
                command = true;
        }
        if (command && i < n) {
            *script = true;
            // The index is that of the script's text, not of a program: for "sh -ec ls" it is 2.
            // *script tells the caller to scan that word instead of taking it as a name.
            return i;
        }
        return n;  // a script file: ours
    }
    if (name == "env") {
        skipOptions({"-u", "--unset", "-C", "--chdir", "-S", "--split-string"});
        // Steps over the NAME=value words: in "env LANG=C ffprobe" i goes from 1 to 2. The part
        // before the "=" must look like a name, or the word is taken as the command.
        while (i < n && argv[i].text.find('=') != std::string::npos && plainName(argv[i].text.substr(0, argv[i].text.find('='))))
            ++i;
        return i;
    }
    if (name == "exec") {
        skipOptions({"-a"});
        return i;
    }
    if (name == "command" || name == "nohup" || name == "setsid" || name == "builtin") {
        skipOptions({});
        return i;
    }
    if (name == "nice") {
        skipOptions({"-n", "--adjustment"});
        return i;
    }
    if (name == "stdbuf") {
        skipOptions({"-i", "-o", "-e"});
        return i;
    }
    if (name == "timeout") {
        skipOptions({"-s", "--signal", "-k", "--kill-after"});
        // For "timeout 5 ip" i stands at 1 after the options, so 2 is returned. When nothing
        // follows the duration, i + 1 equals n, which callers read as no command.
        return i < n ? i + 1 : n;  // the duration, then the command
    }
    if (name == "chroot") {
        skipOptions({"--userspec", "--groups"});
        return i < n ? i + 1 : n;  // the new root, then the command
    }
    if (name == "unshare") {
        skipOptions({"--propagation", "-S", "--setuid", "-G", "--setgid", "-R", "--root", "-w", "--wd",
                     "--map-user", "--map-group", "--map-users", "--map-groups", "--monotonic", "--boottime"});
        return i;
    }
    if (name == "nsenter") {
        skipOptions({"-t", "--target", "-S", "--setuid", "-G", "--setgid", "-r", "--root", "-w", "--wd"});
        return i;
    }
    if (name == "runuser" || name == "su" || name == "sudo") {
        // runuser -u USER [--] command / su -c 'script' USER
        for (; i < n; ++i) {
            const std::string& option = argv[i].text;
            if (option == "--") {
                ++i;
                break;
            }
            if (option == "-c" || option == "--command") {
                if (i + 1 < n) {
                    *script = true;
                    // The word after -c is a whole script for a shell, as with sh -c.
                    return i + 1;
                }
                return n;
            }
            if (option == "-u" || option == "-g" || option == "-G" || option == "-s" || option == "--user" ||
                option == "--group" || option == "--shell" || option == "-w") {
                // This moves to the option's value and the loop's own ++i moves past it: "runuser
                // -u bob -- ip" goes from 1 to 3, where "--" leads to 4, the command.
                ++i;
                continue;
            }
            if (option.empty() || option[0] != '-')
                break;
        }
        return i;
    }
    if (name == "xvfb-run") {
        skipOptions({"-e", "--error-file", "-f", "--auth-file", "-n", "--server-num", "-p", "--xauth-protocol",
                     "-s", "--server-args", "-w", "--wait"});
        return i;
    }
    if (name == "dbus-run-session") {
        skipOptions({});
        return i;
    }
    if (name == "ip") {
        // ip [options] netns exec NAME command
        for (std::size_t k = i; k + 2 < n; ++k)
            if (argv[k].text == "netns" && argv[k + 1].text == "exec")
                return k + 3;
        return n;
    }
    // Any other program is taken to start nothing from its arguments.
    return n;
}

// Declared ahead because analyse() and scanScript() call each other.
std::vector<std::string> scanScript(const std::string& script, int depth, std::vector<std::string>* functionArgs);

// The outside programs argv[at...] starts, into *out (in order, with repeats).
void analyse(const std::vector<Word>& argv, std::size_t at, std::vector<std::string>* out, int depth)
{
    // Scripts within scripts are followed down to depth 8; what lies deeper is left out silently.
    if (depth > 8)
        return;
    // Each turn records one program and moves on to the command it wraps: "timeout 5 env A=b
    // ffprobe" yields timeout, env and ffprobe. innerCommand() returns an index beyond `at`, so
    // the loop ends.
    while (at < argv.size()) {
        const Word& word = argv[at];
        if (word.dynamic) {
            // "$SUDO apt-get ...": the word after a variable may be the program.
            if (at + 1 < argv.size() && !argv[at + 1].dynamic && plainName(argv[at + 1].text)) {
                ++at;
                continue;
            }
            // With no plain name after the variable there is nothing to go by, so the rest of the
            // command is given up.
            return;
        }
        const std::string& program = word.text;
        if (program.find('/') != std::string::npos && !systemPath(program))
            return;  // one of ours
        // The list is searched by bare name, so "/usr/bin/ip" is recorded as "ip".
        const std::string name = baseName(program);
        if (!plainName(name))
            return;  // not a program's name ("Types:" in a here-document's data)
        // exec, command and builtin belong to the shell and are not recorded, but the loop still
        // goes on to what they run.
        if (!shellBuiltins().count(name) && name != "exec" && name != "command" && name != "builtin")
            out->push_back(name);
        bool script = false;
        const std::size_t inner = innerCommand(argv, at, &script);
        if (inner >= argv.size())
            return;
        if (script) {
            for (const std::string& p : scanScript(argv[inner].text, depth + 1, nullptr))
                out->push_back(p);
            // Words after the script are its parameters, not commands.
            return;
        }
        at = inner;
    }
}

// A small reader of POSIX shell: enough to find the command words of our
// scripts and of the commands the tests hand to sh -c.
class ShellScanner {
public:
    // Keeps a reference to `text`, which must outlive the scanner.
    ShellScanner(const std::string& text, int depth) : s_(text), depth_(depth) {}

    // Gathers words until an operator or the end of the text closes the command. Direct commands
    // land in `commands` for scanScript() to judge; programs inside substitutions and
    // here-documents go to `programs` while next() reads the words that hold them.
    void run()
    {
        std::vector<Word> command;
        while (true) {
            Token t = next();
            if (t.kind == Token::End) {
                finish(command);
                break;
            }
            if (t.kind == Token::Operator) {
                // A single word followed by "(" may begin a definition, which one more token
                // settles. The body needs no special care: its "{" is skipped as a reserved word
                // and its commands are read like any others.
                if (t.text == "(" && command.size() == 1 && !command[0].dynamic) {
                    // name() { ... }: a function definition
                    Token close = next();
                    if (close.kind == Token::Operator && close.text == ")") {
                        functions.insert(command[0].text);
                        command.clear();
                        continue;
                    }
                    // Not a definition, so the token is put back for next() to return again. An
                    // End token put back counts as none, and next() then finds the end once more.
                    pushBack_ = close;
                }
                finish(command);
                // In "case $x in a|b) ls ;; esac" patterns start after "in" and after each ";;",
                // and ")" ends them. So a and b are dropped, ls is kept, and esac is read where a
                // pattern could stand.
                if (t.text == ";;")
                    casePattern_ = caseDepth_ > 0;
                if (t.text == ")")
                    casePattern_ = false;
                continue;
            }
            if (t.kind == Token::Redirection) {
                // A redirection does not end the command: in ">log ls" log is dropped here and ls
                // still becomes the first word.
                next();  // the file, not a command
                continue;
            }
            // A word.
            if (command.empty()) {
                const std::string& w = t.word.text;
                if (!t.word.dynamic && w == "esac") {
                    caseDepth_ = std::max(0, caseDepth_ - 1);
                    casePattern_ = false;
                    continue;
                }
                if (casePattern_)
                    continue;  // a pattern of case, up to its ")"
                if (!t.word.dynamic) {
                    if (w == "case") {
                        ++caseDepth_;
                        // Passes the subject of the case, which is not a command.
                        skipUntilWord("in");
                        casePattern_ = true;
                        continue;
                    }
                    if (w == "for" || w == "select") {
                        // The names in the loop's list are not commands. After the separator, "do"
                        // is skipped as reserved and the body is read as usual. A substitution in
                        // the list is still recorded, since next() does that.
                        skipUntilSeparator();
                        continue;
                    }
                    if (w == "function") {
                        functions.insert(next().word.text);
                        continue;
                    }
                    if (w == "[[") {
                        // Inside [[ ]] the signs &&, || and < are part of the test; read as usual
                        // they would split it into false commands.
                        skipUntilWord("]]");
                        continue;
                    }
                    static const std::set<std::string> reserved{"if", "then", "else", "elif", "fi", "do", "done",
                                                                "while", "until", "in", "{", "}", "!", "time"};
                    // The command starts after the reserved word: in "if ls" the first word
                    // gathered is ls.
                    if (reserved.count(w))
                        continue;
                    const auto equals = w.find('=');
                    if (equals != std::string::npos && equals > 0 && plainName(w.substr(0, equals)))
                        continue;  // an assignment before the command
                } else if (t.raw.find('=') != std::string::npos &&
                           plainName(t.raw.substr(0, t.raw.find('=')))) {
                    // Programs inside the substitution were already recorded when next() read the
                    // word, so dropping it loses nothing.
                    continue;  // x=$(...): an assignment
                }
            }
            command.push_back(t.word);
        }
    }

    // Just the programs of substitutions and here-documents; scanScript() adds those of
    // `commands`.
    std::vector<std::string> programs;
    std::vector<std::vector<Word>> commands;
    // Names defined anywhere in the text, before or after their use.
    std::set<std::string> functions;

private:
    struct Token {
        // End doubles as the empty state, for a new Token and for pushBack_.
        enum Kind { Word, Operator, Redirection, End } kind = End;
        // The keyword struct is needed: inside Token the plain name Word means the enumerator
        // above.
        struct Word word;
        std::string text;  // operators and redirections
        std::string raw;   // a word as written
    };

    // Empty commands are dropped, so operators in a row or blank lines add nothing.
    void finish(std::vector<Word>& command)
    {
        if (!command.empty())
            commands.push_back(command);
        command.clear();
    }

    // Consumes the word too, or runs to the end of the text when it never comes.
    void skipUntilWord(const std::string& word)
    {
        for (Token t = next(); t.kind != Token::End; t = next())
            if (t.kind == Token::Word && t.word.text == word)
                return;
    }

    void skipUntilSeparator()
    {
        for (Token t = next(); t.kind != Token::End; t = next())
            if (t.kind == Token::Operator && (t.text == ";" || t.text == "\n"))
                return;
    }

    // The text of a balanced $( ... ) or $(( ... )) starting after the
    // opening parenthesis at pos_, which ends after the closing one.
    std::string balanced()
    {
        // The caller has consumed the opening parenthesis. From "a (b) c)" the depth goes 1, 2, 1,
        // 0 and "a (b) c" is returned. Parentheses in quotes, after a backslash or in a comment do
        // not count. An unclosed text is returned up to its end.
        int depth = 1;
        std::string inside;
        char quote = 0;
        while (pos_ < s_.size()) {
            const char c = s_[pos_++];
            if (quote) {
                // In single quotes a backslash is an ordinary character, so just double quotes let
                // it protect the next one.
                if (c == '\\' && quote == '"' && pos_ < s_.size()) {
                    inside += c;
                    inside += s_[pos_++];
                    continue;
                }
                if (c == quote)
                    quote = 0;
                inside += c;
                continue;
            }
            // A # begins a comment only at the start or after a blank; "$#" and "16#ff" keep
            // theirs. The newline is left in place, so the commands on both sides stay apart.
            if (c == '#' && (inside.empty() || std::isspace(static_cast<unsigned char>(inside.back())))) {
                // a comment, to the end of its line
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    ++pos_;
                continue;
            }
            if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '\\' && pos_ < s_.size()) {
                inside += c;
                inside += s_[pos_++];
                continue;
            } else if (c == '(') {
                ++depth;
            } else if (c == ')') {
                if (--depth == 0)
                    return inside;
            }
            inside += c;
        }
        return inside;
    }

    void substitution(const std::string& script)
    {
        // The inner text gets a scanner of its own, one level deeper, so its quotes, cases and
        // here-documents do not disturb this one.
        for (const std::string& p : scanScript(script, depth_ + 1, &nestedFunctionArgs))
            programs.push_back(p);
    }

    // $name, ${...}, $(...), $((...)) at pos_ (just after the '$').
    void expansion(Word& word, std::string& raw)
    {
        word.dynamic = true;
        if (pos_ >= s_.size())
            return;
        const char c = s_[pos_];
        if (c == '(') {
            ++pos_;
            if (pos_ < s_.size() && s_[pos_] == '(') {
                ++pos_;
                raw += "$((" + balanced() + ")";
                // balanced() stops at the first of the two closing parentheses: for "$((1+2))" it
                // returns "1+2" and one ")" is left to step over.
                if (pos_ < s_.size() && s_[pos_] == ')')
                    ++pos_;
                return;
            }
            // Commands inside $(...) do run, so they are scanned at once, whatever becomes of the
            // word.
            const std::string inner = balanced();
            raw += "$(" + inner + ")";
            substitution(inner);
            return;
        }
        if (c == '{') {
            const auto end = s_.find('}', pos_);
            const auto stop = end == std::string::npos ? s_.size() : end + 1;
            raw += "$" + s_.substr(pos_, stop - pos_);
            // The text keeps "${@}" in this form for runsItsArguments().
            word.text += "$" + s_.substr(pos_, stop - pos_);
            pos_ = stop;
            return;
        }
        std::size_t stop = pos_;
        // A name runs as far as letters, digits and underscores go: "$dir/x" takes "$dir" and
        // leaves "/x" to the word.
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            while (stop < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[stop])) || s_[stop] == '_'))
                ++stop;
        } else {
            ++stop;  // $@ $1 $? $$ ...
        }
        raw += "$" + s_.substr(pos_, stop - pos_);
        word.text += "$" + s_.substr(pos_, stop - pos_);
        pos_ = stop;
    }

    void skipHeredocs()
    {
        // Called at a newline: the bodies of the here-documents opened on the
        // line are read as scripts of their own (one that writes a script
        // for later shows its commands; a data body has none that count).
        for (const std::string& delimiter : heredocs_) {
            std::string body;
            while (pos_ < s_.size()) {
                auto end = s_.find('\n', pos_);
                if (end == std::string::npos)
                    end = s_.size();
                const std::string line = s_.substr(pos_, end - pos_);
                // The last line may have no newline; min() then keeps the position from passing
                // the end.
                pos_ = std::min(s_.size(), end + 1);
                // Blanks around the line are ignored, so the indented end line that <<- allows
                // matches as well.
                if (trim(line) == delimiter)
                    break;
                body += line + "\n";
            }
            substitution(body);
        }
        // Each body is read once; a delimiter kept here would swallow text after the next newline.
        heredocs_.clear();
    }

    // Reads one token and moves past it. The order of the tests matters: "((" must come before the
    // operator "(", and a redirection before a word, or the 2 of "2>log" would become an argument.
    Token next()
    {
        if (pushBack_.kind != Token::End) {
            Token t = pushBack_;
            pushBack_ = Token{};
            return t;
        }
        // Blanks, comments and line continuations.
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\r') {
                ++pos_;
            } else if (c == '\\' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '\n') {
                pos_ += 2;
            } else if (c == '#') {
                // Reached just where a token may begin, so the # in "a#b" stays in its word. The
                // newline is left for the next call, as it ends the command.
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    ++pos_;
            } else {
                break;
            }
        }
        Token t;
        if (pos_ >= s_.size())
            return t;
        const char c = s_[pos_];
        if (c == '\n') {
            ++pos_;
            // The bodies are consumed before the newline is returned, so their lines are not taken
            // for commands that follow it.
            skipHeredocs();
            t.kind = Token::Operator;
            t.text = "\n";
            return t;
        }
        if (s_.compare(pos_, 2, "((") == 0) {
            // (( arithmetic )), also for ((...)): no commands
            pos_ += 2;
            t.kind = Token::Word;
            t.raw = "((" + balanced();
            if (pos_ < s_.size() && s_[pos_] == ')')
                ++pos_;
            t.word.text = t.raw + "))";
            t.word.dynamic = true;
            return t;
        }
        // Longer operators stand before their own beginnings, or "&&" would be read as two "&".
        // "&>" is excluded and left to the redirections.
        for (const char* op : {"&&", "||", ";;", "|&", "|", ";", "&", "(", ")"}) {
            if (s_.compare(pos_, std::string(op).size(), op) == 0 &&
                !(std::string(op) == "&" && pos_ + 1 < s_.size() && s_[pos_ + 1] == '>')) {
                pos_ += std::string(op).size();
                t.kind = Token::Operator;
                t.text = op;
                return t;
            }
        }
        // Redirections: [n]> [n]>> < << <<- <<< &> >& [n]>&m
        {
            // pos_ stays put until a redirection sign is found, so digits followed by anything
            // else are still read as a word.
            std::size_t p = pos_;
            while (p < s_.size() && std::isdigit(static_cast<unsigned char>(s_[p])))
                ++p;
            if (p < s_.size() && (s_[p] == '<' || s_[p] == '>' || (s_[p] == '&' && p + 1 < s_.size() && s_[p + 1] == '>'))) {
                std::size_t q = p;
                while (q < s_.size() && (s_[q] == '<' || s_[q] == '>' || s_[q] == '&' || s_[q] == '-' || s_[q] == '|'))
                    ++q;
                t.kind = Token::Redirection;
                t.text = s_.substr(p, q - p);
                pos_ = q;
                // >&2, 2>&1: the target is a descriptor, read here.
                if (!t.text.empty() && t.text.back() == '&' && q < s_.size() &&
                    std::isdigit(static_cast<unsigned char>(s_[q]))) {
                    while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])))
                        ++pos_;
                    // The target is already consumed. Returning the redirection would make run()
                    // drop the next word too, which may belong to the command.
                    return next();
                }
                // A here-document: its body follows the line (skipHeredocs).
                if (t.text == "<<" || t.text == "<<-") {
                    // next() removes quotes, so <<'EOF' stores EOF, the form the end line has. The
                    // token after it is returned, so that "cat <<EOF | grep x" goes on at the
                    // pipe.
                    heredocs_.push_back(next().word.text);
                    return next();
                }
                return t;
            }
        }
        // A word.
        t.kind = Token::Word;
        // Quoted and plain pieces that touch form one word: a"b c"d gives the text "ab cd". An
        // unquoted blank or operator sign ends it.
        while (pos_ < s_.size()) {
            const char ch = s_[pos_];
            if (ch == '(' && !t.raw.empty() && t.raw.back() == '=') {
                // name=( ... ): an array's elements, not a command
                ++pos_;
                // The elements are taken in one piece; as separate tokens, the first would look
                // like a command.
                t.raw += "(" + balanced() + ")";
                t.word.dynamic = true;
                continue;
            }
            if (ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ';' || ch == '&' || ch == '|' ||
                ch == '(' || ch == ')' || ch == '<' || ch == '>')
                break;
            ++pos_;
            if (ch == '\\') {
                if (pos_ < s_.size()) {
                    t.raw += s_[pos_];
                    t.word.text += s_[pos_++];
                }
            } else if (ch == '\'') {
                const auto end = s_.find('\'', pos_);
                const auto stop = end == std::string::npos ? s_.size() : end;
                t.word.text += s_.substr(pos_, stop - pos_);
                // Starts one back to include the opening quote and reaches through the closing
                // one: 'ab' at position 0 has pos_ 1 and stop 3, so 4 characters are copied.
                t.raw += s_.substr(pos_ - 1, stop - pos_ + 2);
                pos_ = std::min(s_.size(), stop + 1);
            } else if (ch == '"') {
                while (pos_ < s_.size() && s_[pos_] != '"') {
                    const char d = s_[pos_++];
                    if (d == '\\' && pos_ < s_.size()) {
                        const char e = s_[pos_++];
                        // In double quotes a backslash disappears only before these four
                        // characters. So sh -c "echo \$x" passes on echo $x, while "\n" keeps both
                        // characters.
                        if (e != '"' && e != '\\' && e != '$' && e != '`')
                            t.word.text += d;
                        t.word.text += e;
                    } else if (d == '$') {
                        expansion(t.word, t.raw);
                    } else if (d == '`') {
                        const auto end = s_.find('`', pos_);
                        const auto stop = end == std::string::npos ? s_.size() : end;
                        substitution(s_.substr(pos_, stop - pos_));
                        t.word.dynamic = true;
                        pos_ = std::min(s_.size(), stop + 1);
                    } else {
                        t.word.text += d;
                    }
                }
                ++pos_;
                t.raw += "\"";
            } else if (ch == '$') {
                if (pos_ < s_.size() && s_[pos_] == '\'') {
                    // $'...'
                    const auto end = s_.find('\'', pos_ + 1);
                    const auto stop = end == std::string::npos ? s_.size() : end;
                    // Escapes are not translated: \n stays a backslash and an n.
                    t.word.text += s_.substr(pos_ + 1, stop - pos_ - 1);
                    pos_ = std::min(s_.size(), stop + 1);
                } else {
                    expansion(t.word, t.raw);
                }
            } else if (ch == '`') {
                const auto end = s_.find('`', pos_);
                const auto stop = end == std::string::npos ? s_.size() : end;
                substitution(s_.substr(pos_, stop - pos_));
                t.word.dynamic = true;
                pos_ = std::min(s_.size(), stop + 1);
            } else {
                t.raw += ch;
                t.word.text += ch;
            }
        }
        return t;
    }

public:
    // Filled by substitution() for the scripts nested in this one; scanScript() passes it on when
    // its caller wants function arguments.
    std::vector<std::string> nestedFunctionArgs;

private:
    const std::string& s_;
    std::size_t pos_ = 0;
    int depth_;
    // The number of case statements open at this point; a ";;" outside them starts no pattern.
    int caseDepth_ = 0;
    // True from "in" or ";;" up to the next ")" or esac, while words are patterns.
    bool casePattern_ = false;
    // Delimiters opened on the current line, in order, as their bodies follow in that order.
    std::vector<std::string> heredocs_;
    // Holds one token at most.
    Token pushBack_;
};

// Follows wrappers as analyse() does until it meets a dynamic word, which decides. "timeout 5
// "$@"" leads to index 2 and is true; "echo "$@"" is false, as echo runs nothing.
bool runsItsArguments(const std::vector<Word>& command, std::size_t at, int depth)
{
    // "$@" where a command goes: as the command, or as a wrapper's.
    while (at < command.size() && depth < 8) {
        const Word& word = command[at];
        if (word.dynamic)
            return word.text == "$@" || word.text == "${@}";
        bool script = false;
        const std::size_t inner = innerCommand(command, at, &script);
        if (inner >= command.size() || script)
            return false;
        at = inner;
        ++depth;
    }
    return false;
}

// Returns the programs in the order found, with repeats. *functionArgs, when given, gets plain
// names passed to the script's functions; these are candidates, not certain programs.
std::vector<std::string> scanScript(const std::string& script, int depth, std::vector<std::string>* functionArgs)
{
    std::vector<std::string> out;
    if (depth > 8)
        return out;
    ShellScanner scanner(script, depth);
    scanner.run();
    // A function of this script called inside a substitution is in here by name, as the inner
    // scanner does not know it; the last step removes it.
    out = scanner.programs;
    // Functions whose body runs their arguments: what their callers pass may
    // be programs. The body is not told apart from the rest here: a
    // function counts when a command of the script runs "$@".
    bool runner = false;
    // A pass of its own, since the next one needs the answer from the first call on, wherever the
    // definition stands.
    for (const auto& command : scanner.commands)
        if (runsItsArguments(command, 0, 0))
            runner = true;
    for (const auto& command : scanner.commands) {
        if (command.empty())
            continue;
        if (!command[0].dynamic && scanner.functions.count(command[0].text)) {
            if (runner && functionArgs)
                for (std::size_t i = 1; i < command.size(); ++i)
                    if (!command[i].dynamic && plainName(command[i].text) && !shellBuiltins().count(command[i].text))
                        functionArgs->push_back(command[i].text);
            // Inside the arguments, a shell or wrapper starts what follows it.
            for (std::size_t i = 1; i < command.size(); ++i) {
                // For "run timeout 5 ffprobe", with run a function, i = 1 finds a wrapper whose
                // command is at 3, so timeout and ffprobe are recorded. Words that wrap nothing
                // are passed over.
                bool script = false;
                if (!command[i].dynamic && innerCommand(command, i, &script) < command.size())
                    analyse(command, i, &out, depth);
            }
            continue;
        }
        analyse(command, 0, &out, depth);
    }
    if (functionArgs)
        functionArgs->insert(functionArgs->end(), scanner.nestedFunctionArgs.begin(), scanner.nestedFunctionArgs.end());
    // The script's own functions are not programs.
    out.erase(std::remove_if(out.begin(), out.end(),
                             [&](const std::string& name) { return scanner.functions.count(name) > 0; }),
              out.end());
    return out;
}

// Keeps the first of each name and the order. insert() copies the name before it is moved out.
std::vector<std::string> unique(std::vector<std::string> names)
{
    std::vector<std::string> out;
    std::set<std::string> seen;
    for (std::string& name : names)
        if (seen.insert(name).second)
            out.push_back(std::move(name));
    return out;
}

// The program's place on PATH, as findProgram finds it (without its check).
std::string onPath(const std::string& name)
{
    const char* path = std::getenv("PATH");
    // An unset and an empty PATH both fall back to the usual folders.
    std::stringstream dirs(path && *path ? path : "/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty entry in PATH stands for the current folder.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

bool ourOwn(const std::string& found)
{
#if defined(LUMACAST_SUPPORT_SOURCE_DIR) && defined(LUMACAST_SUPPORT_BINARY_DIR)
    // The literals are joined by the compiler; the slash keeps out a neighbouring folder whose
    // name just begins the same.
    return startsWith(found, LUMACAST_SUPPORT_SOURCE_DIR "/") || startsWith(found, LUMACAST_SUPPORT_BINARY_DIR "/");
#else
    (void)found;
    // Without both folders defined, nothing counts as ours.
    return false;
#endif
}

void reportUnlisted(const std::vector<std::string>& names, const std::string& how)
{
    // Shared by all calls in the process, so a name is reported once even when several tests or
    // threads start it.
    static std::mutex mutex;
    static std::set<std::string> reported;
    const ProgramList& list = programList();
    for (const std::string& name : names) {
        if (list.find(name))
            continue;
        const std::string found = onPath(name);
        if (!found.empty() && ourOwn(found))
            continue;
        {
            // The lock covers just the set and is released before the report, so a failure handler
            // that leads back here does not deadlock.
            std::lock_guard<std::mutex> lock(mutex);
            if (!reported.insert(name).second)
                continue;
        }
        std::string text = "the test starts \"" + name + "\" (" + how + "), which " + programListPath() +
                           " does not name: add it there with its Debian package, and the package to "
                           "scripts/install-deps";
        // With an unreadable list every name seems to be missing, so the cause is added to the
        // message.
        if (!list.problems.empty())
            text += " (the list could not be read: " + list.problems.front() + ")";
        reportPeerFailure(text);
    }
}

}  // namespace

// The pointer is into the list itself: it is valid only while the list exists and is not added to.
const ListedProgram* ProgramList::find(const std::string& name) const
{
    for (const ListedProgram& program : programs)
        if (program.name == name)
            return &program;
    return nullptr;
}

// A bad line is noted in `problems` and skipped; the lines after it are still read.
ProgramList parseProgramList(const std::string& text)
{
    ProgramList list;
    std::istringstream in(text);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Counted before blank lines are skipped, so the numbers in the messages match the file.
        ++number;
        const auto hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::vector<std::string> fields = words(line);
        if (fields.empty())
            continue;
        if (fields[0] == "@") {
            if (fields.size() < 2) {
                list.problems.push_back("line " + std::to_string(number) + ": a source without its path");
                continue;
            }
            // "@ a.cpp ip ls" stores a.cpp with ip and ls; with the path alone the list of names
            // is empty.
            list.selfStarters.push_back({fields[1], std::vector<std::string>(fields.begin() + 2, fields.end())});
            continue;
        }
        if (fields.size() < 2 || fields.size() > 3 || (fields.size() == 3 && fields[2] != "check-fresh")) {
            list.problems.push_back("line " + std::to_string(number) +
                                    ": not \"program package [check-fresh]\": " + trim(line));
            continue;
        }
        // The first entry for a name stays; the second is only noted as a problem.
        if (list.find(fields[0])) {
            list.problems.push_back("line " + std::to_string(number) + ": " + fields[0] + " is listed twice");
            continue;
        }
        // The check above lets a third field through only when it is "check-fresh", so the count
        // alone gives the flag.
        list.programs.push_back({fields[0], fields[1], fields.size() == 3});
    }
    return list;
}

std::string programListPath()
{
#ifdef LUMACAST_SUPPORT_SOURCE_DIR
    return LUMACAST_SUPPORT_SOURCE_DIR "/tests/support/programs.list";
#else
    // A relative path, so reading the list depends on the folder the test runs in.
    return "tests/support/programs.list";
#endif
}

const ProgramList& programList()
{
    // Read at the first call, which the language makes safe between threads; later changes to the
    // file are not seen.
    static const ProgramList list = [] {
        std::ifstream in(programListPath());
        if (!in) {
            // An unreadable file gives an empty list with one problem instead of an exception, and
            // reportUnlisted() quotes that problem.
            ProgramList unread;
            unread.problems.push_back("cannot read " + programListPath());
            return unread;
        }
        std::stringstream text;
        text << in.rdbuf();
        return parseProgramList(text.str());
    }();
    return list;
}

std::vector<std::string> programsStartedBy(const std::vector<std::string>& argv)
{
    std::vector<Word> words;
    // No shell reads these words, so a "$" in them is an ordinary character and none is dynamic.
    for (const std::string& a : argv)
        words.push_back({a, false});
    std::vector<std::string> out;
    analyse(words, 0, &out, 0);
    return unique(out);
}

std::vector<std::string> shellCommands(const std::string& script)
{
    return unique(scanScript(script, 0, nullptr));
}

std::vector<std::string> shellFunctionArguments(const std::string& script)
{
    std::vector<std::string> args;
    // Only the arguments are wanted; the programs returned are ignored.
    scanScript(script, 0, &args);
    return unique(args);
}

void checkProgramsListed(const std::vector<std::string>& argv)
{
    // The text is built even when there is nothing to report, so argv[0] needs the check for an
    // empty argv.
    reportUnlisted(programsStartedBy(argv), argv.empty() ? std::string() : "as " + argv[0]);
}

void checkShellCommandListed(const std::string& script)
{
    reportUnlisted(shellCommands(script), "in a shell command");
}

}  // namespace testsupport
