/*
 * Builds a static site from a folder or an archive. WriteGallery has Walker list the files to
 * show, then gathers the pack's raw bytes on a separate pass into one script for the live page,
 * and opens the output folder only once the pack's size is accepted. A loop over the walked files
 * then builds three HTML strings by file extension, exporting a thumbnail for pictures on the way,
 * and index.html is put together from those strings at the end. Trouble with a single file goes
 * into one list of problems, which Walker shares by reference; the work goes on, and that list
 * decides the exit code.
 */
#include "export/gallery.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "art/sauce.h"
#include "machine/cp437.h"
#include "output/output_folder.h"
#include "viewer/file_list.h"

namespace zl::viewer {
namespace {

namespace stdfs = std::filesystem;

// The thumbnails' width when --thumb does not say.
constexpr int kThumbWidth = 240;
// What the live page takes in at most (as the page itself limits a drop).
constexpr uint64_t kMaxPackBytes = 256ull << 20;
// An NFO or DIZ shown as text up to this much.
constexpr size_t kMaxTextBytes = 256 << 10;

// The web page's files the live view needs (viewer.wasm.js: from file://).
constexpr const char* kPageFiles[] = {"viewer.html", "page.js", "site.css", "viewer.js", "viewer.wasm",
                                      "viewer.wasm.js"};

// A file to show. In a folder pack /p the file b.ans in folder a has path "/p/a/b.ans" and
// relative "a/b.ans". When the pack is itself an archive p.zip, relative starts with its name:
// "p.zip/a/b.ans".
struct Found {
  std::string path;      // as the file system opens it
  std::string relative;  // inside the pack, "/" between names
};

// Collects files depth first. It holds references only, so the file system and the problem list
// must outlive it.
struct Walker {
  FileSystem& fs;
  std::vector<std::string>& problems;
  std::vector<Found> files;
  // Folders entered below the start. It is raised and lowered around the recursive call, so it is
  // 0 again when the outermost Walk returns.
  int depth = 0;

  // Appends the files below `folder` to `files`, with a subfolder's files at that subfolder's
  // place in the name order. A folder that cannot be listed becomes a problem, and its siblings
  // are still walked.
  void Walk(const std::string& folder, const std::string& relative) {
    const auto listing = fs.List(folder);
    if (!listing) {
      problems.push_back("cannot read " + folder);
      return;
    }
    // Sorted so that the page's order and the thumbnail numbers do not hang on the order the file
    // system lists names in.
    std::vector<DirEntry> sorted = *listing;
    std::sort(sorted.begin(), sorted.end(), [](const DirEntry& a, const DirEntry& b) { return NameLess(a.name, b.name); });
    for (const auto& e : sorted) {
      if (e.name.empty() || e.name[0] == '.') continue;
      const std::string path = folder + "/" + e.name;
      const std::string rel = relative.empty() ? e.name : relative + "/" + e.name;
      // Folders and archives (folders of their entries), a bounded depth in.
      const bool folderLike = e.directory || (e.regular && fs.ArchiveFormat(path));
      if (folderLike) {
        // The start has depth 0, so a folder at depth 16 is still listed and a folder inside that
        // one is reported instead. This bounds the recursion for nested archives too.
        if (depth >= kMaxDepth) {
          problems.push_back(path + ": more than " + std::to_string(kMaxDepth) + " folders deep, not read");
          continue;
        }
        ++depth;
        Walk(path, rel);
        --depth;
      } else if (e.regular) {
        files.push_back({path, rel});
      }
    }
  }
  static constexpr int kMaxDepth = 16;
};

// Reads from the start of the file and stops at `limit` bytes without an error. nullopt means the
// file could not be opened or read, and only then does `error` hold the reason.
std::optional<std::string> ReadAll(FileSystem& fs, const std::string& path, size_t limit, std::string& error) {
  // Any file of the pack as it is: an archive too (the page browses it).
  auto file = OpenExportFile(fs, path, error);
  if (!file) return std::nullopt;
  std::string bytes;
  std::array<uint8_t, 65536> block{};
  while (bytes.size() < limit) {
    // The last read asks only for what is left: with a limit of 256 MiB + 1, full blocks leave a
    // final read of one byte, so `bytes` does not pass the limit.
    const int64_t n = file->Read(block.data(), std::min(block.size(), limit - bytes.size()));
    if (n < 0) {
      error = "read error";
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(reinterpret_cast<const char*>(block.data()), size_t(n));
  }
  return bytes;
}

// CP437 text as UTF-8, up to its end-of-file mark (where SAUCE follows);
// CR LF and lone CR become LF, other control bytes show as their glyphs.
std::string Cp437Text(std::string_view bytes) {
  std::string out;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto b = uint8_t(bytes[i]);
    if (b == 0x1A) break;
    if (b == '\r') {
      out += '\n';
      // CR LF is one line end, so the LF is skipped here; CR CR LF gives two.
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else if (b == '\n' || b == '\t') {
      out += char(b);
    } else {
      // NUL becomes a space and keeps its column. Control bytes turn into multi-byte glyphs here,
      // so this must run before HtmlText, which would drop them.
      AppendUtf8(out, b == 0 ? U' ' : Cp437ToUnicode(b));
    }
  }
  return out;
}

// Each three bytes form 24 bits, cut into four 6-bit digits; a short last group is filled with
// "=". "Ma" is 0x4D6100 in `v`, giving digits 19, 22 and 4, so "TWE=".
std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (i + 1 < bytes.size()) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    if (i + 2 < bytes.size()) v |= uint8_t(bytes[i + 2]);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    out += i + 1 < bytes.size() ? kDigits[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[v & 63] : '=';
  }
  return out;
}

// A string as a JSON string literal that is also safe inside a <script>
// (no "</script>" can be formed).
std::string JsonString(std::string_view s) {
  // Bytes from 0x80 up pass unchanged, so UTF-8 input stays UTF-8.
  std::string out = "\"";
  for (const char c : s) {
    const auto b = uint8_t(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || c == '<' || c == '>' || c == '&') {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A path's parts each percent-encoded for a URL's query.
std::string UrlComponent(std::string_view s) {
  // Works byte by byte and keeps "/" as it is: "a b&c/d.ans" becomes "a%20b%26c/d.ans". The
  // unsigned `b` matters, since isalnum is undefined for negative values.
  std::string out;
  for (const char c : s) {
    const auto b = uint8_t(c);
    if (std::isalnum(b) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
      out += c;
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", b);
      out += hex;
    }
  }
  return out;
}

// Writes a whole file at `relative` below the output folder, under a
// temporary name renamed over the final one when whole; a link or anything
// but a regular file on the way is left alone and reported.
bool WriteFile(output::OutputFolder& folder, const std::string& relative, std::string_view bytes, std::string& error) {
  // `error` carries the reason out of Begin or Commit and gets its "cannot write" prefix here, so
  // callers can add it to their problems as it stands.
  auto target = folder.Begin(relative, error);
  if (!target) {
    error = "cannot write " + error;
    return false;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), target->stream());
  if (!target->Commit(error)) {
    error = "cannot write " + target->path() + ": " + error;
    return false;
  }
  return true;
}

// A PNG's width and height from its header; 0s when it is not one.
std::pair<uint32_t, uint32_t> PngSize(const std::string& path) {
  // A PNG starts with 8 signature bytes, a 4-byte chunk length and "IHDR", so the width is at byte
  // 16 and the height at 20, both big-endian: 00 00 00 F0 is 240. A file shorter than 24 bytes
  // fails the read and gives zeros.
  std::ifstream in(path, std::ios::binary);
  std::array<uint8_t, 24> h{};
  in.read(reinterpret_cast<char*>(h.data()), h.size());
  if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  auto be = [&h](size_t at) { return uint32_t(h[at]) << 24 | uint32_t(h[at + 1]) << 16 | uint32_t(h[at + 2]) << 8 | h[at + 3]; };
  return {be(16), be(20)};
}

// "19960412" becomes "1996-04-12". Anything but eight digits comes back unchanged, so an empty
// date stays empty and gets no row on the page.
std::string SauceDate(const std::string& date) {
  if (date.size() != 8 || !std::all_of(date.begin(), date.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return date;
  return date.substr(0, 4) + "-" + date.substr(4, 2) + "-" + date.substr(6, 2);
}

// The link is relative to index.html, in the output folder's root.
std::string LiveLink(const std::string& relative) { return "live/viewer.html?file=" + UrlComponent(relative); }

// Goes into the page's style element unescaped, so it must not contain a closing style tag. Tall
// pictures are cropped to 30em and show their top.
constexpr const char* kStyle = R"(
body { margin: 0; background: #000; color: #d0c8b8; font: 15px/1.45 system-ui, sans-serif; }
header, main, footer { max-width: 72em; margin: 0 auto; padding: 0.5em 1em; }
h1 { color: #ff7050; font-size: 1.6em; margin: 0.4em 0; }
h2 { color: #e06040; font-size: 1.2em; border-bottom: 1px solid #402018; }
a { color: #ffb080; }
a:focus-visible { outline: 2px solid #ffd070; outline-offset: 2px; }
ul.pieces { list-style: none; padding: 0; display: grid; gap: 1em;
            grid-template-columns: repeat(auto-fill, minmax(min(100%, 16em), 1fr)); }
ul.pieces figure { margin: 0; }
ul.pieces img { display: block; width: 100%; height: auto; max-height: 30em; object-fit: cover; object-position: top;
                background: #111; }
dl { display: grid; grid-template-columns: auto 1fr; gap: 0 0.6em; margin: 0.4em 0; font-size: 0.9em; }
dt { color: #a08070; } dd { margin: 0; overflow-wrap: anywhere; }
pre { background: #0b0b0b; padding: 0.6em; overflow-x: auto; font: 14px/1.15 monospace; color: #c8c8c8; }
)";

}  // namespace

std::string HtmlText(std::string_view utf8) {
  std::string out;
  for (const char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default:
        // The cast is needed: where char is signed, UTF-8 bytes from 0x80 up are negative and
        // would be dropped as control bytes.
        if (uint8_t(c) < 0x20 && c != '\n' && c != '\t') break;
        if (c == 0x7F) break;
        out += c;
    }
  }
  return out;
}

std::string FindWebDir(const std::string& given) {
  auto holds = [](const stdfs::path& d) {
    std::error_code ec;
    return stdfs::is_regular_file(d / "viewer.html", ec);
  };
  // A folder given by the caller is final: without viewer.html in it the result is empty, and the
  // places below are not tried.
  if (!given.empty()) return holds(given) ? given : "";
  std::error_code ec;
  // Linux's link to the running program. Where it cannot be read, there is no place to search
  // from.
  const stdfs::path exe = stdfs::read_symlink("/proc/self/exe", ec);
  if (ec) return "";
  // The first match wins, so an installed copy goes before a build tree. For
  // /src/build/viewer/viewer the second place is /src/build-web/site.
  for (const stdfs::path& d : {exe.parent_path() / ".." / "share" / "zlpack" / "web",
                               exe.parent_path() / ".." / ".." / "build-web" / "site"}) {
    if (holds(d)) return stdfs::weakly_canonical(d, ec).string();
  }
  return "";
}

// Whatever refuses the pack as a whole is checked before the output folder is opened, so those
// returns leave `outDir` untouched. After that, a failed file is noted and the rest is still
// written.
int WriteGallery(FileSystem& fs, const std::string& pack, const std::string& outDir, const GallerySettings& settings,
                 std::ostream& err) {
  if (settings.webDir.empty()) {
    err << "viewer: --gallery: the web page's files (viewer.html and the rest) are not found; name their folder "
           "with --web DIR (scripts/web.sh builds them into build-web/site)\n";
    return 2;
  }
  std::vector<std::string> problems;
  // The pack: a real folder, or an archive (walked as a folder of its name).
  std::error_code ec;
  const bool realFolder = stdfs::is_directory(pack, ec);
  // A trailing slash leaves the normalised path without a file name, so "packs/a/" takes its
  // parent's name, "a".
  const std::string packName = stdfs::path(pack).lexically_normal().filename().string().empty()
                                   ? stdfs::path(pack).lexically_normal().parent_path().filename().string()
                                   : stdfs::path(pack).lexically_normal().filename().string();
  // The empty test must come before the call of pack.front() below.
  if (pack.empty() || (!realFolder && !fs.ArchiveFormat(pack))) {
    err << "viewer: --gallery: " << pack << ": not a folder or an archive\n";
    return 1;
  }
  Walker walker{fs, problems, {}};
  // An archive's own name starts its entries' relative paths, because the live page gets the
  // archive as one file under that name.
  walker.Walk(pack.front() == '/' ? pack : HostAbsolute(pack), realFolder ? "" : packName);

  // The live page's copy of the pack: the folder's files, or the archive.
  std::string packScript = "// The pack the gallery shows: written into the viewer's folder before it starts.\nwindow.zlPack = [\n";
  // Counts raw bytes; their Base64 form in the script is about a third longer.
  uint64_t packBytes = 0;
  bool first = true;
  auto addToPack = [&](const std::string& relative, const std::string& bytes) {
    packBytes += bytes.size();
    packScript += std::string(first ? "" : ",\n") + "{\"path\": " + JsonString(relative) + ", \"data\": \"" +
                  Base64(bytes) + "\"}";
    first = false;
  };
  if (realFolder) {
    // The real folder is read again rather than taken from walker.files: an archive inside it must
    // go in whole, while the walker lists its entries.
    for (auto it = stdfs::recursive_directory_iterator(pack, ec); !ec && it != stdfs::recursive_directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!name.empty() && name[0] == '.') {
        // Skipping a dot folder alone would still visit its contents, so the descent is stopped as
        // well.
        if (it->is_directory(ec)) it.disable_recursion_pending();
        continue;
      }
      if (it->is_symlink(ec) || !it->is_regular_file(ec)) continue;
      std::string error;
      const auto bytes = ReadAll(fs, it->path().string(), kMaxPackBytes, error);
      if (!bytes) {
        problems.push_back(it->path().string() + ": " + error);
        continue;
      }
      // generic_string puts "/" between names, as Found::relative has it, so links and the pack
      // script agree.
      addToPack(stdfs::relative(it->path(), pack, ec).generic_string(), *bytes);
      // Stops early, since the pack is already too large; the check after the loop reports it.
      if (packBytes > kMaxPackBytes) break;
    }
  } else {
    std::string error;
    // One byte over the limit, so that an archive that is too large can be told from one of
    // exactly the limit.
    if (const auto bytes = ReadAll(fs, pack, kMaxPackBytes + 1, error)) addToPack(packName, *bytes);
    else problems.push_back(pack + ": " + error);
  }
  packScript += "\n];\n";
  if (packBytes > kMaxPackBytes) {
    err << "viewer: --gallery: " << pack << ": more than " << kMaxPackBytes << " bytes, more than the web page holds\n";
    return 1;
  }

  const stdfs::path out(outDir);
  std::string error;
  const auto folder = output::OutputFolder::Open(outDir, error);
  if (!folder) {
    err << "viewer: --gallery: cannot make " << outDir << ": " << error << "\n";
    return 1;
  }
  for (const char* name : kPageFiles) {
    std::ifstream in(stdfs::path(settings.webDir) / name, std::ios::binary);
    if (!in) continue;
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!WriteFile(*folder, std::string("live/") + name, bytes.str(), error)) problems.push_back(error);
  }
  if (!WriteFile(*folder, "live/pack.js", packScript, error)) problems.push_back(error);
  // The live page's own link to index.html leads back to the gallery.
  if (!WriteFile(*folder, "live/index.html",
                 "<!doctype html>\n<meta charset=\"utf-8\">\n<title>" + HtmlText(packName) +
                     "</title>\n<meta http-equiv=\"refresh\" content=\"0; url=../index.html\">\n"
                     "<p><a href=\"../index.html\">back to the gallery</a></p>\n",
                 error))
    problems.push_back(error);

  // The page: pieces with their thumbnails, texts, tunes.
  ExportOptions thumbs = settings.thumbs;
  // The default width applies only when the caller set neither a width nor a scale other than 1.
  if (!thumbs.thumbWidth && thumbs.scale == 1) thumbs.thumbWidth = kThumbWidth;
  std::string pieces, texts, tunes;
  int count = 0;
  std::ostringstream exportErrors;
  for (const auto& f : walker.files) {
    const std::string ext = UpperExtension(f.relative);
    const std::string shownName = HtmlText(f.relative);
    if (ext == "ANS" || ext == "ASC") {
      // Numbers keep files of the same name in different folders apart, and need no escaping in
      // the HTML below.
      const std::string thumb = "thumbs/" + std::to_string(++count) + ".png";
      // The thumbnail through the export, which reads the SAUCE record too.
      ExportInfo info;
      auto input = OpenExportInput(fs, f.path, error);
      // The thumbnail is begun only when the input opened, so `error` holds the reason of
      // whichever step failed first.
      auto target = input ? folder->Begin(thumb, error) : nullptr;
      if (!input || !target ||
          ExportOpened(*input, f.path, *target, ExportFormat::kPng, thumbs, exportErrors, &info) != 0) {
        // The reason is added only when opening failed; messages of the export itself are in
        // `exportErrors`.
        problems.push_back(f.path + ": no thumbnail" + (input && target ? "" : " (" + error + ")"));
        continue;
      }
      const std::optional<Sauce>& sauce = info.sauce;
      // Kept unescaped, as it feeds both the alt text and the field list, which each escape it
      // once on writing.
      const std::string title = sauce ? Cp437Words(sauce->title) : "";
      const std::string author = sauce ? Cp437Words(sauce->author) : "";
      // Title "Dawn" and author "Ann" give "Dawn by Ann"; without a title the file name stands in.
      std::string alt = title.empty() ? stdfs::path(f.relative).filename().string() : title;
      if (!author.empty()) alt += " by " + author;
      // Read back from the written file, since the height depends on the piece. With both sizes in
      // the tag a browser can keep the room before the lazy image loads.
      const auto [w, h] = PngSize((out / thumb).string());
      pieces += "<li><figure><a href=\"" + HtmlText(LiveLink(f.relative)) + "\"><img src=\"" + thumb + "\" alt=\"" +
                HtmlText(alt) + "\" width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) +
                "\" loading=\"lazy\"></a>\n<figcaption><a href=\"" + HtmlText(LiveLink(f.relative)) + "\">" +
                shownName + "</a>\n<dl>";
      if (sauce) {
        const std::pair<const char*, std::string> fields[] = {{"title", title},
                                                              {"author", author},
                                                              {"group", Cp437Words(sauce->group)},
                                                              {"date", SauceDate(Cp437Words(sauce->date))}};
        for (const auto& [label, value] : fields) {
          if (!value.empty()) pieces += "<dt>" + std::string(label) + "</dt><dd>" + HtmlText(value) + "</dd>";
        }
      }
      pieces += "</dl></figcaption></figure></li>\n";
    } else if (ext == "NFO" || ext == "DIZ") {
      const auto bytes = ReadAll(fs, f.path, kMaxTextBytes, error);
      if (!bytes) {
        problems.push_back(f.path + ": " + error);
        continue;
      }
      texts += "<section>\n<h2>" + shownName + "</h2>\n<pre>" + HtmlText(Cp437Text(*bytes)) + "</pre>\n</section>\n";
    } else if (ext == "RAD") {
      tunes += "<li><a href=\"" + HtmlText(LiveLink(f.relative)) + "\">" + shownName + "</a></li>\n";
    }
  }
  // Escaped once here and used as it is in both the title and the heading.
  const std::string title = HtmlText(packName);
  std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + title +
                     "</title>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<style>" +
                     kStyle + "</style>\n</head>\n<body>\n<header><h1>" + title + "</h1>\n<p>" +
                     std::to_string(count) + (count == 1 ? " piece" : " pieces") +
                     "; each opens in the live viewer.</p></header>\n<main>\n";
  // An empty section is left out, so no heading stands over an empty list.
  if (!pieces.empty())
    html += "<section aria-labelledby=\"pieces\">\n<h2 id=\"pieces\">Pieces</h2>\n<ul class=\"pieces\">\n" + pieces +
            "</ul>\n</section>\n";
  if (!tunes.empty())
    html += "<section aria-labelledby=\"music\">\n<h2 id=\"music\">Music</h2>\n<ul>\n" + tunes + "</ul>\n</section>\n";
  html += texts + "</main>\n<footer><p><a href=\"live/viewer.html\">the whole pack in the live viewer</a></p></footer>\n"
          "</body>\n</html>\n";
  if (!WriteFile(*folder, "index.html", html, error)) problems.push_back(error);

  // The export's own messages come first, then the collected problems.
  err << exportErrors.str();
  for (const auto& p : problems) err << "viewer: --gallery: " << p << "\n";
  // A single problem, even a folder nested too deep, makes this 1 although the site has been
  // written.
  return problems.empty() ? 0 : 1;
}

}  // namespace zl::viewer
