#include "frontends/sound/sound_output.h"

#include <SDL.h>
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

#include "frontends/sound/engine.h"

namespace zl {
namespace sound {

namespace {

// ALSA's library prints its own complaints to standard error when it finds
// no card (a dozen lines, over whatever the terminal front end shows). SDL
// loads it by name at run time; giving it a quiet error handler first keeps
// the failure to the one notice, with the reason SDL reports.
extern "C" void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsaMessages() {
  using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
  void* lib = dlopen("libasound.so.2", RTLD_NOW);
  if (!lib) return;  // no ALSA here: nothing to silence
  if (auto set = reinterpret_cast<int (*)(Handler)>(dlsym(lib, "snd_lib_error_set_handler"))) set(&QuietAlsaErrors);
  // The handle stays open: the handler must outlive every ALSA call.
}

int64_t SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

class Device {
 public:
  Device(Machine& m, std::recursive_mutex& lock, const SoundOptions& o) : m_(m), lock_(lock) {
    std::string why;
    if (o.mute) why = "muted";
    if (o.mute || !OpenDevice(o, why)) {
      engine_ = std::make_unique<Engine>(m_, MakeOpl2Chip(), &lock_, EngineConfig{});
      m_.opl.Attach(engine_.get());
      clock_ = std::thread([this] { ClockLoop(); });
      if (o.notice) o.notice("no sound: " + why);
      return;
    }
    SDL_PauseAudioDevice(dev_, 0);
  }

  ~Device() {
    if (dev_ != 0) {
      SDL_CloseAudioDevice(dev_);  // returns once the callback has finished
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    if (clock_.joinable()) {
      {
        std::lock_guard<std::mutex> g(clockMu_);
        stop_ = true;
      }
      clockCv_.notify_all();
      clock_.join();
    }
    if (m_.opl.sink() == engine_.get()) m_.opl.Attach(nullptr);
  }

  bool HasDevice() const { return dev_ != 0; }

  SoundStats Stats() const {
    SoundStats s;
    s.device = dev_ != 0;
    s.driver = driver_;
    s.deviceRate = rate_;
    s.deviceFrames = frames_;
    s.callbacks = callbacks_.load(std::memory_order_relaxed);
    s.late = late_.load(std::memory_order_relaxed);
    s.overlong = overlong_.load(std::memory_order_relaxed);
    s.ticks = engine_->ticks();
    s.chipSamples = engine_->chipPosition();
    return s;
  }

  ChannelLevels Levels() { return engine_->Levels(); }

  void SetPaused(bool paused) {
    if (dev_ != 0) {
      SDL_PauseAudioDevice(dev_, paused ? 1 : 0);
      return;
    }
    {
      std::lock_guard<std::mutex> g(clockMu_);
      paused_ = paused;
    }
    clockCv_.notify_all();
  }

  void SetObserver(SoundOutput::OutputObserver o) {
    std::lock_guard<std::mutex> g(observerMu_);
    observer_ = std::move(o);
  }

 private:
  bool OpenDevice(const SoundOptions& o, std::string& why) {
    SilenceAlsaMessages();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      why = std::string("no audio driver (") + SDL_GetError() + ")";
      return false;
    }
    SDL_AudioSpec want{}, have{};
    want.freq = int(o.deviceRate);
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = o.deviceFrames;
    want.callback = &Device::Callback;
    want.userdata = this;
    // The rate may change (we resample to whatever the device runs at); the
    // format, channel count and buffer size are converted by SDL if needed.
    const SDL_AudioDeviceID dev =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (dev == 0) {
      why = std::string("the audio device would not open (") + SDL_GetError() + ")";
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver ? driver : "";
    rate_ = uint32_t(have.freq);
    frames_ = have.samples;
    bufferNs_ = int64_t(frames_) * 1'000'000'000 / rate_;
    engine_ = std::make_unique<Engine>(m_, MakeOpl2Chip(), &lock_, EngineConfig{.outputRate = rate_, .blockDc = true});
    m_.opl.Attach(engine_.get());
    dev_ = dev;  // the callback only starts when the device is unpaused
    return true;
  }

  static void SDLCALL Callback(void* self, Uint8* stream, int len) {
    static_cast<Device*>(self)->Fill(reinterpret_cast<int16_t*>(stream), size_t(len) / sizeof(int16_t));
  }

  void Fill(int16_t* out, size_t frames) {
    const int64_t start = SteadyNs();
    // The device asks for the next buffer about when the last one started
    // playing; a gap of two buffers means it ran dry in between. The first
    // few buffers only fill the device (a sound server may take a while to
    // start the stream after them): nothing played yet, nothing ran dry.
    if (callbacks_.load(std::memory_order_relaxed) >= kStartBuffers && start - lastStart_ > 2 * bufferNs_) {
      late_.fetch_add(1, std::memory_order_relaxed);
    }
    lastStart_ = start;
    try {
      engine_->Render(out, frames);
    } catch (...) {
      // Nothing may leave the audio thread; a failing tick gives silence for
      // this buffer and the next one tries again.
      std::memset(out, 0, frames * sizeof(int16_t));
    }
    {
      std::lock_guard<std::mutex> g(observerMu_);
      if (observer_) observer_(out, frames, start);
    }
    if (SteadyNs() - start > bufferNs_) overlong_.fetch_add(1, std::memory_order_relaxed);
    callbacks_.fetch_add(1, std::memory_order_relaxed);
  }

  // Without a device: each tick at its due time on the steady clock,
  // base + j / rate seconds, recomputed from an integer count so that the
  // rate does not drift. A rate change restarts the count at the tick that
  // saw it.
  void ClockLoop() {
    using Clock = std::chrono::steady_clock;
    auto rateNow = [this] {
      std::lock_guard<std::recursive_mutex> g(lock_);
      return m_.pit.Counter0Rate();
    };
    Pit::TickRate rate = rateNow();
    Clock::time_point base = Clock::now();
    uint64_t j = 0;
    std::unique_lock<std::mutex> lk(clockMu_);
    for (;;) {
      ++j;
      const Clock::time_point due = base + std::chrono::nanoseconds(int64_t(rate.TimeOf(j, 1'000'000'000)));
      if (clockCv_.wait_until(lk, due, [this] { return stop_ || paused_; })) {
        if (stop_) return;
        // Held: the schedule resumes where it stood, later by the pause.
        const Clock::time_point began = Clock::now();
        clockCv_.wait(lk, [this] { return stop_ || !paused_; });
        if (stop_) return;
        base += Clock::now() - began;
        --j;
        continue;
      }
      lk.unlock();
      try {
        engine_->TickWithoutOutput();
      } catch (...) {
        // As in the audio callback: a failing tick is skipped.
      }
      const Pit::TickRate r = rateNow();
      lk.lock();
      if (r != rate) {
        rate = r;
        base = due;
        j = 0;
      }
      // After a long stall (a suspended process) go on from now instead of
      // running the missed ticks in a burst.
      if (Clock::now() - due > std::chrono::seconds(1)) {
        base = Clock::now();
        j = 0;
      }
    }
  }

  static constexpr uint64_t kStartBuffers = 4;

  Machine& m_;
  std::recursive_mutex& lock_;
  std::unique_ptr<Engine> engine_;

  SDL_AudioDeviceID dev_ = 0;
  std::string driver_;
  uint32_t rate_ = 0;
  uint32_t frames_ = 0;
  int64_t bufferNs_ = 0;
  int64_t lastStart_ = 0;  // audio thread only
  std::atomic<uint64_t> callbacks_{0};
  std::atomic<uint64_t> late_{0};
  std::atomic<uint64_t> overlong_{0};

  std::mutex observerMu_;
  SoundOutput::OutputObserver observer_;

  std::thread clock_;
  std::mutex clockMu_;
  std::condition_variable clockCv_;
  bool stop_ = false;
  bool paused_ = false;
};

}  // namespace sound

SoundOutput::SoundOutput(Machine& m, std::recursive_mutex& interruptLock, const SoundOptions& options)
    : impl_(std::make_unique<sound::Device>(m, interruptLock, options)) {}

SoundOutput::~SoundOutput() = default;

bool SoundOutput::HasDevice() const { return impl_->HasDevice(); }
SoundStats SoundOutput::Stats() const { return impl_->Stats(); }
void SoundOutput::SetPaused(bool paused) { impl_->SetPaused(paused); }
ChannelLevels SoundOutput::Levels() { return impl_->Levels(); }
void SoundOutput::SetOutputObserver(OutputObserver observer) { impl_->SetObserver(std::move(observer)); }

}  // namespace zl
