// radtool info and trace, run as the user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "music/module_writer.h"
#include "tests/music/music_rig.h"

namespace zl::testing {
namespace {

namespace fs = std::filesystem;

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class Radtool : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ZL_BINARY_DIR");
    if (!bin) GTEST_SKIP() << "ZL_BINARY_DIR is not set (run through ctest)";
    tool_ = fs::path(bin) / "bin" / "radtool";
    if (!fs::exists(tool_)) GTEST_SKIP() << tool_ << " is not built";
    dir_ = fs::temp_directory_path() / ("zl_radtool_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }
  std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p.string();
  }
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Outcome Exec(const std::string& args) {
    const std::string cmd = "'" + tool_.string() + "' " + args + " >'" + (dir_ / "out").string() + "' 2>'" +
                            (dir_ / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(dir_ / "out"), Slurp(dir_ / "err")};
  }

  fs::path tool_;
  fs::path dir_;
};

rad::Module Tune() {
  rad::Module m = OnePattern(4, {{0, {E(0, 1, 4, 1), Marker(2, 1)}}, {3, {E(0, 15, 0)}}});
  m.description = "Demo\r\nline two";
  m.orders = {0, rad::OrderJump(0)};
  return m;
}

TEST_F(Radtool, InfoDescribesAnAcceptedModule) {
  const Outcome r = Exec("info '" + File("tune.rad", rad::WriteModule(Tune())) + "'");
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* part : {"accepted", "speed: 4", "  Demo\n  line two\n", "instruments: 1", "  instrument 1\n",
                           "order list: 2 entries\n  0 >0\n", "00: ch0 C#4 01 --- | ch1 --- .. C02",
                           "03: ch0 OFF .. ---"}) {
    EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin:\n" << r.out;
  }
}

TEST_F(Radtool, InfoSaysWhyAModuleIsRejected) {
  struct Case {
    std::function<void(std::vector<uint8_t>&, const rad::Layout&)> patch;
    const char* reason;
  };
  const Case cases[] = {
      {[](auto& b, const auto&) { b[16] = 0x11; }, "the version byte is not 0x10"},
      {[](auto& b, const auto&) { b[0] = 'M'; }, "does not begin with \"RAD \""},
      {[](auto& b, const auto& l) { b[l.orderLength] = 0; }, "the order list length is 0"},
      {[](auto& b, const auto& l) { b[l.orderList + 1] = 0x85; }, "points at or past the end of the order list"},
      {[](auto& b, const auto& l) { b.resize(l.patternTable + 10); }, "the pattern table runs past the end"},
  };
  for (const Case& c : cases) {
    rad::Layout layout;
    std::vector<uint8_t> bytes = rad::WriteModule(Tune(), &layout);
    c.patch(bytes, layout);
    const Outcome r = Exec("info '" + File("bad.rad", bytes) + "'");
    EXPECT_EQ(r.code, 1);
    const size_t at = r.out.find("rejected: ");
    EXPECT_NE(at, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.reason, at), std::string::npos) << r.out;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

TEST_F(Radtool, TracePrintsEveryWriteByTick) {
  const Outcome r = Exec("trace '" + File("tune.rad", rad::WriteModule(Tune())) + "' --ticks 5");
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::vector<std::string> all;
  for (std::string l; std::getline(lines, l);) all.push_back(l);
  ASSERT_EQ(all.size(), 214u + 3u + 1u + 11u + 2u + 1u);
  EXPECT_EQ(all[0], "0 20 00");
  EXPECT_EQ(all[213], "0 F5 00");
  EXPECT_EQ(all[214], "0 01 20");
  EXPECT_EQ(all[216], "0 BD 00");
  EXPECT_EQ(all[217], "1 B0 00");  // key off, then instrument 1
  EXPECT_EQ(all[229], "1 A0 6B");
  EXPECT_EQ(all[230], "1 B0 31");
  EXPECT_EQ(all[231], "1 44 3D");  // channel 1's set volume 2
}

TEST_F(Radtool, TraceOfARejectedModuleStillPrintsItsWrites) {
  std::vector<uint8_t> bytes = rad::WriteModule(Tune());
  bytes[16] = 0x20;
  const Outcome r = Exec("trace '" + File("bad.rad", bytes) + "' --ticks 3");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 217);
}

// A file that can be read but is empty is a rejected module for info and
// trace alike; trace still prints the player's start-up writes.
TEST_F(Radtool, EmptyFileIsARejectedModule) {
  const std::string empty = File("empty.rad", {});
  const Outcome info = Exec("info '" + empty + "'");
  EXPECT_EQ(info.code, 1);
  EXPECT_NE(info.err.find("rejected"), std::string::npos) << info.err;
  const Outcome trace = Exec("trace '" + empty + "' --ticks 3");
  EXPECT_EQ(trace.code, 1);
  EXPECT_NE(trace.err.find("rejected"), std::string::npos) << trace.err;
  EXPECT_EQ(std::count(trace.out.begin(), trace.out.end(), '\n'), 217);
  EXPECT_EQ(trace.out.substr(0, 8), "0 20 00\n");
}

// Standard output that cannot be written (a full disk) is an error in every
// command that prints, reported on standard error.
TEST_F(Radtool, OutputThatCannotBeWrittenIsAnError) {
  const std::string tune = File("tune.rad", rad::WriteModule(Tune()));
  for (const std::string& args : {"info " + tune, "trace " + tune + " --ticks 2", std::string("--help"),
                                 std::string("--version"), std::string("render --help")}) {
    const std::string cmd = "'" + tool_.string() + "' " + args + " >/dev/full 2>'" + (dir_ / "err").string() + "'";
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << args;
    EXPECT_EQ(WEXITSTATUS(status), 2) << args;
    const std::string err = Slurp(dir_ / "err");
    EXPECT_NE(err.find("cannot write the output: No space left on device"), std::string::npos) << args << ": " << err;
  }
}

TEST_F(Radtool, UsageAndFileErrors) {
  const std::string tune = File("tune.rad", rad::WriteModule(Tune()));
  struct Case {
    std::string args;
    int code;
    const char* err;  // a part of standard error; "" for none expected
  };
  const Case cases[] = {
      {"--help", 0, ""},
      {"--version", 0, ""},
      {"", 2, "--help"},
      {"--frobnicate", 2, "unknown option '--frobnicate'"},
      {"dance " + tune, 2, "unknown command 'dance'"},
      {"info", 2, "FILE is missing"},
      {"info --deep " + tune, 2, "unknown option '--deep'"},
      {"info '" + (dir_ / "none.rad").string() + "'", 2, "cannot read: No such file"},
      {"trace " + tune, 2, "--ticks N is missing"},
      {"trace " + tune + " --ticks", 2, "--ticks needs a number"},
      {"trace " + tune + " --ticks -4", 2, "whole number"},
      {"trace " + tune + " --ticks 12x", 2, "whole number"},
      {"trace " + tune + " --ticks ' +12'", 2, "whole number"},
      {"trace '" + File("empty.rad", {}) + "' --ticks 1", 1, "rejected"},
      {"trace " + tune + " --ticks=0", 0, ""},
  };
  for (const Case& c : cases) {
    const Outcome r = Exec(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    if (*c.err) {
      EXPECT_NE(r.err.find(c.err), std::string::npos) << c.args << " gave: " << r.err;
      if (c.code == 2) {
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args;
      }
    }
  }
}

}  // namespace
}  // namespace zl::testing
