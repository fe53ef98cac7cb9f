#include "music/capture_writer.h"

#include <zlib.h>

#include <algorithm>
#include <map>
#include <stdexcept>

namespace zl::music {

namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void Set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Calls wait(units) for the gap before each write and after the last, then
// write(w): the common walk of every writer.
template <class Wait, class Emit>
void Walk(const std::vector<TimedWrite>& writes, uint64_t end, Wait&& wait, Emit&& emit) {
  uint64_t now = 0;
  for (const TimedWrite& w : writes) {
    if (w.at < now) throw std::invalid_argument("capture writes out of order");
    if (w.at > now) wait(w.at - now);
    now = w.at;
    emit(w);
  }
  if (end < now) throw std::invalid_argument("capture end before its last write");
  if (end > now) wait(end - now);
}

}  // namespace

std::vector<uint8_t> WriteDro01(const std::vector<TimedWrite>& writes, uint64_t end) {
  std::vector<uint8_t> data;
  Walk(
      writes, end,
      [&](uint64_t ms) {
        while (ms > 256) {
          const uint64_t chunk = std::min<uint64_t>(ms, 65536);
          data.push_back(0x01);
          Put16(data, uint32_t(chunk - 1));
          ms -= chunk;
        }
        if (ms == 0) return;
        data.push_back(0x00);
        data.push_back(uint8_t(ms - 1));
      },
      [&](const TimedWrite& w) {
        if (w.reg <= 0x04) data.push_back(0x04);
        data.push_back(w.reg);
        data.push_back(w.value);
      });
  std::vector<uint8_t> out = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 0, 0, 1, 0};
  Put32(out, uint32_t(end));
  Put32(out, uint32_t(data.size()));
  Put32(out, 0);  // OPL2, as the 32-bit hardware word of later files
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> WriteDro20(const std::vector<TimedWrite>& writes, uint64_t end) {
  std::map<uint8_t, uint8_t> codes;
  for (const TimedWrite& w : writes) codes.emplace(w.reg, 0);
  if (codes.size() > 126) throw std::invalid_argument("more registers than a DRO 2.0 code map holds");
  std::vector<uint8_t> map;
  for (auto& [reg, code] : codes) {
    code = uint8_t(map.size());
    map.push_back(reg);
  }
  const uint8_t shortDelay = uint8_t(map.size());
  const uint8_t longDelay = uint8_t(map.size() + 1);
  std::vector<uint8_t> pairs;
  Walk(
      writes, end,
      [&](uint64_t ms) {
        while (ms > 256) {
          const uint64_t k = std::min<uint64_t>(ms / 256, 256);
          pairs.push_back(longDelay);
          pairs.push_back(uint8_t(k - 1));
          ms -= k * 256;
        }
        if (ms == 0) return;
        pairs.push_back(shortDelay);
        pairs.push_back(uint8_t(ms - 1));
      },
      [&](const TimedWrite& w) {
        pairs.push_back(codes.at(w.reg));
        pairs.push_back(w.value);
      });
  std::vector<uint8_t> out = {'D', 'B', 'R', 'A', 'W', 'O', 'P', 'L', 2, 0, 0, 0};
  Put32(out, uint32_t(pairs.size() / 2));
  Put32(out, uint32_t(end));
  out.insert(out.end(), {0, 0, 0, shortDelay, longDelay, uint8_t(map.size())});
  out.insert(out.end(), map.begin(), map.end());
  out.insert(out.end(), pairs.begin(), pairs.end());
  return out;
}

std::vector<uint8_t> WriteImf(const std::vector<TimedWrite>& writes, uint64_t end, int type,
                              const std::vector<std::string>& tag) {
  // Each record waits after its write; a wait before the first write, or one
  // longer than 16 bits, goes after writes of 0 to register 0, which is no
  // register of the chip.
  std::vector<uint8_t> records;
  auto record = [&](uint8_t reg, uint8_t value) { records.insert(records.end(), {reg, value, 0, 0}); };
  auto addWait = [&](uint64_t ticks) {
    if (records.empty()) record(0, 0);
    while (true) {
      const size_t at = records.size() - 2;
      const uint64_t has = uint64_t(records[at] | records[at + 1] << 8);
      const uint64_t add = std::min<uint64_t>(ticks, 0xFFFF - has);
      records[at] = uint8_t(has + add);
      records[at + 1] = uint8_t((has + add) >> 8);
      ticks -= add;
      if (ticks == 0) return;
      record(0, 0);
    }
  };
  Walk(writes, end, addWait, [&](const TimedWrite& w) { record(w.reg, w.value); });
  std::vector<uint8_t> out;
  if (type == 1) {
    if (records.size() > 0xFFFF) throw std::invalid_argument("too many records for an IMF type 1");
    Put16(out, uint32_t(records.size()));
  }
  out.insert(out.end(), records.begin(), records.end());
  if (type == 1 && !tag.empty()) {
    out.push_back(0x1A);
    for (const std::string& s : tag) {
      out.insert(out.end(), s.begin(), s.end());
      out.push_back(0);
    }
  }
  return out;
}

std::vector<uint8_t> WriteVgm(const std::vector<TimedWrite>& writes, uint64_t end, const VgmOptions& options) {
  constexpr size_t kHeader = 0x80;
  std::vector<uint8_t> out(kHeader, 0);
  out[0] = 'V';
  out[1] = 'g';
  out[2] = 'm';
  out[3] = ' ';
  Set32(out, 0x08, 0x151);
  Set32(out, 0x34, uint32_t(kHeader - 0x34));
  Set32(out, options.ym3526 ? 0x54 : 0x50, 3579545);
  size_t index = 0;
  Walk(
      writes, end,
      [&](uint64_t samples) {
        for (; samples > 0; samples -= std::min<uint64_t>(samples, 0xFFFF)) {
          out.push_back(0x61);
          Put16(out, uint32_t(std::min<uint64_t>(samples, 0xFFFF)));
        }
      },
      [&](const TimedWrite& w) {
        if (options.loopWrite && *options.loopWrite == index) {
          Set32(out, 0x1C, uint32_t(out.size() - 0x1C));
          Set32(out, 0x20, uint32_t(end - w.at));
        }
        ++index;
        out.insert(out.end(), {uint8_t(options.ym3526 ? 0x5B : 0x5A), w.reg, w.value});
      });
  out.push_back(0x66);
  Set32(out, 0x18, uint32_t(end));
  if (!options.title.empty() || !options.author.empty()) {
    Set32(out, 0x14, uint32_t(out.size() - 0x14));
    std::vector<uint8_t> strings;
    const std::string fields[11] = {options.title, "", "", "", "", "", options.author, "", "", "", ""};
    for (const std::string& f : fields) {
      for (char ch : f) Put16(strings, uint8_t(ch));  // the tags written here are ASCII
      Put16(strings, 0);
    }
    out.insert(out.end(), {'G', 'd', '3', ' '});
    Put32(out, 0x100);
    Put32(out, uint32_t(strings.size()));
    out.insert(out.end(), strings.begin(), strings.end());
  }
  Set32(out, 0x04, uint32_t(out.size() - 4));
  return out;
}

std::vector<uint8_t> Gzip(const std::vector<uint8_t>& bytes) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip: deflate could not start");
  }
  std::vector<uint8_t> out(deflateBound(&z, uLong(bytes.size())) + 32);
  z.next_in = const_cast<Bytef*>(bytes.data());
  z.avail_in = uInt(bytes.size());
  z.next_out = out.data();
  z.avail_out = uInt(out.size());
  const int rc = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  if (rc != Z_STREAM_END) throw std::runtime_error("gzip: deflate did not finish");
  return out;
}

}  // namespace zl::music
