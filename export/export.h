// viewer --export: a file drawn as the file display draws it, from a fresh
// interpreter on a cleared page, written out without a display.
//
// The default page is the viewer's own: the text memory, drawing stopped
// past row 205. --full draws the whole file through the same interpreter
// onto an art document (art/document.h), as wide as the SAUCE record's
// TInfo1 says (80 columns otherwise), up to kFullPageRows rows. A writer per
// format turns the drawing into .bin, .txt, .ans, .png or .xb; .txt, .ans,
// .png and .xb write from the document (its width, font and palette). .webp
// and .gif play the file on the viewer's screen instead (export/animation.h).
//
// A file in one of the binary formats (art/binary_art.h: BIN, XBin, ADF,
// IDF, Tundra) is read by its reader into the document instead, always
// whole; its .bin output is its cells as character/attribute pairs. An .ICE
// file is ANSI drawn with iCE colours.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"
#include "machine/machine.h"
#include "machine/virtual_host.h"
#include "output/output_folder.h"
#include "render/frame.h"
#include "render/sgr_colour.h"
#include "files/file_system.h"
#include "export/png_stream.h"
#include "art/dialects.h"
#include "art/document.h"
#include "art/sauce.h"
#include "viewer/piece_fonts.h"

namespace zl::viewer {

// The bound of --full's page, in rows.
inline constexpr int64_t kFullPageRows = 100000;

// .webp and .gif are animated (export/animation.h).
enum class ExportFormat { kBin, kTxt, kAns, kPng, kXb, kWebp, kGif };

// The format an output name's extension asks for (any case).
std::optional<ExportFormat> FormatOfPath(const std::string& path);
// "png", "txt", "ans", "bin", "xb", "webp", "gif".
std::optional<ExportFormat> FormatOfName(std::string_view name);
std::string_view ExtensionOf(ExportFormat format);

// What the command line asked for. Unset choices come from the SAUCE record
// with `sauce`, else from the viewer's defaults (9-pixel cells, blink, no
// stretch, the viewer's font).
struct ExportOptions {
  bool full = false;
  bool sauce = false;
  std::optional<int> cellWidth;  // --cell-width 8|9
  bool ice = false;              // --ice
  bool aspect = false;           // --aspect
  std::optional<ExportFont> font;
  int scale = 1;                 // --scale, 1 to 4
  std::optional<int> thumbWidth; // --thumb W
  PngCompression compression;
  std::optional<int> baud;       // --baud N: .webp/.gif drawn at N bit/s
  double holdSeconds = 3;        // --hold: the drawing's last frame held
};

// The look of a picture once the options and the record are combined.
struct PictureStyle {
  int cellWidth = 9;
  bool ice = false;     // bit 7 of an attribute is a bright background
  bool aspect = false;  // stretched to 4:3 as the window's --aspect does
  ExportFont font = ExportFont::kViewer;
  friend bool operator==(const PictureStyle&, const PictureStyle&) = default;
};

// A fresh machine of export: its own virtual host, nothing shared, so files
// can be drawn on several threads at once.
struct ExportMachine {
  VirtualHost host{{1, "viewer: the export waited for a key"}};
  Machine m{host};
  Console console{m};
  ExportMachine();
};

// The display state pictures are drawn from: the style's font loaded, the
// standard colours, and blink off for iCE colours.
VgaState PictureVga(const PictureStyle& style);

PictureStyle ResolveStyle(const ExportOptions& options, const Sauce* sauce);

// What export drew.
struct ExportDrawing {
  ArtDocument document;            // rows 1 to `rows` as its rows 0 to rows - 1
  std::vector<TextCell> cells;     // DrawFile: the same rows, 80 cells each
  int64_t rows = 0;                // the last row drawn (0 for an empty file)
  std::optional<TextPage> memory;  // the default page's text memory
  bool cut = false;                // --full: the bound ended the page early
};

// Draws an open file as a document: the viewer's page (80 columns), or with
// `full` the whole file wrapped at `width` columns (1 to 4096).
// The whole file is read in `kind`'s dialect and encoding (art/dialects.h).
ExportDrawing DrawDocument(ReadFile& file, bool full, int width = kTextColumns, TextKind kind = {});
// Draws an open file at 80 columns, with `cells` as well as the document.
ExportDrawing DrawFile(ReadFile& file, bool full);

// Opens an export input: a real file by its host path, else through the
// viewer's file system (paths into archives). nullptr and the reason in
// `error` when neither gives a regular file, or when what it gives is an
// archive (named as art or music it is art), which is never drawn.
std::unique_ptr<ReadFile> OpenExportInput(FileSystem& fs, const std::string& path, std::string& error);
// The same without the archive check: the bytes of whatever file the path
// reaches, for a reader that takes an archive as one.
std::unique_ptr<ReadFile> OpenExportFile(FileSystem& fs, const std::string& path, std::string& error);

// A host path made absolute from the current directory, ".." taken off by
// name as the viewer's file system does.
std::string HostAbsolute(const std::string& path);

// Writers of the drawn cells (rows 1 to `rows`; missing cells count as 0),
// from 80-column text cells or from a document at its width. A document's
// glyphs show as glyph % 256 and a 24-bit colour as its nearest palette
// entry in .txt and .ans.
// .txt: UTF-8 glyphs, trailing blanks removed, LF line ends.
std::string CellsText(std::span<const TextCell> cells, int64_t rows);
std::string CellsText(const ArtDocument& doc, int64_t rows);
// .ans: SGR colour changes, CP437 bytes, CR LF rows (none after a row that
// fills the width, whose wrap already moves to the next row), blanks on
// black dropped at the end of each row; no cursor movement. A document
// wider or narrower than 80 columns ends with an end-of-file byte and a
// SAUCE record giving its width, so that a reader wraps where it did.
std::string CellsAnsi(std::span<const TextCell> cells, int64_t rows);
std::string CellsAnsi(const ArtDocument& doc, int64_t rows);
// UTF-8 for a modern terminal (--cat): every cell of each row to the
// document's width as the UTF-8 form of its glyph (glyph % 256; control
// bytes' glyphs as their symbols), colours as SGR in `mode` with the
// background always given, the colours reset and an LF at the end of each
// row; no cursor movement. An indexed colour is its palette entry; a
// background index of 8 to 15 is the bright entry with iCE colours (the
// document's flag or `ice`), else blink (SGR 5) over the entry 8 lower.
std::string CellsUtf8Ansi(const ArtDocument& doc, int64_t rows, ColourMode mode, bool ice = false);

// The font a style names, as a document font.
ArtFont FontOf(ExportFont font);
// .png: the document in its font (which must be set), palette and width,
// the style's cell width, iCE colours and stretch, scaled or reduced to a
// thumbnail, written row by row: a palette image of the colours used, or
// RGB when the document has 24-bit colours (always RGB for a thumbnail), to
// `file` (`path` names it in messages); throws std::runtime_error on a
// failure.
void WritePicture(std::FILE* file, const std::string& path, const ArtDocument& doc, int64_t rows,
                  const PictureStyle& style, const ExportOptions& options);
// The same into the file at `path`, written whole or not at all.
void WritePicture(const std::string& path, const ArtDocument& doc, int64_t rows, const PictureStyle& style,
                  const ExportOptions& options);

// The output at a host path, begun under a temporary name in its folder
// (which must exist) and renamed over the path by CommitOutput; both throw
// std::runtime_error with "cannot write PATH: reason".
std::unique_ptr<output::PendingFile> BeginOutput(const std::string& path);
void CommitOutput(output::PendingFile& target);

// Draws an open input (`file` names it in messages) and writes it to
// `target`, committed when whole: 0, or 1 with a message on `err` (bad
// binary art gives its reader's one-line reason).
// What an export drew, for a batch's manifest.
struct ExportInfo {
  int width = 0;       // columns
  int64_t rows = 0;    // rows drawn
  std::optional<Sauce> sauce;
};
int ExportOpened(ReadFile& input, const std::string& file, output::PendingFile& target, ExportFormat format,
                 const ExportOptions& options, std::ostream& err, ExportInfo* info = nullptr);

// The whole one-file export: 0 on success, 1 when FILE cannot be read, is
// bad art (the reader's one-line reason), or OUT cannot be written, 2 for a
// usage problem (an unknown extension, --full
// with .bin); messages go to `err`, each one line naming the file.
int ExportFile(FileSystem& fs, const std::string& file, const std::string& out, ExportFormat format,
               const ExportOptions& options, std::ostream& err);

// viewer --cat: FILE drawn whole (as --full draws it: its dialect, as wide
// as its SAUCE record says) and written to `out` by CellsUtf8Ansi. When
// `terminalColumns` is given and narrower than the piece, nothing is written
// and `err` says so (1). 1 when FILE cannot be read, 0 otherwise.
int CatFile(FileSystem& fs, const std::string& file, ColourMode mode, std::optional<int> terminalColumns,
            std::ostream& out, std::ostream& err);

// --- The first export's interface, kept for its callers ----------------------

struct DrawnPage {
  TextPage page;
  int rows = 0;  // rows 1 to the last row drawn (at most 205)
};

// Draws the file at host path `file` (a path may also go through an archive
// as through a folder: PACK.ZIP/ART/LOGO.ANS); nullopt (and the reason in `error`)
// when it cannot be read.
std::optional<DrawnPage> DrawForExport(const std::string& file, std::string& error);

// The last row that holds anything drawn: the line count, or a lower row a
// clear or a moved cursor wrote into, at most the page's 205 rows.
int LastDrawnRow(const TextPage& page, int lineCount);

// Rows 1 to `rows` as UTF-8 glyphs, trailing blanks removed, LF line ends.
std::string PageText(const TextPage& page, int rows);

// Rows 1 to `rows` (at least one) rendered with the viewer's font and the
// standard colours, `cellWidth` (8 or 9) pixels a column, without a cursor.
Frame RenderPage(const TextPage& page, int rows, int cellWidth);

using PngWriter = std::function<void(const std::string& path, const Frame& frame)>;

// The default export with the picture handed to `writePng` as an RGBA frame:
// 0 on success, 1 when FILE cannot be read or OUT cannot be written (with a
// message on `err`), 2 for an OUT without a known extension.
int RunExport(const std::string& file, const std::string& out, int cellWidth, std::ostream& err,
              const PngWriter& writePng);

}  // namespace zl::viewer
