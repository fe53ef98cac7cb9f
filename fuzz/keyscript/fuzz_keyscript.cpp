// Arbitrary text as a key script: it parses, or it is refused with an error
// whose position lies inside the text. Parsed items come in the order of
// their positions, and a {snap}/{shot} path never holds a brace or a line
// end (a token ends at its first "}" and never spans lines).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <tuple>

#include "frontends/common/keyscript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  int lines = 1;
  for (const char c : text) lines += c == '\n';
  try {
    const zl::KeyScript script = zl::ParseKeyScript(text);
    zl::ScriptPosition last{1, 0};
    for (const zl::ScriptItem& item : script.items) {
      if (std::tie(item.at.line, item.at.column) <= std::tie(last.line, last.column)) std::abort();
      if (item.at.line > lines) std::abort();
      last = item.at;
      if (item.path.find_first_of("}\n") != std::string::npos) std::abort();
      if (item.kind == zl::ScriptItem::Kind::kBreak && item.key != zl::KeyWord{}) std::abort();
    }
  } catch (const zl::KeyScriptError& e) {
    if (e.at().line < 1 || e.at().line > lines || e.at().column < 1) std::abort();
  }
  return 0;
}
