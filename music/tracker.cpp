#include "music/tracker.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

namespace zl::music {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The library's text fields, with carriage returns (old trackers end their
// message lines with them) made into line ends and other control bytes left out.
std::string Clean(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r') {
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      out += '\n';
    } else if (c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) {
      out += c;
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace

const std::vector<std::string>& TrackerExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list;
    for (const std::string& e : openmpt::get_supported_extensions()) list.push_back(Lower(e));
    std::sort(list.begin(), list.end());
    return list;
  }();
  return extensions;
}

TrackerModule::TrackerModule(std::unique_ptr<openmpt::module> module) : module_(std::move(module)) {
  openmpt::module& m = *module_;
  info_.format = m.get_metadata("type_long");
  info_.tracker = m.get_metadata("tracker");
  info_.title = Clean(m.get_metadata("title"));
  info_.artist = Clean(m.get_metadata("artist"));
  info_.message = Clean(m.get_metadata("message"));
  info_.seconds = m.get_duration_seconds();
  info_.channels = m.get_num_channels();
  info_.orders = m.get_num_orders();
  info_.patterns = m.get_num_patterns();
  info_.instruments = m.get_num_instruments();
  info_.samples = m.get_num_samples();
  m.set_repeat_count(0);
}

TrackerModule::~TrackerModule() = default;

std::unique_ptr<TrackerModule> TrackerModule::Open(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() > kMaxTrackerFileBytes) {
    error = "larger than 64 MiB, more than a tracker module holds";
    return nullptr;
  }
  // The library's own log would go to standard error; what it says about a
  // module it takes is not ours to print.
  std::ostringstream log;
  try {
    auto m = std::make_unique<openmpt::module>(bytes.data(), bytes.size(), log);
    return std::unique_ptr<TrackerModule>(new TrackerModule(std::move(m)));
  } catch (const std::exception& e) {
    error = std::string("not a module libopenmpt reads: ") + e.what();
    return nullptr;
  }
}

void TrackerModule::SetLooping(bool loop) { module_->set_repeat_count(loop ? -1 : 0); }

size_t TrackerModule::Render(uint32_t rate, int16_t* stereo, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    const size_t got = module_->read_interleaved_stereo(int32_t(rate), frames - done, stereo + 2 * done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

int TrackerModule::order() const { return module_->get_current_order(); }
int TrackerModule::row() const { return module_->get_current_row(); }
int TrackerModule::speed() const { return module_->get_current_speed(); }
float TrackerModule::ChannelLevel(int c) const { return module_->get_current_channel_vu_mono(c); }

}  // namespace zl::music
