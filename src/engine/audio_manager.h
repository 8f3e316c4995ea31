#pragma once
// The playback side as the desktop client asks about it: whether the PC's
// sound may be switched to a receiver. On this system the sound is captured
// from the playback device's monitor, so it always may; nothing is changed
// on the system.
class AudioManager {
 public:
  virtual ~AudioManager() = default;
  virtual void initialize() = 0;
  virtual bool isDefaultDeviceVirtual() = 0;
  // Whether the sound may go to a receiver.
  virtual bool canSwitchAudio() = 0;
  virtual void release() = 0;
};

class WinAudioManager : public AudioManager {
 public:
  void initialize() override {}
  bool isDefaultDeviceVirtual() override { return false; }
  bool canSwitchAudio() override { return true; }
  void release() override {}
};
