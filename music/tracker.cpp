/*
 * Wraps libopenmpt's C interface in TrackerModule. Open checks the size, has the library parse the
 * bytes and hands the handle to the private constructor, which reads the descriptive fields once
 * into info_ and sets a single pass. Render and the position queries share that handle, so
 * rendering moves what order, row and ChannelLevel report. Strings from the library pass through
 * Take; title, artist and message go through Clean as well.
 */
#include "music/tracker.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <cctype>

namespace zl::music {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A string the library allocated, copied and handed back to it.
std::string Take(const char* s) {
  // Null comes back when the library could not be loaded or gave no message; std::string must not
  // be built from it.
  if (!s) return {};
  std::string out(s);
  openmpt_free_string(s);
  return out;
}

// The library's text fields, with carriage returns (old trackers end their
// message lines with them) made into line ends and other control bytes left out.
std::string Clean(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '\r') {
      // The line feed of a CR LF pair ends the line by itself, so "a\r\nb" becomes "a\nb", with
      // one line end.
      if (i + 1 < s.size() && s[i + 1] == '\n') continue;
      out += '\n';
    } else if (c == '\n' || c == '\t' || static_cast<unsigned char>(c) >= 0x20) {
      out += c;
    }
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// The library's own log would go to standard error; what it says about a
// module it takes is not ours to print.
void Unlogged(const char*, void*) {}
// A load's error is kept for the message, not logged.
int StoreError(int, void*) { return OPENMPT_ERROR_FUNC_RESULT_STORE; }

}  // namespace

const std::vector<std::string>& TrackerExtensions() {
  static const std::vector<std::string> extensions = [] {
    std::vector<std::string> list;
    const std::string all = Take(openmpt_get_supported_extensions());
    for (size_t start = 0; start < all.size();) {
      // The last entry may have no semicolon after it: find then gives npos, which min turns into
      // the size. For "mod;s3m" the pieces are 0 to 3 and 4 to 7, then start is 8 and the loop
      // ends.
      const size_t end = std::min(all.find(';', start), all.size());
      if (end > start) list.push_back(Lower(std::string_view(all).substr(start, end - start)));
      start = end + 1;
    }
    // IsTrackerName looks names up with binary_search, so the list must stay sorted.
    std::sort(list.begin(), list.end());
    return list;
  }();
  return extensions;
}

void TrackerModule::Close::operator()(openmpt_module* m) const { openmpt_module_destroy(m); }

TrackerModule::TrackerModule(openmpt_module* module) : module_(module) {
  openmpt_module* m = module_.get();
  info_.format = Take(openmpt_module_get_metadata(m, "type_long"));
  info_.tracker = Take(openmpt_module_get_metadata(m, "tracker"));
  info_.title = Clean(Take(openmpt_module_get_metadata(m, "title")));
  info_.artist = Clean(Take(openmpt_module_get_metadata(m, "artist")));
  info_.message = Clean(Take(openmpt_module_get_metadata(m, "message")));
  info_.seconds = openmpt_module_get_duration_seconds(m);
  info_.channels = openmpt_module_get_num_channels(m);
  info_.orders = openmpt_module_get_num_orders(m);
  info_.patterns = openmpt_module_get_num_patterns(m);
  info_.instruments = openmpt_module_get_num_instruments(m);
  info_.samples = openmpt_module_get_num_samples(m);
  openmpt_module_set_repeat_count(m, 0);
}

TrackerModule::~TrackerModule() = default;

std::unique_ptr<TrackerModule> TrackerModule::Open(std::span<const uint8_t> bytes, std::string& error) {
  if (bytes.size() > kMaxTrackerFileBytes) {
    error = "larger than 64 MiB, more than a tracker module holds";
    return nullptr;
  }
  int code = 0;
  const char* message = nullptr;
  openmpt_module* m = openmpt_module_create_from_memory2(bytes.data(), bytes.size(), Unlogged, nullptr, StoreError,
                                                         nullptr, &code, &message, nullptr);
  if (!m) {
    std::string reason = Take(message);
    // Without the library the forwarded create returns null and leaves message and code untouched,
    // so the load problem is asked for before the code, which would still be 0.
    if (reason.empty()) reason = TrackerLibraryProblem();
    if (reason.empty()) reason = Take(openmpt_error_string(code));
    error = "not a module libopenmpt reads: " + reason;
    return nullptr;
  }
  return std::unique_ptr<TrackerModule>(new TrackerModule(m));
}

void TrackerModule::SetLooping(bool loop) { openmpt_module_set_repeat_count(module_.get(), loop ? -1 : 0); }

size_t TrackerModule::Render(uint32_t rate, int16_t* stereo, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    // A call may give fewer frames than asked, so reading goes on until the buffer is full or a
    // call gives 0. A frame is two samples, hence the offset 2 * done.
    const size_t got = openmpt_module_read_interleaved_stereo(module_.get(), int32_t(rate), frames - done, stereo + 2 * done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

int TrackerModule::order() const { return openmpt_module_get_current_order(module_.get()); }
int TrackerModule::row() const { return openmpt_module_get_current_row(module_.get()); }
int TrackerModule::speed() const { return openmpt_module_get_current_speed(module_.get()); }
float TrackerModule::ChannelLevel(int c) const { return openmpt_module_get_current_channel_vu_mono(module_.get(), c); }

}  // namespace zl::music
