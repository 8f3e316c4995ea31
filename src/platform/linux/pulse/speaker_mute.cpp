#include "platform/linux/pulse/speaker_mute.h"

#include "platform/linux/pulse/pulse_client.h"
#include "platform/linux/pulse/pulse_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <sstream>
#include <utility>
#include <vector>

namespace lumacast::platform::pulse {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr char kStateHeader[] = "lumacast-speakers 1";
constexpr size_t kMaxStateBytes = 64 * 1024;
constexpr size_t kMaxMoved = 4096;
constexpr size_t kMaxNameBytes = 512;
// New streams are watched this long for being placed on the user's sink
// (PipeWire's service places a stream a moment after it announced it).
constexpr size_t kMaxNewInputs = 4096;
constexpr auto kNewInputWatch = std::chrono::seconds(2);
// Streams that follow the default sink have followed it once the streams on
// a sink stayed the same this long (PipeWire's session manager moves them a
// moment after the default changed; PulseAudio at once).
constexpr milliseconds kFollowQuiet{150};
// How often ours is made the default sink again, or put in place again,
// before another program that insists is left to win.
constexpr size_t kInsistCount = 3;
constexpr auto kInsistWindow = std::chrono::seconds(60);
// While nothing happens the thread still looks at its requests this often.
constexpr milliseconds kIdleWait{5000};

// What must be put back, as the state file holds it.
struct Saved {
    std::string realSink;
    std::map<uint32_t, std::string> moved;
};

// Sink names as the server gives them: printable, no spaces (the file is
// read back as words).
bool ValidName(const std::string& name)
{
    if (name.empty() || name.size() > kMaxNameBytes)
        return false;
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F)
            return false;
    return true;
}

// The file may be anybody's doing: only a small regular file of ours is
// read, and only well-formed lines count.
bool ReadSaved(const std::string& path, Saved* saved)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size > static_cast<off_t>(kMaxStateBytes)) {
        ::close(fd);
        return false;
    }
    std::string text(static_cast<size_t>(st.st_size), '\0');
    size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, &text[got], text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != kStateHeader)
        return false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string key, name;
        words >> key;
        if (key == "default") {
            if (words >> name && ValidName(name))
                saved->realSink = name;
        } else if (key == "moved") {
            unsigned long index = 0;
            if (words >> index >> name && index < PA_INVALID_INDEX && ValidName(name) &&
                saved->moved.size() < kMaxMoved)
                saved->moved[static_cast<uint32_t>(index)] = name;
        }
    }
    return true;
}

bool WriteSaved(const std::string& path, const Saved& saved)
{
    std::string text = std::string(kStateHeader) + "\n";
    if (ValidName(saved.realSink))
        text += "default " + saved.realSink + "\n";
    for (const auto& [index, name] : saved.moved)
        if (ValidName(name))
            text += "moved " + std::to_string(index) + " " + name + "\n";
    // Whole or not at all: written beside it, then put in its place.
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t put = 0;
    while (put < text.size()) {
        const ssize_t n = ::write(fd, text.data() + put, text.size() - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        put += static_cast<size_t>(n);
    }
    const bool written = ::close(fd) == 0 && put == text.size();
    if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

const SinkInfo* Find(const std::vector<SinkInfo>& sinks, const std::string& name)
{
    for (const SinkInfo& sink : sinks)
        if (sink.name == name)
            return &sink;
    return nullptr;
}

const SinkInfo* FindIndex(const std::vector<SinkInfo>& sinks, uint32_t index)
{
    for (const SinkInfo& sink : sinks)
        if (sink.index == index)
            return &sink;
    return nullptr;
}

std::string DefaultStateFolder()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/')
        return std::string();
    struct stat st {};
    if (::stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode))
        return std::string();
    return runtime;
}

// Module arguments for our sink, in the user's sink's format so that the
// streams moved to it are not converted.
std::string SinkArguments(const SinkInfo& real, bool full)
{
    std::string arguments = std::string("sink_name=") + kMutedSinkName;
    if (!full)
        return arguments;
    if (pa_sample_spec_valid(&real.spec)) {
        arguments += " rate=" + std::to_string(real.spec.rate) + " channels=" + std::to_string(real.spec.channels);
        char map[PA_CHANNEL_MAP_SNPRINT_MAX];
        if (pa_channel_map_valid(&real.map) && real.map.channels == real.spec.channels)
            arguments += std::string(" channel_map=") + pa_channel_map_snprint(map, sizeof map, &real.map);
    }
    arguments += " sink_properties='device.description=\"Lumacast (speakers muted)\"'";
    return arguments;
}

} // namespace

struct SpeakerMute::Impl {
    explicit Impl(Options o)
        : options(std::move(o)), client(options.server, "Lumacast speaker mute"),
          stateFolder(options.stateFolder.empty() ? DefaultStateFolder() : options.stateFolder)
    {
    }

    void run();

    // ---- shared with the callers ----
    Options options;
    PulseClient client;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool want = false;
    bool quit = false;
    // The start is the first request: putting back what an earlier run left.
    uint64_t asked = 1;
    uint64_t settled = 0;
    bool ended = false;
    // Nothing of ours in place and nothing left to put back.
    bool clean = true;
    std::optional<bool> speakers;
    bool shownInPlace = false;
    std::mutex logMutex;
    bool logOpen = true;

    void log(int level, const std::string& text)
    {
        std::lock_guard<std::mutex> lock(logMutex);
        if (!logOpen)
            return;
        if (options.log)
            options.log(level, text);
        else
            ::lumacast::platform::pulse::Log(level, text);
    }
    void closeLog()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        logOpen = false;
    }

private:
    bool connectAndRecover(bool wanted);
    void recover(bool wanted);
    void reconcile(bool wanted);
    void mute();
    void keepInPlace();
    void restore();
    void publish();
    std::optional<std::vector<SinkInfo>> sinksOnceThey(bool holdOurs);
    std::optional<std::vector<SinkInputInfo>> inputsOnceFollowed(const std::vector<uint32_t>& sinks);
    bool nothingLeft() const;
    void settle(uint64_t request);
    bool mayInsist();
    void save();
    void forget();

    // ---- the thread's own ----
    const std::string stateFolder;
    std::string stateFile;
    bool inPlace = false;
    std::string realSink;
    std::map<uint32_t, std::string> moved;
    bool dirty = true;
    bool muteFailed = false;
    bool toldNoSink = false;
    std::map<uint32_t, Clock::time_point> newInputs;
    std::deque<Clock::time_point> insisted;
};

// ---- the thread ----

void SpeakerMute::Impl::run()
{
    milliseconds backoff = options.retry;
    Clock::time_point nextAttempt = Clock::now();
    // The first connection puts back what an earlier run left; so does the
    // first after each request, also when it asks for nothing to be muted.
    bool attempt = true;
    uint64_t handled = 0;
    for (;;) {
        bool wanted = false, quitting = false;
        uint64_t request = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            quitting = quit;
            wanted = want && !quit;
            request = asked;
        }
        if (request != handled) {
            // A new request is tried at once, also one that failed before.
            handled = request;
            dirty = true;
            attempt = true;
            muteFailed = false;
            backoff = options.retry;
            nextAttempt = Clock::now();
        }
        if (!client.connected()) {
            if (inPlace) {
                log(3, "speaker mute: the sound server went away, and our sink with it");
                inPlace = false;
            }
            publish();
            const bool needed = !quitting && (wanted || attempt);
            if (needed && Clock::now() >= nextAttempt) {
                attempt = false;
                if (connectAndRecover(wanted)) {
                    backoff = options.retry;
                    dirty = true;
                    muteFailed = false;
                } else {
                    client.disconnect();
                    nextAttempt = Clock::now() + backoff;
                    backoff = std::min(backoff * 2, options.retry * 10);
                    settle(request);
                    continue;
                }
            } else {
                settle(request);
                if (quitting)
                    break;
                const auto wait = needed ? std::chrono::duration_cast<milliseconds>(nextAttempt - Clock::now())
                                         : kIdleWait;
                client.iterate(std::max(wait, milliseconds(1)));
                continue;
            }
        }
        if (dirty) {
            dirty = false;
            reconcile(wanted);
            publish();
        }
        if (!client.connected())
            continue;
        settle(request);
        if (quitting)
            break;
        if (!dirty)
            client.iterate(kIdleWait);
    }
    client.disconnect();
    const bool nothing = nothingLeft();
    {
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        clean = nothing;
        speakers.reset();
    }
    changed.notify_all();
}

bool SpeakerMute::Impl::connectAndRecover(bool wanted)
{
    if (!client.connect(PulseClient::kRequestLimit))
        return false;
    stateFile = stateFolder.empty() ? std::string() : StateFile(stateFolder, client.serverAddress());
    newInputs.clear();
    const bool subscribed = client.subscribe(
        static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                             PA_SUBSCRIPTION_MASK_SERVER),
        [this](pa_subscription_event_type_t type, uint32_t index) {
            dirty = true;
            if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SINK_INPUT &&
                (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_NEW &&
                newInputs.size() < kMaxNewInputs)
                newInputs.emplace(index, Clock::now());
        });
    if (!subscribed)
        return false;
    recover(wanted);
    return client.connected();
}

// What an earlier run (or connection) left in place: our sink, and the file
// that says what to put back.
void SpeakerMute::Impl::recover(bool wanted)
{
    Saved saved;
    const bool haveFile = !stateFile.empty() && ReadSaved(stateFile, &saved);
    const std::optional<std::vector<SinkInfo>> sinks = client.sinks();
    if (!sinks)
        return;
    if (!Find(*sinks, kMutedSinkName)) {
        if (haveFile) {
            // The server was restarted since: nothing of ours is left in it.
            log(0, "speaker mute: the sound server holds nothing of an earlier run");
            forget();
        }
        return;
    }
    inPlace = true;
    // Without a file this run's own knowledge stands (none after a crash).
    if (haveFile) {
        realSink = saved.realSink;
        moved = saved.moved;
    }
    if (wanted) {
        log(0, "speaker mute: taking over the mute an earlier run left in place");
        return;
    }
    log(0, "speaker mute: putting back the sound set-up an earlier run left muted");
    restore();
}

void SpeakerMute::Impl::reconcile(bool wanted)
{
    if (!wanted) {
        if (inPlace)
            restore();
        return;
    }
    if (inPlace)
        keepInPlace();
    else if (!muteFailed)
        mute();
}

void SpeakerMute::Impl::mute()
{
    const std::optional<std::string> defaultSink = client.defaultSink();
    const std::optional<std::vector<SinkInfo>> sinks = client.sinks();
    if (!defaultSink || !sinks)
        return;
    if (Find(*sinks, kMutedSinkName)) {
        // Ours, though not known as in place (the server kept it while the
        // connection was lost): it stands in already.
        inPlace = true;
        keepInPlace();
        return;
    }
    const SinkInfo* real = Find(*sinks, *defaultSink);
    if (!real) {
        // Tried again when the sinks change (nothing here changed them).
        if (!toldNoSink)
            log(3, "speaker mute: there is no default sink to mute");
        toldNoSink = true;
        return;
    }
    toldNoSink = false;
    realSink = real->name;
    const uint32_t realIndex = real->index;
    moved.clear();
    // Written before the server is changed: a crash from here on is undone
    // at the next start.
    save();
    std::optional<uint32_t> module = client.loadModule("module-null-sink", SinkArguments(*real, true));
    if (!module && client.connected())
        module = client.loadModule("module-null-sink", SinkArguments(*real, false));
    if (!module) {
        if (client.connected()) {
            log(3, "speaker mute: the sound server does not give us a null sink; the speakers play");
            muteFailed = true;
            forget();
        }
        return;
    }
    const std::optional<std::vector<SinkInfo>> withOurs = sinksOnceThey(true);
    const SinkInfo* ours = withOurs ? Find(*withOurs, kMutedSinkName) : nullptr;
    if (!ours || !client.setDefaultSink(kMutedSinkName)) {
        if (client.connected()) {
            log(3, "speaker mute: our sink could not be made the default; the speakers play");
            client.unloadModule(*module);
            muteFailed = true;
            forget();
        }
        return;
    }
    inPlace = true;
    const uint32_t oursIndex = ours->index;
    // Streams that follow the default sink move with it; those bound to the
    // user's sink are moved here (and so bound to ours).
    const std::optional<std::vector<SinkInputInfo>> inputs = inputsOnceFollowed({realIndex});
    if (!inputs)
        return;
    size_t failed = 0;
    for (const SinkInputInfo& input : *inputs) {
        if (input.sink != realIndex)
            continue;
        if (client.moveSinkInput(input.index, oursIndex))
            moved[input.index] = realSink;
        else
            ++failed;
    }
    newInputs.clear();
    save();
    size_t playing = 0;
    if (const std::optional<std::vector<SinkInputInfo>> now = client.sinkInputs())
        playing = static_cast<size_t>(std::count_if(now->begin(), now->end(),
                                                     [&](const SinkInputInfo& i) { return i.sink == oursIndex; }));
    log(0, "speaker mute: the PC's sound plays on our sink instead of " + realSink + " (" +
               std::to_string(playing) + " streams now)");
    if (failed)
        log(3, "speaker mute: " + std::to_string(failed) + " streams would not move and still play on " + realSink);
}

void SpeakerMute::Impl::keepInPlace()
{
    const std::optional<std::string> defaultSink = client.defaultSink();
    const std::optional<std::vector<SinkInfo>> sinks = client.sinks();
    const std::optional<std::vector<SinkInputInfo>> inputs = client.sinkInputs();
    if (!defaultSink || !sinks || !inputs)
        return;
    const SinkInfo* ours = Find(*sinks, kMutedSinkName);
    if (!ours) {
        // Unloaded by somebody else; its streams went to the server's choice.
        inPlace = false;
        moved.clear();
        forget();
        if (mayInsist()) {
            log(3, "speaker mute: our sink was removed; muting again");
            mute();
        } else {
            log(3, "speaker mute: our sink keeps being removed; the speakers play");
            muteFailed = true;
        }
        return;
    }
    bool changedState = false;
    if (*defaultSink != kMutedSinkName) {
        const SinkInfo* chosen = Find(*sinks, *defaultSink);
        if (chosen && chosen->name != realSink) {
            // The user's choice is what is put back at the end.
            realSink = chosen->name;
            changedState = true;
        }
        if (mayInsist()) {
            log(0, "speaker mute: the default sink became " + *defaultSink + "; it is put back at the end");
            client.setDefaultSink(kMutedSinkName);
        } else {
            log(3, "speaker mute: another program keeps choosing the default sink; the speakers play");
        }
    }
    // Streams that started on the user's sink by name. Streams the user
    // moved there since are left where the user wants them.
    const SinkInfo* real = realSink.empty() ? nullptr : Find(*sinks, realSink);
    const auto now = Clock::now();
    for (auto it = newInputs.begin(); it != newInputs.end();) {
        const uint32_t index = it->first;
        const auto input = std::find_if(inputs->begin(), inputs->end(),
                                        [index](const SinkInputInfo& i) { return i.index == index; });
        if (input != inputs->end() && real && input->sink == real->index) {
            if (client.moveSinkInput(index, ours->index)) {
                moved[index] = realSink;
                changedState = true;
            }
            it = newInputs.erase(it);
        } else if (input == inputs->end() || now - it->second > kNewInputWatch) {
            it = newInputs.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = moved.begin(); it != moved.end();) {
        const bool alive = std::any_of(inputs->begin(), inputs->end(),
                                       [&](const SinkInputInfo& i) { return i.index == it->first; });
        if (alive) {
            ++it;
        } else {
            it = moved.erase(it);
            changedState = true;
        }
    }
    if (changedState)
        save();
}

void SpeakerMute::Impl::restore()
{
    std::optional<std::vector<SinkInfo>> sinks = client.sinks();
    std::optional<std::vector<SinkInputInfo>> inputs = client.sinkInputs();
    const std::optional<std::string> defaultSink = client.defaultSink();
    if (!sinks || !inputs || !defaultSink)
        return;
    std::vector<uint32_t> ours;
    for (const SinkInfo& sink : *sinks)
        if (sink.name == kMutedSinkName)
            ours.push_back(sink.index);
    const auto onOurs = [&ours](const SinkInputInfo& input) {
        return std::find(ours.begin(), ours.end(), input.sink) != ours.end();
    };
    if (!ours.empty()) {
        // The streams that were moved go back first, while ours is still the
        // default, so that each is bound to its sink again as it was.
        for (const SinkInputInfo& input : *inputs) {
            const auto from = moved.find(input.index);
            if (!onOurs(input) || from == moved.end())
                continue;
            const SinkInfo* back = Find(*sinks, from->second);
            if (back && back->name != kMutedSinkName)
                client.moveSinkInput(input.index, back->index);
        }
        if (*defaultSink == kMutedSinkName) {
            const SinkInfo* real = realSink.empty() ? nullptr : Find(*sinks, realSink);
            if (real)
                client.setDefaultSink(real->name);
            else
                log(3, "speaker mute: the sink to put back as the default is gone; the server chooses one");
        }
        // The rest follow the default sink (those that came while muted);
        // what is still on ours then is moved.
        inputs = inputsOnceFollowed(ours);
        const std::optional<std::string> nowDefault = client.defaultSink();
        sinks = client.sinks();
        if (!nowDefault || !inputs || !sinks)
            return;
        const SinkInfo* target = *nowDefault == kMutedSinkName ? nullptr : Find(*sinks, *nowDefault);
        if (target)
            for (const SinkInputInfo& input : *inputs)
                if (onOurs(input))
                    client.moveSinkInput(input.index, target->index);
        for (uint32_t index : ours) {
            const SinkInfo* sink = FindIndex(*sinks, index);
            if (sink && sink->ownerModule != PA_INVALID_INDEX)
                client.unloadModule(sink->ownerModule);
        }
        sinks = sinksOnceThey(false);
        if (!sinks)
            return;
        if (Find(*sinks, kMutedSinkName)) {
            log(3, "speaker mute: our sink could not be removed");
            return;
        }
    }
    log(0, "speaker mute: ended" + (realSink.empty() ? std::string() : "; " + realSink + " plays again"));
    inPlace = false;
    moved.clear();
    realSink.clear();
    forget();
}

// The streams, once those on these sinks stayed the same for a moment (or
// none is left on them), within a bound.
std::optional<std::vector<SinkInputInfo>> SpeakerMute::Impl::inputsOnceFollowed(const std::vector<uint32_t>& on)
{
    const auto deadline = Clock::now() + PulseClient::kRequestLimit;
    std::vector<uint32_t> last;
    auto since = Clock::now();
    for (bool first = true;; first = false) {
        std::optional<std::vector<SinkInputInfo>> inputs = client.sinkInputs();
        if (!inputs)
            return inputs;
        std::vector<uint32_t> there;
        for (const SinkInputInfo& input : *inputs)
            if (std::find(on.begin(), on.end(), input.sink) != on.end())
                there.push_back(input.index);
        const auto now = Clock::now();
        if (first || there != last) {
            last = there;
            since = now;
        }
        if (there.empty() || now - since >= kFollowQuiet || now >= deadline)
            return inputs;
        client.iterate(milliseconds(20));
    }
}

// The sinks, once ours is among them (or gone from them): PipeWire's
// PulseAudio service answers a module's loading or unloading before its
// sink comes or goes.
std::optional<std::vector<SinkInfo>> SpeakerMute::Impl::sinksOnceThey(bool holdOurs)
{
    const auto deadline = Clock::now() + PulseClient::kRequestLimit;
    for (;;) {
        std::optional<std::vector<SinkInfo>> sinks = client.sinks();
        if (!sinks || (Find(*sinks, kMutedSinkName) != nullptr) == holdOurs || Clock::now() >= deadline)
            return sinks;
        client.iterate(milliseconds(20));
    }
}

void SpeakerMute::Impl::publish()
{
    std::optional<bool> now;
    if (client.connected()) {
        if (inPlace) {
            now = true;
        } else {
            const std::optional<std::string> defaultSink = client.defaultSink();
            const std::optional<std::vector<SinkInfo>> sinks = client.sinks();
            if (defaultSink && sinks) {
                const SinkInfo* sink = Find(*sinks, *defaultSink);
                now = sink && sink->muted;
            }
        }
    }
    const bool nothing = nothingLeft();
    std::lock_guard<std::mutex> lock(mutex);
    speakers = now;
    shownInPlace = inPlace && client.connected();
    clean = nothing;
}

// A file left means a put-back that has not happened yet (the server went
// away or did not answer).
bool SpeakerMute::Impl::nothingLeft() const
{
    struct stat st {};
    return !inPlace && (stateFile.empty() || ::lstat(stateFile.c_str(), &st) != 0);
}

void SpeakerMute::Impl::settle(uint64_t request)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        settled = std::max(settled, request);
    }
    changed.notify_all();
}

bool SpeakerMute::Impl::mayInsist()
{
    const auto now = Clock::now();
    while (!insisted.empty() && now - insisted.front() > kInsistWindow)
        insisted.pop_front();
    if (insisted.size() >= kInsistCount)
        return false;
    insisted.push_back(now);
    return true;
}

void SpeakerMute::Impl::save()
{
    if (stateFile.empty())
        return;
    Saved saved;
    saved.realSink = realSink;
    saved.moved = moved;
    if (!WriteSaved(stateFile, saved))
        log(3, "speaker mute: could not write " + stateFile + ": " + std::strerror(errno));
}

void SpeakerMute::Impl::forget()
{
    if (!stateFile.empty())
        ::unlink(stateFile.c_str());
}

// ---- the handle ----

SpeakerMute::SpeakerMute(Options options) : impl_(std::make_shared<Impl>(std::move(options)))
{
    std::shared_ptr<Impl> impl = impl_;
    thread_ = std::thread([impl] { impl->run(); });
}

SpeakerMute::~SpeakerMute()
{
    if (thread_.joinable())
        stop(std::chrono::seconds(10));
}

void SpeakerMute::setMuted(bool muted)
{
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (impl_->quit)
            return;
        impl_->want = muted;
        ++impl_->asked;
    }
    impl_->client.wakeup();
}

std::optional<bool> SpeakerMute::speakersMuted() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->speakers;
}

bool SpeakerMute::inPlace() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->shownInPlace;
}

bool SpeakerMute::putBack() const
{
    std::lock_guard<std::mutex> lock(impl_->mutex);
    return impl_->clean;
}

bool SpeakerMute::waitSettled(std::chrono::milliseconds limit) const
{
    std::unique_lock<std::mutex> lock(impl_->mutex);
    const uint64_t request = impl_->asked;
    return impl_->changed.wait_for(lock, limit,
                                   [&] { return impl_->settled >= request || impl_->ended; });
}

bool SpeakerMute::stop(std::chrono::milliseconds limit)
{
    if (!thread_.joinable())
        return true;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->quit = true;
        impl_->want = false;
        ++impl_->asked;
    }
    impl_->client.wakeup();
    bool ended = false;
    bool putBack = false;
    {
        std::unique_lock<std::mutex> lock(impl_->mutex);
        ended = impl_->changed.wait_for(lock, limit, [&] { return impl_->ended; });
        putBack = impl_->clean;
    }
    if (ended) {
        thread_.join();
        return putBack;
    }
    // Still waiting on the server: it ends by itself, and writes no more.
    impl_->closeLog();
    thread_.detach();
    return false;
}

std::string SpeakerMute::StateFile(const std::string& folder, const std::string& serverAddress)
{
    // One file per server, so that runs against different servers never
    // put back each other's set-up.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : serverAddress) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "lumacast-speakers-%016llx.state", static_cast<unsigned long long>(hash));
    return folder + "/" + name;
}

} // namespace lumacast::platform::pulse
