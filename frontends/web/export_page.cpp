// The viewer's export in the web page: a piece of the pack written as the
// native `viewer --export FILE OUT --full --sauce` writes it (the whole file,
// the piece's own width, font and palette, its SAUCE record's look), by the
// same code, into the page's in-memory file system, where the page reads
// the bytes for its download. Part of the viewer's page program only.
#include <emscripten/emscripten.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "export/export.h"

namespace {

// What the last export said: empty when it wrote its output.
std::string g_exportMessage;

}  // namespace

extern "C" {

// Writes the piece at `path` (a path in the page's file system, into
// archives by their names) to `out`, whose extension picks the format (.png,
// .ans or another still format), drawn with `cellWidth` pixels a column when
// it is 8 or 9 (else as its record says). Returns export's exit code: 0 when
// `out` was written; zl_web_export_message then says what export said.
EMSCRIPTEN_KEEPALIVE int zl_web_export(const char* path, const char* out, int cellWidth) {
  using namespace zl::viewer;
  g_exportMessage.clear();
  const std::string target = out;
  const auto format = FormatOfPath(target);
  if (!format) {
    g_exportMessage = "viewer: " + target + ": not an export format";
    return 2;
  }
  // Inside the page's folder the path is given from it, as the pack's own
  // names: what messages about the piece then say.
  std::error_code ec;
  std::string file = path;
  const std::filesystem::path here = std::filesystem::current_path(ec);
  if (!ec && !file.empty() && file[0] == '/') {
    const std::filesystem::path inside = std::filesystem::path(file).lexically_relative(here);
    if (!inside.empty() && *inside.begin() != "..") file = inside.string();
  }
  const std::filesystem::path folder = std::filesystem::path(target).parent_path();
  if (!folder.empty()) std::filesystem::create_directories(folder, ec);
  ExportOptions options;
  options.full = true;
  options.sauce = true;
  if (cellWidth == 8 || cellWidth == 9) options.cellWidth = cellWidth;
  std::ostringstream err;
  int code = 1;
  try {
    auto fs = PosixFileSystem::FromHost();
    code = ExportFile(*fs, file, target, *format, options, err);
  } catch (const std::exception& e) {
    err << "viewer: " << file << ": " << e.what() << "\n";
  }
  g_exportMessage = err.str();
  while (!g_exportMessage.empty() && g_exportMessage.back() == '\n') g_exportMessage.pop_back();
  return code;
}

// What the last export said (its lines; a notice beside a written file, such
// as a SAUCE width it could not use, or why nothing was written).
EMSCRIPTEN_KEEPALIVE const char* zl_web_export_message() { return g_exportMessage.c_str(); }
}
