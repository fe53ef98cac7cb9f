#include "frontends/common/script_player.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace zl {

ScriptPlayer::ScriptPlayer(std::shared_ptr<const KeyScript> script, std::filesystem::path startDir)
    : script_(std::move(script)), startDir_(std::move(startDir)) {}

bool ScriptPlayer::Done() const { return !script_ || next_ >= script_->items.size(); }

std::optional<ScriptPosition> ScriptPlayer::NextPosition() const {
  if (Done()) return std::nullopt;
  return script_->items[next_].at;
}

bool ScriptPlayer::FeedNext(ScriptSink& sink) {
  for (;;) {
    switch (FeedStep(sink)) {
      case Fed::kKey:
        return true;
      case Fed::kEnd:
        return false;
      case Fed::kWait:
        break;
    }
  }
}

ScriptPlayer::Fed ScriptPlayer::FeedStep(ScriptSink& sink) {
  while (!Done()) {
    const ScriptItem& item = script_->items[next_++];
    const auto resolve = [&](const std::string& p) {
      const std::filesystem::path path(p);
      return path.is_absolute() ? path : startDir_ / path;
    };
    switch (item.kind) {
      case ScriptItem::Kind::kKey:
        sink.PressKey(item.key, item.makeCode());
        return Fed::kKey;
      case ScriptItem::Kind::kHold:
        sink.HoldKey(item.key, item.makeCode(), item.ms);
        return Fed::kKey;
      case ScriptItem::Kind::kBreak:
        sink.Break();
        return Fed::kKey;
      case ScriptItem::Kind::kWait:
        sink.Wait(item.ms);
        return Fed::kWait;
      case ScriptItem::Kind::kSnap:
        sink.Snap(resolve(item.path));
        break;
      case ScriptItem::Kind::kShot:
        sink.Shot(resolve(item.path));
        break;
    }
  }
  return Fed::kEnd;
}

void WriteSnapFile(const std::filesystem::path& path, const TextPage& page) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
  out.write(reinterpret_cast<const char*>(page.bytes().data()), std::streamsize(page.bytes().size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path.string() + ": " + std::strerror(errno));
}

void WritePngFile(const std::filesystem::path& path, const Frame& frame) {
  const std::string name = path.string();
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(name.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot write " + name + ": " + std::strerror(errno));

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("cannot write " + name + ": out of memory");
  }
  // libpng reports its errors by longjmp; nothing with a destructor lives
  // between here and the end of the writing.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("cannot write " + name + ": " + std::strerror(errno));
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, png_uint_32(frame.width), png_uint_32(frame.height), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < frame.height; ++y)
    png_write_row(png, const_cast<png_bytep>(frame.rgba.data() + size_t(y) * size_t(frame.width) * 4));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()))
    throw std::runtime_error("cannot write " + name + ": " + std::strerror(errno));
}

void WriteShotFile(const std::filesystem::path& path, const TextPage& page, const VgaState& vga, uint64_t timeUs,
                   int cellWidth) {
  Frame frame;
  RenderFrame(page, vga, timeUs, FrameOptions{cellWidth}, frame);
  WritePngFile(path, frame);
}

}  // namespace zl
