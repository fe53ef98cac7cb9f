// viewer --export PACK -o DIR --gallery: the pack as a static site.
//
// DIR/index.html shows a grid of the pack's pieces (.ANS and .ASC files,
// in folders and archives too), each a thumbnail (the one-file export's
// --thumb) with its SAUCE title, author, group and date; the pack's .NFO and
// .DIZ files as text; its tunes (.RAD) listed. Every piece and tune links to
// the live viewer page opened on it: the web page's files are copied into
// DIR/live/ with the pack itself as the page's script (DIR/live/pack.js),
// so that the folder works from any static host and from file:// alike.
// Text from names, SAUCE and NFO files is always written as escaped text,
// never as markup.
#pragma once

#include <ostream>
#include <string>

#include "export/export.h"
#include "files/file_system.h"

namespace zl::viewer {

struct GallerySettings {
  ExportOptions thumbs;  // the thumbnails' options (a width is set when none is given)
  std::string webDir;    // the web page's files (viewer.html, page.js, ...)
};

// Writes the site; 0 when every piece made it, 1 when any failed (the site
// is written with the rest) or the pack cannot be read, 2 when the web
// page's files are not found.
int WriteGallery(FileSystem& fs, const std::string& pack, const std::string& outDir, const GallerySettings& settings,
                 std::ostream& err);

// Text as HTML text: & < > " ' escaped, every control byte but tab and line
// ends dropped.
std::string HtmlText(std::string_view utf8);

// The web page's files for a gallery: DIR when given, else beside the
// program (its installed share folder, or a build tree's build-web/site);
// empty when none holds viewer.html.
std::string FindWebDir(const std::string& given);

}  // namespace zl::viewer
