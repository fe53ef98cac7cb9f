#include "music/module_writer.h"

#include <algorithm>
#include <cstring>

namespace zl::rad {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::invalid_argument(what); }

void CheckRange(int value, int lo, int hi, const std::string& what) {
  if (value < lo || value > hi) {
    Fail(what + " is " + std::to_string(value) + ", must be " + std::to_string(lo) + ".." + std::to_string(hi));
  }
}

void AppendEntry(std::vector<uint8_t>& out, const Entry& e, bool last, const std::string& where) {
  CheckRange(e.channel, 0, 15, where + ": channel");
  CheckRange(e.note, 0, 15, where + ": note");
  CheckRange(e.octave, 0, 7, where + ": octave");
  CheckRange(e.instrument, 0, kMaxInstrument, where + ": instrument");
  CheckRange(e.effect, 0, 15, where + ": effect");
  CheckRange(e.parameter, 0, 255, where + ": parameter");
  out.push_back(uint8_t(e.channel | (last ? 0x80 : 0)));
  out.push_back(uint8_t((e.instrument & 0x10) << 3 | e.octave << 4 | e.note));
  out.push_back(uint8_t((e.instrument & 0x0F) << 4 | e.effect));
  if (e.effect != 0) out.push_back(uint8_t(e.parameter));
}

}  // namespace

std::vector<uint8_t> EncodePattern(const Pattern& pattern) {
  std::vector<const Line*> lines;
  for (const Line& l : pattern.lines) {
    CheckRange(l.number, 0, kLinesPerPattern - 1, "line number");
    if (!l.entries.empty()) lines.push_back(&l);
  }
  std::stable_sort(lines.begin(), lines.end(), [](const Line* a, const Line* b) { return a->number < b->number; });
  for (size_t i = 1; i < lines.size(); ++i) {
    if (lines[i]->number == lines[i - 1]->number) Fail("line " + std::to_string(lines[i]->number) + " given twice");
  }
  std::vector<uint8_t> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& l = *lines[i];
    out.push_back(uint8_t(l.number | (i + 1 == lines.size() ? 0x80 : 0)));
    for (size_t k = 0; k < l.entries.size(); ++k) {
      AppendEntry(out, l.entries[k], k + 1 == l.entries.size(), "line " + std::to_string(l.number));
    }
  }
  return out;
}

std::vector<uint8_t> WriteModule(const Module& module, Layout* layout) {
  Layout where;
  static constexpr char kSignature[] = "RAD by REALiTY!!";
  std::vector<uint8_t> out(kSignature, kSignature + 16);
  out.push_back(0x10);
  CheckRange(module.speed, 0, 31, "speed");
  out.push_back(uint8_t((module.description ? 0x80 : 0) | (module.slowTimer ? 0x40 : 0) | module.speed));
  if (module.description) {
    if (module.description->find('\0') != std::string::npos) Fail("description holds a 0 byte");
    out.insert(out.end(), module.description->begin(), module.description->end());
    out.push_back(0);
  }

  where.instrumentList = out.size();
  for (const InstrumentRecord& r : module.instruments) {
    CheckRange(r.number, 1, kMaxInstrument, "instrument number");
    out.push_back(uint8_t(r.number));
    out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  }
  out.push_back(0);

  if (module.orders.empty()) Fail("order list is empty");
  if (module.orders.size() > 255) Fail("order list has " + std::to_string(module.orders.size()) + " entries, at most 255");
  for (size_t i = 0; i < module.orders.size(); ++i) {
    const uint8_t o = module.orders[i];
    if (o >= kPatternCount && o < 0x80) {
      Fail("order entry " + std::to_string(i) + " is " + std::to_string(o) + ", not a pattern 0..31 or a jump");
    }
  }
  where.orderLength = out.size();
  out.push_back(uint8_t(module.orders.size()));
  where.orderList = out.size();
  out.insert(out.end(), module.orders.begin(), module.orders.end());

  where.patternTable = out.size();
  out.resize(out.size() + 2 * kPatternCount, 0);
  for (int p = 0; p < kPatternCount; ++p) {
    std::vector<uint8_t> data;
    try {
      data = EncodePattern(module.patterns[size_t(p)]);
    } catch (const std::invalid_argument& e) {
      Fail("pattern " + std::to_string(p) + ", " + e.what());
    }
    if (data.empty()) continue;
    const size_t at = out.size();
    if (at > 0xFFFF) Fail("module is longer than 65535 bytes");
    where.patternData[size_t(p)] = at;
    out[where.patternTable + 2 * size_t(p)] = uint8_t(at & 0xFF);
    out[where.patternTable + 2 * size_t(p) + 1] = uint8_t(at >> 8);
    out.insert(out.end(), data.begin(), data.end());
  }
  where.trailing = out.size();
  out.insert(out.end(), module.trailing.begin(), module.trailing.end());
  if (out.size() > size_t(kMaxModuleBytes)) {
    Fail("module is " + std::to_string(out.size()) + " bytes, at most 65535");
  }
  if (layout) *layout = where;
  return out;
}

}  // namespace zl::rad
