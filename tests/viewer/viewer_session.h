// One run of the viewer for the tests: a temporary tree, a key script, the
// headless host, and the viewer started in a folder of the tree.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "frontends/common/keyscript.h"
#include "frontends/headless/headless.h"
#include "tests/viewer/fakes.h"
#include "viewer/viewer.h"

namespace zl::viewer::testing {

struct Session {
  TempTree tree;
  FrontendConfig config;
  std::unique_ptr<HeadlessHost> host;
  std::unique_ptr<Machine> m;
  std::unique_ptr<PosixFileSystem> fs;
  std::unique_ptr<Viewer> viewer;

  // Starts the viewer in `start` (below the tree) with the key script.
  void Open(const std::string& keys, const std::string& start = "") {
    config.keys = std::make_shared<const KeyScript>(ParseKeyScript(keys));
    config.startDir = tree.root();
    host = std::make_unique<HeadlessHost>(config);
    m = std::make_unique<Machine>(*host);
    host->Attach(*m);
    fs = std::make_unique<PosixFileSystem>(std::vector<std::string>{tree.root().string()}, tree.Path(start));
    viewer = std::make_unique<Viewer>(*m, *fs);
  }
  // Runs `part` until it returns (false) or the key script runs out (true).
  template <typename F>
  bool UntilKeysEnd(F part) {
    try {
      part();
      return false;
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.code, HeadlessHost::kKeyScriptEnded);
      return true;
    }
  }
  std::vector<uint8_t> Snap(const std::string& rel) const {
    std::ifstream in(tree.Path(rel), std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> out;
    for (const auto& e : viewer->list().entries()) out.push_back(e.name);
    return out;
  }
  // The text of screen row `row` (0-based) as the display shows it, blanks
  // and NULs at the end taken off.
  std::string Shown(int row) const {
    std::string s;
    const int64_t start = m->vga.displayStart() + int64_t(row) * kTextColumns;
    for (int x = 0; x < kTextColumns; ++x) s += char(m->page.Cell(start + x).ch);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
    return s;
  }
};

}  // namespace zl::viewer::testing
