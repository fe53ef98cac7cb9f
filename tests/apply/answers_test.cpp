// Whole applications typed from key scripts; the answers file is compared
// byte for byte with one built here from the file's layout: every labelled
// answer starts at column 43 (two exceptions), question answers follow ": ",
// lines end in CR LF, bytes are as typed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/apply/apply_runner.h"

namespace fs = std::filesystem;

namespace zl::apply_test {
namespace {

// --- Typing ------------------------------------------------------------------

// Key script text that types these bytes: ASCII as itself ("{" doubled),
// every other byte as {byte N}.
std::string Keys(std::string_view bytes) {
  std::string s;
  for (char c : bytes) {
    const auto b = uint8_t(c);
    if (b == '{') {
      s += "{{";
    } else if (b >= 32 && b < 127) {
      s += c;
    } else {
      s += "{byte " + std::to_string(b) + "}";
    }
  }
  return s;
}

// A field answered with `text` and Enter.
std::string Field(std::string_view text) { return Keys(text) + "{Enter}"; }
// A part of a phone number or pair: a full part finishes by itself.
std::string Part(std::string_view text, size_t length) {
  return text.size() == length ? Keys(text) : Field(text);
}

struct Phone {
  std::string area, exchange, number;
  std::string keys() const { return Part(area, 3) + Part(exchange, 3) + Part(number, 4); }
  std::string answer() const { return "[" + area + "]" + exchange + "-" + number; }
};

struct Pair {
  std::string first, second;
  std::string keys() const { return Part(first, 3) + Part(second, 3); }
  std::string answer() const { return first + "/" + second; }
};

// --- The file's layout ----------------------------------------------------------

const std::string kCrLf = "\r\n";

std::string Line(std::string_view text) { return std::string(text) + kCrLf; }

// A labelled line whose answer starts at `column` (1-based).
std::string Labelled(std::string_view label, std::string_view answer, size_t column = 43) {
  std::string s(label);
  s.resize(column - 3, ' ');
  return Line(s + ": " + std::string(answer));
}

std::string Question(std::string_view question, std::vector<std::string> answers) {
  std::string s = Line(question);
  for (const auto& a : answers) s += Line(": " + a);
  return s;
}

std::string Title(size_t indent, std::string_view title) { return Line(std::string(indent, ' ') + std::string(title)); }

struct General {
  std::string handle, realName, abbreviation;
  Phone voice, data;
  std::string email, affiliations, anythingElse, age, area, yearsModeming, previous1, previous2;
  bool bbs = false;
  std::string boardName;
  Phone node1, node2;

  std::string keys(std::string_view bbsKeys, std::string_view prefixKeys) const {
    std::string s = Field(handle) + Field(realName) + Field(abbreviation) + voice.keys() + data.keys() +
                    Field(email) + Field(affiliations) + Field(anythingElse) + Field(age) + Field(area) +
                    Field(yearsModeming) + Field(previous1) + Field(previous2);
    s += bbsKeys;
    if (bbs) s += Field(boardName) + node1.keys() + node2.keys();
    return s + std::string(prefixKeys);
  }

  std::string text(std::string_view fileName) const {
    std::string s = Title(29, "[xx] Zephyrlancers [xx]") + Title(30, "[xx] Application [xx] ") + Line("") +
                    Title(26, "[xx] General Information [xx]") + Line("");
    s += Labelled("Handle", handle) + Labelled("Real Name", realName) + Labelled("Abbreviation", abbreviation) +
         Labelled("Voice Phone Number", voice.answer()) + Labelled("Data Phone Number", data.answer()) +
         Labelled("EMail Address", email) + Labelled("Current & past Affils", affiliations) +
         Labelled("Anything else?", anythingElse) + Labelled("Age", age) + Labelled("Area you live in", area) +
         Labelled("Years Modeming", yearsModeming);
    s += Question("Previous Group Experiences", {previous1, previous2});
    if (bbs) {
      s += Line("Do you run/own a BBS?" + std::string(18, ' ') + ": Yes");
      s += Labelled("Board Name", boardName) + Labelled("Node 1 Phone Number", node1.answer()) +
           Labelled("Node 2 Phone Number", node2.answer());
    } else {
      s += Line("Do you run/own a BBS?" + std::string(19, ' ') + ": No");
    }
    return s + Labelled("This file should be called", fileName);
  }
};

struct Other {
  std::vector<std::string> lines = std::vector<std::string>(8);
  std::string keys() const {
    std::string s;
    for (const auto& l : lines) s += Field(l);
    return s;
  }
  std::string text() const {
    std::string s = Line("") + Title(26, "[xx] Other information [xx]") + Line("") +
                    Line("Please write any information that we should know and you haven't") +
                    Line("included elsewhere in the application") + Line("");
    for (const auto& l : lines) s += Line(": " + l);
    return s;
  }
};

struct Site {
  std::string boardName, users, years, nodes;
  Pair storage;
  Phone node[4];
  std::string kind, access, specialty;
  std::string keys() const {
    return Field(boardName) + Field(users) + Field(years) + Field(nodes) + storage.keys() + node[0].keys() +
           node[1].keys() + node[2].keys() + node[3].keys() + Field(kind) + Field(access) + Field(specialty);
  }
  std::string text() const {
    return Line("") + Title(25, "[xx] BBS Site information [xx]") + Line("") + Labelled("Board Name", boardName) +
           Labelled("Number of Users", users) + Labelled("Years of Operation", years) +
           Labelled("Number of Nodes", nodes) + Labelled("Storage Capacity [gb/mb]", storage.answer(), 45) +
           Labelled("Node 1 Number", node[0].answer()) + Labelled("Node 2 Number", node[1].answer()) +
           Labelled("Node 3 Number", node[2].answer()) + Labelled("Node 4 Number", node[3].answer()) +
           Question("What kind of member board do you want to become? (hq, dist, etc.)", {kind}) +
           Question("Can you offer all Zephyrlancers Member high access?", {access}) +
           Question("What does your board specialize in? (warez, art, code, etc.)", {specialty});
  }
};

struct Artist {
  Pair drawing;
  std::string kind, pieces, perWeek, perMonth, mode, best, favourite;
  std::string keys() const {
    return drawing.keys() + Field(kind) + Field(pieces) + Field(perWeek) + Field(perMonth) + Field(mode) +
           Field(best) + Field(favourite);
  }
  std::string text() const {
    return Line("") + Title(26, "[xx] Artist information [xx]") + Line("") +
           Labelled("Years/Months Drawing", drawing.answer()) + Labelled("What kind of art do you draw?", kind) +
           Labelled("How many peices have you drawn", pieces) +
           Labelled("How long do you spend drawing per week", perWeek) +
           Line("How many peices can you produce per mnth:  " + perMonth) +  // no fill: answer at 44
           Question("What drawing mode do you prefer to draw in? (25x80, 28x80, etc.)", {mode}) +
           Question("What do you draw best? (logos, pics, etc.)", {best}) +
           Question("Who is your favorite artist and why?", {favourite});
  }
};

struct Coder {
  Pair coding;
  std::string perWeek, howOften, bbsUtils, software, languages1, languages2, effects;
  std::string keys() const {
    return coding.keys() + Field(perWeek) + Field(howOften) + Field(bbsUtils) + Field(software) +
           Field(languages1) + Field(languages2) + Field(effects);
  }
  std::string text() const {
    return Line("") + Title(26, "[xx] Coding information [xx]") + Line("") +
           Labelled("Years/Months Coding", coding.answer()) +
           Labelled("How long do you spend coding a week?", perWeek) +
           Labelled("How often can you complete a program?", howOften) +
           Labelled("Can you code bbs utils and mods?", bbsUtils) +
           Question("If so, what bbs software can you modify?", {software}) +
           Question("What languages and video modes are you fluent in?", {languages1, languages2}) +
           Question("What effects can you code?", {effects});
  }
};

// Menu keys: Enter on "bbs site"; Right to "artist"; Left (wrapping) to "code".
const std::string kChooseSite = "{Enter}";
const std::string kChooseArtist = "{Right}{Enter}";
const std::string kChooseCode = "{Left}{Enter}";
// From "bbs site" (where the menu comes back) to "exit app" and out.
const std::string kExit = "{Right}{Down}{Enter}";

General FullGeneral() {
  General g;
  g.handle = "vexel";
  g.realName = "Ada Quill";
  g.abbreviation = "vx";
  g.voice = {"555", "123", "4567"};
  g.data = {"12", "345", "6"};
  g.email = "vexel@night.example";
  g.affiliations = "none yet, ex-demo crew";
  g.anythingElse = "I draw at night";
  g.age = "19";
  g.area = "the north";
  g.yearsModeming = "4";
  g.previous1 = "a small art group";
  g.previous2 = "a music crew";
  return g;
}

// --- Whole applications ----------------------------------------------------------

TEST(Answers, SiteApplicationWithBbs) {
  TempDir dir;
  General g = FullGeneral();
  g.bbs = true;
  g.boardName = "the red room";
  g.node1 = {"800", "555", "0101"};
  g.node2 = {"", "55", "12"};
  Site site{"the red room bbs", "1200", "3", "2", {"10", "gb"},
            {{"800", "555", "0101"}, {"800", "555", "0102"}, {"", "", ""}, {"1", "2", "3"}},
            "a distribution site", "yes, level 90", "art and music"};
  Other other;
  other.lines = {"thanks for reading", "", "greets to everyone", "", "", "", "", "the end"};

  const RunResult r = RunApply(dir.path(), kChooseSite + g.keys("y", Field("abc")) + site.keys() + other.keys() + kExit);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  ASSERT_EQ(ListDir(dir.path()), std::vector<std::string>{"abc~site.zl"});
  EXPECT_EQ(ReadFile(dir.path() / "abc~site.zl"), g.text("abc~site.zl") + site.text() + other.text());
}

TEST(Answers, ArtistApplicationWithEveryFieldLeftEmpty) {
  TempDir dir;
  General g;  // every answer empty, no BBS
  Artist artist;
  Other other;
  const RunResult r =
      RunApply(dir.path(), kChooseArtist + g.keys("N", "{Enter}") + artist.keys() + other.keys() + kExit);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(ListDir(dir.path()), std::vector<std::string>{"!@#~art.zl"});
  const std::string text = ReadFile(dir.path() / "!@#~art.zl");
  EXPECT_EQ(text, g.text("!@#~art.zl") + artist.text() + other.text());
  // The readable form of the same rule, for two of the lines.
  EXPECT_NE(text.find("\r\nVoice Phone Number                      : []-\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\nYears/Months Drawing                    : /\r\n"), std::string::npos);
}

// The line editor's keys: Backspace, a full field, extended keys, Escape,
// Ctrl-Break's key word, a line feed and the free-slot byte 0x9C, each in a
// field of its own, in a coding application.
TEST(Answers, CodeApplicationWithEditingKeys) {
  TempDir dir;
  struct Case {
    std::string keys;    // typed into the field, Enter included where needed
    std::string answer;  // what the file holds
  };
  const Case handle{"abc{Backspace}d{Enter}", "abd"};
  const Case realName{"x{Backspace}{Backspace}{Backspace}yz{Enter}", "yz"};  // Backspace on empty: nothing
  const Case abbreviation{"abcd{Enter}", "abc"};                             // full: the d is dropped
  const Case voiceKeys{"{Enter}5551234", "[]555-1234"};                      // empty first part; auto-finish
  const Case dataKeys{"12{Backspace}3{Enter}4{Enter}5678", "[13]4-5678"};
  const Case email{"me{Left}x{Enter}", std::string("me\0Kx", 5)};  // an arrow is 0 and its scan code
  const Case affiliations{"{Esc}esc{Enter}", "\x1b" "esc"};
  const Case anythingElse{"ab\xc2\xa3" "cd{Enter}", "ab"};  // "£" is byte 0x9C: the text ends there
  const Case age{"12345{Backspace}9{Enter}", "129"};       // full, letters ignored, Backspace, typing resumes
  const Case area{"{key 0x0000}x{Enter}", "\x03x"};        // the break key word reads as 3
  const Case years{"{Enter}", ""};
  const Case previous1{"line{byte 10}feed{Enter}", "line\nfeed"};  // a typed line feed is one byte 10
  const Case previous2{"{{}{Enter}", "{}"};

  std::string keys = kChooseCode;
  std::string expected;
  for (const Case* c : {&handle, &realName, &abbreviation, &voiceKeys, &dataKeys, &email, &affiliations,
                        &anythingElse, &age, &area, &years, &previous1, &previous2}) {
    keys += c->keys;
  }
  keys += "q{Up}7n";          // the BBS question takes only Y or N, either case
  keys += "\xc2\xa3{Enter}";  // prefix: 0x9C first, so the text is empty but not "!@#"
  Coder coder{{"1", "6"}, "ten hours", "every month", "yes", "my own", "asm, c", "mode 13h, text", "plasma"};
  Other other;
  other.lines[7] = "last line";
  keys += coder.keys() + other.keys() + kExit;

  const RunResult r = RunApply(dir.path(), keys);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(ListDir(dir.path()), std::vector<std::string>{"~code.zl"});

  General g;
  g.handle = handle.answer;
  g.realName = realName.answer;
  g.abbreviation = abbreviation.answer;
  g.voice = {"", "555", "1234"};
  g.data = {"13", "4", "5678"};
  g.email = email.answer;
  g.affiliations = affiliations.answer;
  g.anythingElse = anythingElse.answer;
  g.age = age.answer;
  g.area = area.answer;
  g.yearsModeming = years.answer;
  g.previous1 = previous1.answer;
  g.previous2 = previous2.answer;
  ASSERT_EQ(g.voice.answer(), voiceKeys.answer);
  ASSERT_EQ(g.data.answer(), dataKeys.answer);
  EXPECT_EQ(ReadFile(dir.path() / "~code.zl"), g.text("~code.zl") + coder.text() + other.text());
}

// A prefix with a path separator or a 0 byte is asked again; the name on disk
// spells bytes outside 32..126 as their code page 437 characters, while the
// file's text keeps the bytes.
TEST(Answers, FileNamePrefixes) {
  struct Case {
    std::string prefixKeys;
    std::string formName;  // bytes, as in the file's last general line
    std::string diskName;  // UTF-8
  } cases[] = {
      {"a/b{Enter}x\\{Enter}{Up}{Enter}ok{Enter}", "ok~site.zl", "ok~site.zl"},
      {"{F1}{Enter}{Enter}", "!@#~site.zl", "!@#~site.zl"},  // F1: 0 and ';', then empty
      {"x{Backspace}{Enter}", "!@#~site.zl", "!@#~site.zl"},  // typed and taken back: empty
      {"{byte 234}{byte 1}{byte 127}{Enter}", "\xea\x01\x7f~site.zl",
       "\xce\xa9\xe2\x98\xba\xe2\x8c\x82~site.zl"},
      {"a.b{Enter}", "a.b~site.zl", "a.b~site.zl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diskName);
    TempDir dir;
    General g;
    Site site;
    Other other;
    const RunResult r = RunApply(dir.path(), kChooseSite + g.keys("n", c.prefixKeys) + site.keys() + other.keys() + kExit);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(ListDir(dir.path()), std::vector<std::string>{c.diskName});
    EXPECT_EQ(ReadFile(dir.path() / c.diskName), g.text(c.formName) + site.text() + other.text());
  }
}

// One run, three applications: the same prefix and kind replace the first
// file; another kind gives another file.
TEST(Answers, SeveralApplicationsInOneRun) {
  TempDir dir;
  General first = FullGeneral();
  General second = FullGeneral();
  second.handle = "second try";
  General third = FullGeneral();
  third.handle = "coder";
  Site site;
  site.boardName = "board";
  Coder coder;
  coder.effects = "fire";
  Other other;
  const std::string keys = kChooseSite + first.keys("n", Field("zz")) + site.keys() + other.keys() + kChooseSite +
                           second.keys("n", Field("zz")) + site.keys() + other.keys() + kChooseCode +
                           third.keys("n", Field("zz")) + coder.keys() + other.keys() + kExit;
  const RunResult r = RunApply(dir.path(), keys);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(ListDir(dir.path()), (std::vector<std::string>{"zz~code.zl", "zz~site.zl"}));
  EXPECT_EQ(ReadFile(dir.path() / "zz~site.zl"), second.text("zz~site.zl") + site.text() + other.text());
  EXPECT_EQ(ReadFile(dir.path() / "zz~code.zl"), third.text("zz~code.zl") + coder.text() + other.text());
}

// A file that cannot be written or created ends the program with exit code 1,
// one line naming the file and the reason, then the application's text.
TEST(Answers, FailingAnswersFileKeepsTheApplication) {
  General g = FullGeneral();
  Site site;
  site.boardName = "lost board";
  Other other;
  other.lines[0] = "please keep this";
  {
    SCOPED_TRACE("a full disk");
    TempDir dir;
    const RunResult r =
        RunApply(dir.path(), kChooseSite + g.keys("n", Field("ful")) + site.keys() + other.keys() + kExit, 2);
    EXPECT_EQ(r.exitCode, 1);
    const std::string text = g.text("ful~site.zl") + site.text() + other.text();
    const size_t lineEnd = r.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << r.err;
    const std::string firstLine = r.err.substr(0, lineEnd);
    EXPECT_NE(firstLine.find("ful~site.zl"), std::string::npos) << firstLine;
    EXPECT_NE(firstLine.find(std::strerror(EFBIG)), std::string::npos) << firstLine;
    EXPECT_EQ(r.err.substr(lineEnd + 1, text.size()), text);
    // What reached the disk stays under the name; nothing else is left.
    ASSERT_EQ(ListDir(dir.path()), std::vector<std::string>{"ful~site.zl"});
    const std::string kept = ReadFile(dir.path() / "ful~site.zl");
    EXPECT_EQ(kept.size(), 1024u);
    EXPECT_EQ(kept, text.substr(0, kept.size()));
  }
  {
    SCOPED_TRACE("a directory in the way");
    TempDir dir;
    fs::create_directory(dir.path() / "dir~site.zl");
    // Creating the file fails at the end of the general section: the program
    // stops there, with the general answers.
    const RunResult r = RunApply(dir.path(), kChooseSite + g.keys("n", Field("dir")));
    EXPECT_EQ(r.exitCode, 1);
    const size_t lineEnd = r.err.find('\n');
    ASSERT_NE(lineEnd, std::string::npos) << r.err;
    EXPECT_NE(r.err.substr(0, lineEnd).find(std::strerror(EISDIR)), std::string::npos) << r.err;
    EXPECT_EQ(r.err.substr(lineEnd + 1, g.text("dir~site.zl").size()), g.text("dir~site.zl"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "dir~site.zl"));
  }
}

// Whatever already has the answers file's name is replaced by a new regular
// file and never opened or followed: a link to a file outside the folder
// (which keeps its bytes), a link to nowhere (nothing is made where it
// points), a link to a device, a FIFO (opening it would wait for a reader for
// good). Nothing else is left in the folder.
TEST(Answers, WhateverHasTheNameIsReplacedNotOpened) {
  General g = FullGeneral();
  Site site;
  site.boardName = "my board";
  Other other;
  struct Case {
    const char* prefix;
    std::function<void(const fs::path& dir, const fs::path& name)> plant;
  } cases[] = {
      {"lnk", [](const fs::path& dir, const fs::path& name) {
         std::ofstream(dir.parent_path() / "outside", std::ios::binary) << "keep me\n";
         fs::permissions(dir.parent_path() / "outside", fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink(dir.parent_path() / "outside", name);
       }},
      {"nul", [](const fs::path& dir, const fs::path& name) { fs::create_symlink(dir.parent_path() / "made", name); }},
      {"dev", [](const fs::path&, const fs::path& name) { fs::create_symlink("/dev/full", name); }},
      {"ffo", [](const fs::path&, const fs::path& name) { ASSERT_EQ(::mkfifo(name.c_str(), 0644), 0); }},
  };
  for (const Case& c : cases) [&] {
    SCOPED_TRACE(c.prefix);
    TempDir dir;
    const std::string name = std::string(c.prefix) + "~site.zl";
    c.plant(dir.path(), dir.path() / name);
    const RunResult r =
        RunApply(dir.path(), kChooseSite + g.keys("n", Field(c.prefix)) + site.keys() + other.keys() + kExit);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(ListDir(dir.path()), std::vector<std::string>{name});
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir.path() / name)));
    EXPECT_EQ(ReadFile(dir.path() / name), g.text(name) + site.text() + other.text());
    if (std::string(c.prefix) == "lnk") {
      EXPECT_EQ(ReadFile(dir.path().parent_path() / "outside"), "keep me\n");
    }
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "made"));
  }();
}

// A Ctrl-Break in the middle of a section ends the program with what was
// written so far under the name, and no other file.
TEST(Answers, CtrlBreakKeepsWhatWasWritten) {
  TempDir dir;
  General g = FullGeneral();
  const RunResult r = RunApply(dir.path(), kChooseSite + g.keys("n", Field("brk")) + Field("half") + "{Ctrl-Break}");
  EXPECT_EQ(r.exitCode, 255);
  ASSERT_EQ(ListDir(dir.path()), std::vector<std::string>{"brk~site.zl"});
  const std::string site = Line("") + Title(25, "[xx] BBS Site information [xx]") + Line("") +
                           Labelled("Board Name", "half");
  EXPECT_EQ(ReadFile(dir.path() / "brk~site.zl"), g.text("brk~site.zl") + site);
}

TEST(Answers, CtrlBreakEndsTheProgramWithoutAFile) {
  TempDir dir;
  const RunResult r = RunApply(dir.path(), kChooseSite + Field("half") + "{Ctrl-Break}");
  EXPECT_EQ(r.exitCode, 255);
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

}  // namespace
}  // namespace zl::apply_test
