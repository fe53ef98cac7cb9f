#include "art/sauce.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/viewer/fakes.h"

namespace zl::viewer {
namespace {

using testing::MemoryFile;
using testing::SauceFields;

std::optional<Sauce> Read(const std::string& bytes) {
  MemoryFile f(bytes);
  return ReadSauce(f);
}

TEST(Sauce, EveryFieldOfTheRecord) {
  SauceFields f;
  f.title = "Night Bloom";
  f.author = "ember";
  f.group = "Zephyrlancers";
  f.date = "19961024";
  f.fileSize = 0x01020304;
  f.dataType = 1;
  f.fileType = 1;
  f.tinfo1 = 80;
  f.tinfo2 = 1300;
  f.tinfo3 = 0xABCD;
  f.tinfo4 = 7;
  f.flags = 0x01 | 0x04 | 0x08;  // iCE, nine-pixel letters, stretched
  f.fontName = "IBM VGA50";
  f.comments = {"first line", "second line  "};
  const auto s = Read("art\x1a" + f.Bytes());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->version, "00");
  EXPECT_EQ(s->title, "Night Bloom");
  EXPECT_EQ(s->author, "ember");
  EXPECT_EQ(s->group, "Zephyrlancers");
  EXPECT_EQ(s->date, "19961024");
  EXPECT_EQ(s->fileSize, 0x01020304u);
  EXPECT_EQ(s->dataType, 1);
  EXPECT_EQ(s->fileType, 1);
  EXPECT_EQ(s->tinfo, (std::array<uint16_t, 4>{80, 1300, 0xABCD, 7}));
  EXPECT_EQ(s->commentCount, 2);
  EXPECT_EQ(s->flags, 0x0D);
  EXPECT_TRUE(s->iceColours());
  EXPECT_EQ(s->letterSpacing(), LetterSpacing::kNine);
  EXPECT_EQ(s->aspectRatio(), AspectRatio::kStretch);
  EXPECT_EQ(s->fontName, "IBM VGA50");
  EXPECT_TRUE(s->commentBlockFound);
  EXPECT_EQ(s->comments, (std::vector<std::string>{"first line", "second line"}));
  EXPECT_EQ(std::string(s->raw.begin(), s->raw.end()), f.Bytes().substr(5 + 2 * 64));
}

TEST(Sauce, FlagBits) {
  struct Case {
    uint8_t flags;
    bool ice;
    LetterSpacing spacing;
    AspectRatio aspect;
  };
  const Case cases[] = {
      {0x00, false, LetterSpacing::kNone, AspectRatio::kNone},
      {0x01, true, LetterSpacing::kNone, AspectRatio::kNone},
      {0x02, false, LetterSpacing::kEight, AspectRatio::kNone},
      {0x04, false, LetterSpacing::kNine, AspectRatio::kNone},
      {0x06, false, LetterSpacing::kInvalid, AspectRatio::kNone},
      {0x08, false, LetterSpacing::kNone, AspectRatio::kStretch},
      {0x10, false, LetterSpacing::kNone, AspectRatio::kSquare},
      {0x18, false, LetterSpacing::kNone, AspectRatio::kInvalid},
      {0xE3, true, LetterSpacing::kEight, AspectRatio::kNone},  // bits 5-7 are not flags
  };
  for (const auto& c : cases) {
    SauceFields f;
    f.flags = c.flags;
    const auto s = Read(f.Bytes());
    ASSERT_TRUE(s) << int(c.flags);
    EXPECT_EQ(s->iceColours(), c.ice) << int(c.flags);
    EXPECT_EQ(s->letterSpacing(), c.spacing) << int(c.flags);
    EXPECT_EQ(s->aspectRatio(), c.aspect) << int(c.flags);
  }
}

// Files whose ends do not hold a usable record or block.
TEST(Sauce, MissingShortAndDamaged) {
  SauceFields f;
  f.title = "t";
  const std::string record = f.Bytes();
  EXPECT_FALSE(Read(""));
  EXPECT_FALSE(Read(record.substr(1)));                      // 127 bytes
  EXPECT_FALSE(Read(record + "x"));                          // not at the very end
  EXPECT_FALSE(Read("SAUCE" + std::string(200, 'x')));       // ID not in the last 128
  EXPECT_TRUE(Read(record));                                 // exactly a record
  EXPECT_EQ(Read(record)->title, "t");

  // Comments announced but the block missing, damaged or running past the
  // start of the file: the record stands, without comments.
  SauceFields c;
  c.comments = {"one", "two"};
  const std::string withBlock = c.Bytes();
  const std::string recordOnly = withBlock.substr(withBlock.size() - 128);
  for (const std::string& bytes : {std::string(200, 'x') + recordOnly,          // no COMNT
                                   recordOnly,                                  // nothing before it
                                   withBlock.substr(64),                        // one line short
                                   "COMNX" + withBlock.substr(5)}) {             // wrong ID
    const auto s = Read(bytes);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->commentCount, 2);
    EXPECT_FALSE(s->commentBlockFound);
    EXPECT_TRUE(s->comments.empty());
  }
  const auto whole = Read("art" + withBlock);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->comments, (std::vector<std::string>{"one", "two"}));
}

TEST(Sauce, FontNameEndsAtItsFirstNul) {
  SauceFields f;
  f.fontName = std::string("IBM EGA\0junk", 12);
  const auto s = Read(f.Bytes());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->fontName, "IBM EGA");
}

// A file that fails its reads gives no record, never a partial one.
TEST(Sauce, ReadErrors) {
  class FailingFile : public ReadFile {
   public:
    int64_t Size() override { return 4096; }
    bool Seek(int64_t) override { return true; }
    int64_t Read(uint8_t*, size_t) override { return -1; }
  } failing;
  EXPECT_FALSE(ReadSauce(failing));
}

}  // namespace
}  // namespace zl::viewer
