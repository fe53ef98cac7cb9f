// The form sections: general information, then the chosen section (bbs
// site, artist or coding), then other information. Each field is one
// ReadField; the answers go to the answers file as they are given.
#include <string>
#include <string_view>

#include "apply/apply.h"

namespace zl::apply {

namespace {

// Colours every field of the form is read with.
constexpr FieldOptions kFormField{.maxLength = 1,
                                  .column = 1,
                                  .row = 1,
                                  .placeholderKind = 0,
                                  .activeColour = 15,
                                  .restColour = 7,
                                  .echoColour = 2,
                                  .typedColour = 5,
                                  .autoFinish = false,
                                  .emptyMarker = false};

constexpr std::string_view kKindWords[] = {"site", "art", "code"};

std::string Spaces(int n) { return std::string(size_t(n), ' '); }

}  // namespace

std::string LabelledLine(std::string_view label, int width, std::string_view answer) {
  std::string line(label);
  line += Spaces(width - 2);
  line += ": ";
  line += answer;
  return line;
}

// A question on a line of its own, then ": " and the answer for each of its
// fields, each line written as soon as its answer is in.
void ApplyProgram::AskQuestions(std::span<const Question> questions) {
  for (const Question& q : questions) {
    answers_.WriteLine(q.text);
    for (uint8_t row : q.rows) {
      if (row != 0) answers_.WriteLine(": " + Field(q.length, q.column, row));
    }
  }
}

std::string ApplyProgram::Field(uint8_t length, uint8_t column, uint8_t row) {
  FieldOptions f = kFormField;
  f.maxLength = length;
  f.column = column;
  f.row = row;
  ShowKeys(Screen::kField);
  return ReadField(console_, f);
}

std::string ApplyProgram::Part(uint8_t length, uint8_t column, uint8_t row) {
  FieldOptions f = kFormField;
  f.maxLength = length;
  f.column = column;
  f.row = row;
  f.autoFinish = true;
  ShowKeys(Screen::kField);
  return ReadField(console_, f);
}

// Three parts of 3, 3 and 4 cells with a "-" cell between them on the screen;
// stored as "[" area "]" exchange "-" number.
std::string ApplyProgram::PhoneAnswer(uint8_t column, uint8_t row) {
  const std::string area = Part(3, column, row);
  const std::string exchange = Part(3, uint8_t(column + 4), row);
  const std::string number = Part(4, uint8_t(column + 8), row);
  return "[" + area + "]" + exchange + "-" + number;
}

// Two parts of 3 cells with a "/" cell between them.
std::string ApplyProgram::PairAnswer(uint8_t column, uint8_t row) {
  const std::string first = Part(3, column, row);
  const std::string second = Part(3, uint8_t(column + 4), row);
  return first + "/" + second;
}

// The file-name prefix: up to three bytes, "!@#" when left empty. A prefix
// that would leave the current directory or cut the name (a path separator, a
// 0 byte from an extended key) is not taken: the field is simply asked again.
std::string ApplyProgram::FileNamePrefix() {
  FieldOptions f = kFormField;
  f.maxLength = 3;
  f.column = 17;
  f.row = 25;
  f.emptyMarker = true;
  ShowKeys(Screen::kField);
  for (;;) {
    std::string prefix = ReadField(console_, f);
    if (AcceptablePrefix(prefix)) return prefix;
  }
}

// Asks Y or N at cells 74 to 76 of row 21; any other byte asks again.
bool ApplyProgram::AskRunsBbs() {
  ShowKeys(Screen::kQuestion);
  for (;;) {
    console_.MoveCursor(74, 21);
    console_.SetForeground(15);
    console_.PutText("...");
    console_.MoveCursor(74, 21);
    uint8_t key = console_.GetKey();
    if (key >= 'a' && key <= 'z') key = uint8_t(key - 'a' + 'A');
    lastKey_ = key;
    if (key == 'Y') {
      console_.MoveCursor(74, 21);
      console_.SetForeground(15);
      console_.PutText("yes");
      return true;
    }
    if (key == 'N') {
      console_.MoveCursor(74, 21);
      console_.SetForeground(15);
      console_.PutText("no");
      console_.MoveCursor(76, 21);
      console_.SetForeground(7);
      console_.PutChar('.');
      return false;
    }
  }
}

void ApplyProgram::AskGeneral() {
  display_.FadeOut();
  console_.ClearScreen();
  ShowImage(data_.generalScreen, kFormScreenBytes);
  display_.ShowCursor();

  // The kind word goes into the file-name template "~????.zl"; "art" is one
  // letter short, so the closing bracket moves left and the cells behind it
  // are blanked.
  console_.MoveCursor(21, 25);
  console_.SetForeground(15);
  switch (sectionKind_) {
    case SectionKind::kSite:
      console_.PutText("site");
      break;
    case SectionKind::kArt:
      console_.PutText("art");
      console_.PutText(".zl");
      console_.SetForeground(8);
      console_.PutText("]  ");
      break;
    case SectionKind::kCode:
      console_.PutText("code");
      break;
  }

  console_.MoveCursor(17, 15);
  console_.SetForeground(15);
  console_.SetBackground(0);
  console_.PutText(std::string(24, '.'));
  console_.MoveCursor(17, 15);
  display_.FadeIn();

  const std::string handle = Field(24, 17, 15);
  const std::string realName = Field(24, 17, 16);
  const std::string abbreviation = Field(3, 17, 17);
  const std::string voicePhone = PhoneAnswer(17, 18);
  const std::string dataPhone = PhoneAnswer(17, 19);
  const std::string email = Field(24, 17, 20);
  const std::string affiliations = Field(38, 3, 22);
  const std::string anythingElse = Field(38, 3, 24);
  const std::string age = Field(3, 65, 15);
  const std::string area = Field(14, 65, 16);
  const std::string yearsModeming = Field(3, 65, 17);
  const std::string previousGroups1 = Field(29, 48, 19);
  const std::string previousGroups2 = Field(29, 48, 20);

  const bool runsBbs = AskRunsBbs();
  std::string boardName, node1, node2;
  if (runsBbs) {
    boardName = Field(17, 60, 22);
    node1 = PhoneAnswer(60, 23);
    node2 = PhoneAnswer(60, 24);
  }

  const std::string prefix = FileNamePrefix();
  const std::string fileName = prefix + "~" + std::string(kKindWords[uint8_t(sectionKind_)]) + ".zl";

  // The header and the general block go out in one piece once the file
  // exists; they are composed first so that a file that cannot be created
  // still leaves the whole text to report.
  std::string block;
  auto line = [&block](std::string_view text) {
    block += text;
    block += "\r\n";
  };
  line(Spaces(29) + "[xx] Zephyrlancers [xx]");
  line(Spaces(30) + "[xx] Application [xx] ");
  line("");
  line(Spaces(26) + "[xx] General Information [xx]");
  line("");
  line(LabelledLine("Handle", 36, handle));
  line(LabelledLine("Real Name", 33, realName));
  line(LabelledLine("Abbreviation", 30, abbreviation));
  line(LabelledLine("Voice Phone Number", 24, voicePhone));
  line(LabelledLine("Data Phone Number", 25, dataPhone));
  line(LabelledLine("EMail Address", 29, email));
  line(LabelledLine("Current & past Affils", 21, affiliations));
  line(LabelledLine("Anything else?", 28, anythingElse));
  line(LabelledLine("Age", 39, age));
  line(LabelledLine("Area you live in", 26, area));
  line(LabelledLine("Years Modeming", 28, yearsModeming));
  line("Previous Group Experiences");
  line(": " + previousGroups1);
  line(": " + previousGroups2);
  if (runsBbs) {
    line("Do you run/own a BBS?" + Spaces(18) + ": Yes");
    line(LabelledLine("Board Name", 32, boardName));
    line(LabelledLine("Node 1 Phone Number", 23, node1));
    line(LabelledLine("Node 2 Phone Number", 23, node2));
  } else {
    line("Do you run/own a BBS?" + Spaces(19) + ": No");
  }
  line(LabelledLine("This file should be called", 16, fileName));

  answers_.Create(fileName, block);
}

void ApplyProgram::AskSite() {
  ScrollToScreen(data_.siteScreen, std::string(50, '.'), 24, 15);
  answers_.EndLine();
  answers_.WriteLine(Spaces(25) + "[xx] BBS Site information [xx]");
  answers_.EndLine();

  answers_.WriteLine(LabelledLine("Board Name", 32, Field(50, 24, 15)));
  answers_.WriteLine(LabelledLine("Number of Users", 27, Field(7, 24, 16)));
  answers_.WriteLine(LabelledLine("Years of Operation", 24, Field(7, 67, 16)));
  answers_.WriteLine(LabelledLine("Number of Nodes", 27, Field(7, 24, 17)));
  answers_.WriteLine(LabelledLine("Storage Capacity [gb/mb]", 20, PairAnswer(67, 17)));
  answers_.WriteLine(LabelledLine("Node 1 Number", 29, PhoneAnswer(24, 18)));
  answers_.WriteLine(LabelledLine("Node 2 Number", 29, PhoneAnswer(62, 18)));
  answers_.WriteLine(LabelledLine("Node 3 Number", 29, PhoneAnswer(24, 19)));
  answers_.WriteLine(LabelledLine("Node 4 Number", 29, PhoneAnswer(62, 19)));

  static constexpr Question kQuestions[] = {
      {"What kind of member board do you want to become? (hq, dist, etc.)", 71, 3, {21, 0}},
      {"Can you offer all Zephyrlancers Member high access?", 71, 3, {23, 0}},
      {"What does your board specialize in? (warez, art, code, etc.)", 71, 3, {25, 0}},
  };
  AskQuestions(kQuestions);
}

void ApplyProgram::AskArtist() {
  ScrollToScreen(data_.artistScreen, "...", 46, 15);
  answers_.EndLine();
  answers_.WriteLine(Spaces(26) + "[xx] Artist information [xx]");
  answers_.EndLine();

  answers_.WriteLine(LabelledLine("Years/Months Drawing", 22, PairAnswer(46, 15)));
  answers_.WriteLine(LabelledLine("What kind of art do you draw?", 13, Field(32, 46, 16)));
  answers_.WriteLine(LabelledLine("How many peices have you drawn", 12, Field(32, 46, 17)));
  answers_.WriteLine(LabelledLine("How long do you spend drawing per week", 4, Field(32, 46, 18)));
  // This line has no fill spaces: colon and two spaces put its answer at 44.
  answers_.WriteLine("How many peices can you produce per mnth:  " + Field(32, 46, 19));

  static constexpr Question kQuestions[] = {
      {"What drawing mode do you prefer to draw in? (25x80, 28x80, etc.)", 75, 3, {21, 0}},
      {"What do you draw best? (logos, pics, etc.)", 75, 3, {23, 0}},
      {"Who is your favorite artist and why?", 75, 3, {25, 0}},
  };
  AskQuestions(kQuestions);
}

void ApplyProgram::AskCoding() {
  ScrollToScreen(data_.coderScreen, "...", 42, 15);
  answers_.EndLine();
  answers_.WriteLine(Spaces(26) + "[xx] Coding information [xx]");
  answers_.EndLine();

  answers_.WriteLine(LabelledLine("Years/Months Coding", 23, PairAnswer(42, 15)));
  answers_.WriteLine(LabelledLine("How long do you spend coding a week?", 6, Field(36, 42, 16)));
  answers_.WriteLine(LabelledLine("How often can you complete a program?", 5, Field(36, 42, 17)));
  answers_.WriteLine(LabelledLine("Can you code bbs utils and mods?", 10, Field(36, 42, 18)));

  static constexpr Question kQuestions[] = {
      {"If so, what bbs software can you modify?", 75, 3, {20, 0}},
      {"What languages and video modes are you fluent in?", 75, 3, {22, 23}},
      {"What effects can you code?", 75, 3, {25, 0}},
  };
  AskQuestions(kQuestions);
}

void ApplyProgram::AskOther() {
  ScrollToScreen(data_.otherScreen, std::string(70, '.'), 4, 18);
  answers_.EndLine();
  answers_.WriteLine(Spaces(26) + "[xx] Other information [xx]");
  answers_.EndLine();
  answers_.WriteLine("Please write any information that we should know and you haven't");
  answers_.WriteLine("included elsewhere in the application");
  answers_.EndLine();
  for (int i = 1; i <= 8; ++i) {
    // ": " goes out before the field is read, as the file is written line by
    // line while the applicant types.
    answers_.Write(": ");
    answers_.WriteLine(Field(70, 4, uint8_t(17 + i)));
  }
  answers_.Close();
  display_.HideCursor();
}

}  // namespace zl::apply
