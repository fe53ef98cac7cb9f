// The program data of the application form: its pictures, its font and its
// tune, compiled at build time from the sources in data/apply/ and data/fonts/.
#pragma once

#include <cstdint>
#include <span>

namespace zl::apply {

inline constexpr size_t kMenuScreenBytes = 80 * 27 * 2;  // 4320
inline constexpr size_t kFormScreenBytes = 80 * 28 * 2;  // 4480
inline constexpr size_t kMenuBarBytes = 110;
inline constexpr size_t kFormFontBytes = 256 * 14;       // 3584
inline constexpr size_t kSauceBytes = 128;

struct ProgramData {
  std::span<const uint8_t> menuScreen;     // ScreenImage, 27 rows
  std::span<const uint8_t> menuBar;        // PackedScreen, rows 24 and 25
  // ScreenImages of 28 rows. The general and coding forms carry a SAUCE
  // record (title, author, group) for art viewers; the program never reads it.
  std::span<const uint8_t> generalScreen;
  std::span<const uint8_t> generalSauce;
  std::span<const uint8_t> siteScreen;
  std::span<const uint8_t> artistScreen;
  std::span<const uint8_t> coderScreen;
  std::span<const uint8_t> coderSauce;
  std::span<const uint8_t> otherScreen;
  std::span<const uint8_t> formFont;       // 256 glyphs of 14 bytes
  std::span<const uint8_t> module;         // the built-in RAD module
};

// The data built into the program.
const ProgramData& BuiltInData();

}  // namespace zl::apply
