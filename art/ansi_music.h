// ANSI music: the music strings BBS art carries (ESC[M or ESC[N, then the
// string, then ^N) in the BASIC PLAY language, turned into tones for the PC
// speaker.
//
//   A to G      a note in the current octave; # or + after it a semitone
//               up, - a semitone down; then an optional length (1 to 64,
//               as L) and dots
//   N n         note n of the seven octaves (1 to 84; 0 is a rest)
//   O n         the octave (0 to 6; 3 starts at middle C; 4 at first)
//   > <         an octave up / down (within 0 to 6)
//   L n         the length of the notes that follow: 1 a whole note, 4 a
//               quarter (at first), up to 64
//   P n         a rest of length n (1 to 64), and dots
//   T n         the tempo: quarter notes a minute, 32 to 255 (120 at first)
//   .           after a note or rest: half as long again, for each dot
//   MN ML MS    notes sound 7/8 of their length (at first), all of it, 3/4
//   MF MB       foreground / background: both play while the piece shows
// Spaces and any other byte are skipped. A number outside its range leaves
// the setting as it was (a tempo of 0 changes nothing); a number is read
// to at most 5 digits. A string gives at most kMaxMusicNotes notes and
// rests in all, over every string of a file; the rest is dropped, so
// nothing plays for more than 10,000 notes' time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "machine/machine.h"

namespace zl::viewer {

inline constexpr size_t kMaxMusicNotes = 10000;

struct MusicTone {
  double hz = 0;     // 0: silence
  uint32_t us = 0;   // how long
  friend bool operator==(const MusicTone&, const MusicTone&) = default;
};

// The tones as the speaker plays them: counter 2's divisor of each
// frequency (0 for silence) and its length.
std::vector<Machine::SpeakerTone> SpeakerTones(const std::vector<MusicTone>& tones);

// The frequency of PLAY's note n (1 to 84): 440 Hz at note 46 (A in
// octave 3), equal temperament.
double PlayNoteHz(int note);

// Reads music strings, keeping the octave, length, tempo and style from one
// string to the next, as PLAY keeps them between statements.
class PlayParser {
 public:
  // The tones of `text`: each note as its sounding part and the silence
  // after it (when its style leaves one), each rest as silence.
  std::vector<MusicTone> Parse(std::string_view text);
  // Notes and rests read so far (at most kMaxMusicNotes).
  size_t notes() const { return notes_; }

 private:
  void Note(int note, int length, int dots, std::vector<MusicTone>& out);
  uint32_t LengthUs(int length, int dots) const;

  int octave_ = 4;
  int length_ = 4;
  int tempo_ = 120;
  int style_ = 7;  // eighths of a note's length that sound: 8 legato, 7 normal, 6 staccato
  size_t notes_ = 0;
};

}  // namespace zl::viewer
