#include "frontends/threaded/script_feeder.h"

#include "frontends/common/script_player.h"

namespace zl {

namespace {

// What the script's items do on a real front end: keys go straight into the
// machine (we are on the program thread, inside a Host call), waits are real
// sleeps of the host, a hold's release is left to the host's clock.
class ThreadedScriptSink final : public ScriptSink {
 public:
  ThreadedScriptSink(ThreadedHost& host, int cellWidth) : host_(host), cellWidth_(cellWidth) {}
  void Bind(Machine& m) { m_ = &m; }

  void PressKey(KeyWord key, uint8_t makeCode) override {
    m_->keyboard.Push(key);
    if (makeCode != 0) {
      m_->keyboard.SetPort60(makeCode);
      m_->keyboard.SetPort60(uint8_t(makeCode | 0x80));
    }
  }
  void HoldKey(KeyWord key, uint8_t makeCode, uint32_t ms) override {
    m_->keyboard.Push(key);
    if (makeCode != 0) m_->keyboard.SetPort60(makeCode);
    // Without a make code the port is left alone, but the hold still takes
    // its time before the next item.
    if (makeCode != 0 || ms > 0) host_.ReleaseAfter(makeCode, ms);
  }
  void Break() override { m_->UserBreak(); }
  void Wait(uint32_t ms) override { host_.SleepMs(ms); }
  void Snap(const std::filesystem::path& path) override { WriteSnapFile(path, m_->page); }
  void Shot(const std::filesystem::path& path) override {
    WriteShotFile(path, m_->page, m_->vga, host_.NowUs(), cellWidth_);
  }

 private:
  ThreadedHost& host_;
  Machine* m_ = nullptr;
  int cellWidth_;
};

class ScriptFeeder final : public KeyFeeder {
 public:
  ScriptFeeder(const FrontendConfig& config, ThreadedHost& host)
      : player_(config.keys, config.startDir), sink_(host, config.cellWidth) {}
  bool Feed(Machine& m) override {
    sink_.Bind(m);
    return player_.FeedNext(sink_);
  }

 private:
  ScriptPlayer player_;
  ThreadedScriptSink sink_;
};

}  // namespace

std::unique_ptr<KeyFeeder> MakeScriptFeeder(const FrontendConfig& config, ThreadedHost& host) {
  if (!config.keys) return nullptr;
  return std::make_unique<ScriptFeeder>(config, host);
}

}  // namespace zl
