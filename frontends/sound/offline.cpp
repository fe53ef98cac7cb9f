#include "frontends/sound/offline.h"

namespace zl::sound {

void OfflineHost::WaitForKey() { throw ProgramExit{3, "no keys to wait for in an offline render"}; }

OfflineRenderer::OfflineRenderer(Machine& m, uint32_t outputRate, std::unique_ptr<Chip> chip)
    : m_(m),
      engine_(m, chip ? std::move(chip) : MakeOpl2Chip(), nullptr,
              EngineConfig{.outputRate = outputRate, .ticks = TickSchedule::Fixed50}) {
  m_.opl.Attach(&engine_);
}

OfflineRenderer::~OfflineRenderer() {
  if (m_.opl.sink() == &engine_) m_.opl.Attach(nullptr);
}

}  // namespace zl::sound
