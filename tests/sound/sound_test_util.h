// Helpers shared by the sound tests: test modules, signal measurements and
// running radtool.
#pragma once

#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

#include "music/module_writer.h"

namespace zl::sound::test {

// A plain sine on the carrier: modulator silent (output level 63), carrier
// at full level, instant attack, sustained until key-off.
inline rad::InstrumentBytes SineInstrument() {
  return {0x21, 0x21, 0x00, 0x3F, 0xF0, 0xF0, 0x0F, 0x0F, 0x00, 0x00, 0x00};
}

// Speed `speed`; one note (A, octave 4: 437.7 Hz) on channel 0 at `line` of
// pattern 0, which loops.
inline std::vector<uint8_t> OneNoteModule(int line, int speed, int note = 9, int octave = 4) {
  rad::Module m;
  m.speed = speed;
  m.instruments.push_back({1, SineInstrument()});
  m.orders = {0};
  m.patterns[0].lines.push_back({line, {{.channel = 0, .note = note, .octave = octave, .instrument = 1}}});
  return rad::WriteModule(m);
}

inline std::filesystem::path TempDir() {
  auto dir = std::filesystem::temp_directory_path() / ("zl-sound-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

inline void WriteBytes(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string RadtoolPath() {
  const char* dir = std::getenv("ZL_BINARY_DIR");
  return std::string(dir ? dir : ".") + "/bin/radtool";
}

struct RunResult {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs `radtool ARGS` through the shell with `env` in front (e.g.
// "SDL_AUDIODRIVER=dummy"), standard input from /dev/null.
inline RunResult Radtool(const std::string& args, const std::string& env = "") {
  static int counter = 0;
  const auto dir = TempDir();
  const auto out = dir / ("out" + std::to_string(counter) + ".txt");
  const auto err = dir / ("err" + std::to_string(counter++) + ".txt");
  const std::string cmd = env + " '" + RadtoolPath() + "' " + args + " </dev/null >'" + out.string() + "' 2>'" +
                          err.string() + "'";
  const int status = std::system(cmd.c_str());
  RunResult r;
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.out = ReadText(out);
  r.err = ReadText(err);
  return r;
}

// Frequency of a periodic signal from its upward zero crossings (linearly
// interpolated), over samples [from, to).
inline double ZeroCrossingHz(const std::vector<float>& s, size_t from, size_t to, double rate) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = from + 1; i < to && i < s.size(); ++i) {
    if (s[i - 1] < 0 && s[i] >= 0) {
      const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
      if (first < 0) first = t;
      else ++count;
      last = t;
    }
  }
  return count > 0 ? rate * count / (last - first) : 0.0;
}

template <class T>
std::vector<float> ToFloat(const std::vector<T>& v) {
  return std::vector<float>(v.begin(), v.end());
}

inline double Rms(const std::vector<float>& s, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += double(s[i]) * s[i];
  return to > from ? std::sqrt(sum / double(to - from)) : 0.0;
}

}  // namespace zl::sound::test
