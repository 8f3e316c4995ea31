// Mutes the speakers of the sound server in PULSE_SERVER, says "muted" and
// waits to be killed: a program that ends without putting them back.
//   speaker_mute_holder <state folder, or "-" for none>

#include "platform/linux/pulse/speaker_mute.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    using lumacast::platform::pulse::SpeakerMute;
    if (argc != 2)
        return 2;
    SpeakerMute::Options options;
    const char* server = std::getenv("PULSE_SERVER");
    options.server = server ? server : "";
    options.stateFolder = std::string(argv[1]) == "-" ? "/nonexistent-state-folder" : argv[1];
    auto* mute = new SpeakerMute(options);  // never ended: killed while muted
    mute->setMuted(true);
    if (!mute->waitSettled(std::chrono::seconds(30)) || !mute->inPlace()) {
        std::puts("not muted");
        return 1;
    }
    std::puts("muted");
    std::fflush(stdout);
    for (;;)
        pause();
}
