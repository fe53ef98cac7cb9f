// datac: the build-time data compiler. Turns the editable sources of the
// programs' data (ANSI art, text bitmap fonts) into the bytes the programs
// carry, and those bytes into C++ source.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tools/datac/ansi.h"
#include "tools/datac/embed.h"
#include "tools/datac/error.h"
#include "tools/datac/font.h"
#include "tools/datac/packed.h"

namespace {

using zl::datac::DataError;

constexpr const char* kUsage = R"(usage:
  datac screen IN.ans OUT.bin --rows N [--fill CHAR,ATTR] [--sauce-out SAUCE.bin]
      draw the ANSI file onto 80 x N cells and write them as character,
      attribute pairs (N * 160 bytes); undrawn cells are CHAR,ATTR (32,0)
  datac packed IN.ans OUT.bin --rows N [--size BYTES] [--rows-used A-B]
               [--columns-used A-B] [--transparent CHAR] [--gap-fill CHAR,ATTR]
               [--strict] [--loose-blanks] [--pad ignored|colour] [--with-header]
      encode the drawn cells as a packed screen; undrawn cells at the end of a
      row and undrawn rows are left untouched
  datac font IN.txt OUT.bin --height H
      compile a text bitmap font to 256 * H bytes
  datac embed IN.bin [IN2.bin ...] OUT.cpp --name NAME [--namespace NS]
              [--header OUT.h] [--include-as PATH]
      write the bytes (the inputs one after the other) as a C++ constant
numbers may be decimal or 0x hexadecimal
)";

struct UsageError {
  std::string message;
};

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) throw DataError(path, 0, 0, "is a directory, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw DataError(path, 0, 0, std::string("cannot open the file for reading: ") + std::strerror(errno));
  std::vector<uint8_t> bytes;
  try {
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    throw DataError(path, 0, 0, std::string("cannot read the file: ") + std::strerror(errno));
  }
  if (in.bad()) throw DataError(path, 0, 0, "cannot read the file");
  return bytes;
}

void WriteFile(const std::string& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw DataError(path, 0, 0, std::string("cannot open the file for writing: ") + std::strerror(errno));
  out.write(static_cast<const char*>(data), std::streamsize(size));
  out.close();
  if (!out) throw DataError(path, 0, 0, "cannot write the file");
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) { WriteFile(path, bytes.data(), bytes.size()); }
void WriteFile(const std::string& path, const std::string& text) { WriteFile(path, text.data(), text.size()); }

// Command line of one subcommand: positional arguments and --options.
class Args {
 public:
  Args(int argc, char** argv, int first, const std::set<std::string>& valued, const std::set<std::string>& flags) {
    for (int i = first; i < argc; ++i) {
      const std::string a = argv[i];
      if (a.rfind("--", 0) != 0) {
        positional.push_back(a);
      } else if (valued.count(a)) {
        if (i + 1 >= argc) throw UsageError{a + " needs a value"};
        values_[a] = argv[++i];
      } else if (flags.count(a)) {
        values_[a] = "";
      } else {
        throw UsageError{"unknown option " + a};
      }
    }
  }

  std::vector<std::string> positional;

  bool Has(const std::string& name) const { return values_.count(name) != 0; }
  std::optional<std::string> Get(const std::string& name) const {
    const auto it = values_.find(name);
    if (it == values_.end()) return std::nullopt;
    return it->second;
  }

  static long Number(const std::string& option, const std::string& text, long min, long max) {
    std::size_t used = 0;
    long v = 0;
    try {
      v = std::stol(text, &used, 0);
    } catch (const std::exception&) {
      used = 0;
    }
    if (used == 0 || used != text.size()) throw UsageError{option + ": '" + text + "' is not a number"};
    if (v < min || v > max) {
      throw UsageError{option + ": " + text + " is not in " + std::to_string(min) + " to " + std::to_string(max)};
    }
    return v;
  }

  long Required(const std::string& option, long min, long max) const {
    const auto v = Get(option);
    if (!v) throw UsageError{option + " is required"};
    return Number(option, *v, min, max);
  }

  // "A-B" with min <= A <= B <= max.
  std::pair<int, int> Range(const std::string& option, int min, int max) const {
    const std::string text = *Get(option);
    const std::size_t dash = text.find('-');
    if (dash == std::string::npos) throw UsageError{option + ": expected A-B, got '" + text + "'"};
    const int a = int(Number(option, text.substr(0, dash), min, max));
    const int b = int(Number(option, text.substr(dash + 1), min, max));
    if (a > b) throw UsageError{option + ": " + text + " is an empty range"};
    return {a, b};
  }

  // "CHAR,ATTR" as a cell.
  zl::datac::Cell CellValue(const std::string& option) const {
    const std::string text = *Get(option);
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) throw UsageError{option + ": expected CHAR,ATTR, got '" + text + "'"};
    return zl::datac::Cell{uint8_t(Number(option, text.substr(0, comma), 0, 255)),
                           uint8_t(Number(option, text.substr(comma + 1), 0, 255)), true};
  }

  void Expect(std::size_t count, const char* what) const {
    if (positional.size() != count) throw UsageError{std::string("expected ") + what};
  }

 private:
  std::map<std::string, std::string> values_;
};

// The picture rows of a screen: the whole text memory holds 204 full rows.
constexpr long kMaxRows = 204;

zl::datac::Canvas Draw(const std::string& path, int rows, std::optional<std::array<uint8_t, 128>>* sauce) {
  const std::vector<uint8_t> file = ReadFile(path);
  zl::datac::AnsiSource source = zl::datac::SplitAnsiFile(file);
  if (sauce) *sauce = source.sauce;
  return zl::datac::DrawAnsi(source.art, rows, path);
}

void WriteSauce(const Args& args, const std::string& in, const std::optional<std::array<uint8_t, 128>>& sauce) {
  const auto out = args.Get("--sauce-out");
  if (!out) return;
  if (!sauce) throw DataError(in, 0, 0, "--sauce-out: the file does not end with a SAUCE record");
  WriteFile(*out, sauce->data(), sauce->size());
}

int Screen(int argc, char** argv) {
  const Args args(argc, argv, 2, {"--rows", "--fill", "--sauce-out"}, {});
  args.Expect(2, "IN.ans OUT.bin");
  const int rows = int(args.Required("--rows", 1, kMaxRows));
  const zl::datac::Cell fill = args.Has("--fill") ? args.CellValue("--fill") : zl::datac::Cell{32, 0, false};
  std::optional<std::array<uint8_t, 128>> sauce;
  const zl::datac::Canvas canvas = Draw(args.positional[0], rows, &sauce);
  std::vector<uint8_t> image;
  image.reserve(canvas.cells().size() * 2);
  for (const zl::datac::Cell& c : canvas.cells()) {
    image.push_back(c.drawn ? c.ch : fill.ch);
    image.push_back(c.drawn ? c.attr : fill.attr);
  }
  WriteSauce(args, args.positional[0], sauce);
  WriteFile(args.positional[1], image);
  return 0;
}

int Packed(int argc, char** argv) {
  const Args args(argc, argv, 2,
                  {"--rows", "--size", "--rows-used", "--columns-used", "--transparent", "--gap-fill", "--pad",
                   "--sauce-out"},
                  {"--strict", "--loose-blanks", "--with-header"});
  args.Expect(2, "IN.ans OUT.bin");
  const int rows = int(args.Required("--rows", 1, kMaxRows));
  zl::datac::PackOptions options;
  if (args.Has("--size")) options.size = std::size_t(args.Required("--size", 0, 65535));
  if (args.Has("--rows-used")) std::tie(options.firstRow, options.lastRow) = args.Range("--rows-used", 1, rows);
  if (args.Has("--columns-used")) {
    std::tie(options.firstColumn, options.lastColumn) = args.Range("--columns-used", 1, zl::datac::kColumns);
    // Every row is written from column 1, so only the end of a row can be
    // left out.
    if (options.firstColumn != 1) throw UsageError{"--columns-used: a packed screen writes rows from column 1 (use 1-B)"};
  }
  if (args.Has("--transparent")) options.transparent = uint8_t(args.Required("--transparent", 0, 255));
  if (args.Has("--gap-fill")) options.gapFill = args.CellValue("--gap-fill");
  options.strict = args.Has("--strict");
  options.looseBlanks = args.Has("--loose-blanks");
  if (const auto pad = args.Get("--pad")) {
    if (*pad != "ignored" && *pad != "colour") throw UsageError{"--pad: expected 'ignored' or 'colour'"};
    options.padWithColour = *pad == "colour";
  }
  std::optional<std::array<uint8_t, 128>> sauce;
  const zl::datac::Canvas canvas = Draw(args.positional[0], rows, &sauce);
  std::vector<uint8_t> packed = zl::datac::EncodePacked(canvas, options, args.positional[0]);
  if (args.Has("--with-header")) {
    // Width 80, height 25 and the packed length, little-endian 16-bit words.
    const std::size_t n = packed.size();
    packed.insert(packed.begin(), {80, 0, 25, 0, uint8_t(n), uint8_t(n >> 8)});
  }
  WriteSauce(args, args.positional[0], sauce);
  WriteFile(args.positional[1], packed);
  return 0;
}

int Font(int argc, char** argv) {
  const Args args(argc, argv, 2, {"--height"}, {});
  args.Expect(2, "IN.txt OUT.bin");
  const int height = int(args.Required("--height", 1, 32));
  const std::vector<uint8_t> source = ReadFile(args.positional[0]);
  const std::string text(source.begin(), source.end());
  WriteFile(args.positional[1], zl::datac::CompileFont(text, height, args.positional[0]));
  return 0;
}

int Embed(int argc, char** argv) {
  const Args args(argc, argv, 2, {"--name", "--namespace", "--header", "--include-as"}, {});
  if (args.positional.size() < 2) throw UsageError{"expected IN.bin [IN2.bin ...] OUT.cpp"};
  if (!args.Has("--name")) throw UsageError{"--name is required"};
  std::vector<uint8_t> data;
  std::string sources;
  for (std::size_t i = 0; i + 1 < args.positional.size(); ++i) {
    const std::vector<uint8_t> part = ReadFile(args.positional[i]);
    data.insert(data.end(), part.begin(), part.end());
    sources += (i ? " + " : "") + args.positional[i];
  }
  zl::datac::EmbedNames names{*args.Get("--name"), args.Get("--namespace").value_or(""), sources, ""};
  zl::datac::CheckEmbedNames(names);
  if (const auto header = args.Get("--header")) {
    const std::size_t slash = header->find_last_of('/');
    names.include = args.Get("--include-as").value_or(slash == std::string::npos ? *header : header->substr(slash + 1));
    WriteFile(*header, zl::datac::EmbedHeader(data.size(), names));
  }
  WriteFile(args.positional.back(), zl::datac::EmbedSource(data, names));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  try {
    if (command == "screen") return Screen(argc, argv);
    if (command == "packed") return Packed(argc, argv);
    if (command == "font") return Font(argc, argv);
    if (command == "embed") return Embed(argc, argv);
    if (command == "--help" || command == "-h" || command == "help") {
      std::cout << kUsage;
      return 0;
    }
    std::cerr << "datac: " << (command.empty() ? "no command given" : "unknown command '" + command + "'") << "\n"
              << kUsage;
    return 2;
  } catch (const UsageError& e) {
    std::cerr << "datac " << command << ": " << e.message << "\n" << kUsage;
    return 2;
  } catch (const DataError& e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception& e) {
    // A fault of datac itself (its own check of an encoding failed, or memory
    // ran out): say so rather than leave a half-written output behind.
    std::cerr << "datac " << command << ": internal error: " << e.what() << "\n";
    return 3;
  }
}
