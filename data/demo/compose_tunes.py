#!/usr/bin/env python3
"""Writes the demo pack's two tunes as tune sources (see data/tunes/FORMAT.md):

    orbit.tune  D minor, speed 3, 8 lines a beat (125 beats a minute)
    ember.tune  A minor, speed 4, 6 lines a beat (125 beats a minute)

    python3 data/demo/compose_tunes.py    # rewrite the two .tune files

The build compiles them with tunec; the compiled modules are kept in demo/
too (demo/EMBER.RAD, demo/MUSIC/ORBIT.RAD), so that the pack plays without a
build, and a test checks that they match these sources.
"""

import os

HERE = os.path.dirname(os.path.abspath(__file__))
NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


def note(n):
    """MIDI-like number (60 = C-4) to a tune note."""
    return f"{NAMES[n % 12]}{n // 12 - 1}"


def parse(name):
    """'D-3' -> number."""
    return NAMES.index(name[:2]) + 12 * (int(name[2]) + 1)


class Pattern:
    def __init__(self, channels):
        self.channels = channels
        self.rows = {}

    def put(self, line, channel, text):
        row = self.rows.setdefault(line, ["---"] * self.channels)
        row[channel] = text

    def render(self, number, comment):
        out = [f"pattern {number}    ; {comment}"]
        for line in sorted(self.rows):
            cells = " | ".join(f"{c:<13}" for c in self.rows[line]).rstrip()
            out.append(f"  {line:02d} | {cells}")
        return "\n".join(out)


INSTRUMENTS = """
; Kick: a short thump; the pattern's slide down (effect 2) makes the drop.
instrument 1 kick
  modulator mult=0 level=12 attack=15 decay=8 sustain=15 release=15
  carrier   mult=0 level=0  attack=15 decay=6 sustain=15 release=7
  feedback=2 connection=fm

; Snare: noise from full feedback, quick to fall.
instrument 2 snare
  modulator mult=12 level=0 attack=15 decay=6 sustain=15 release=8
  carrier   mult=1  level=2 attack=15 decay=7 sustain=15 release=7
  feedback=7 connection=fm

; Hat: high noise, very short.
instrument 3 hat
  modulator mult=15 level=0 attack=15 decay=11 sustain=15 release=12
  carrier   mult=15 level=2 attack=15 decay=10 sustain=15 release=11 wave=3
  feedback=7 connection=fm

; Bass: a round FM bass that holds until the next note.
instrument 4 bass
  modulator mult=1 level=20 attack=15 decay=5 sustain=5 release=8 hold
  carrier   mult=1 level=0  attack=15 decay=3 sustain=3 release=8 hold
  feedback=5 connection=fm

; Pluck: the arpeggio voice.
instrument 5 pluck
  modulator mult=3 level=26 attack=15 decay=6 sustain=14 release=7
  carrier   mult=1 level=6  attack=15 decay=5 sustain=12 release=6 wave=1
  feedback=2 connection=fm

; Lead: a singing voice with vibrato, for the slides.
instrument 6 lead
  modulator mult=1 level=24 attack=13 decay=3 sustain=4 release=6 hold wave=1
  carrier   mult=1 level=2  attack=14 decay=2 sustain=2 release=6 hold vibrato
  feedback=4 connection=fm

; Pad: two soft operators heard together, slow in.
instrument 7 pad
  modulator mult=1 level=24 attack=5 decay=2 sustain=3 release=5 hold vibrato
  carrier   mult=2 level=28 attack=4 decay=2 sustain=3 release=5 hold vibrato
  feedback=1 connection=additive
"""


def drums(p, bar_lines, beat, bars, kick_ch, snare_ch, hat_ch, fill=False):
    for bar in range(bars):
        base = bar * bar_lines
        for b in range(4):
            at = base + b * beat
            if b in (0, 2) or (b == 3 and bar % 2 == 1):
                p.put(at if b != 3 else at + beat // 2, kick_ch, "C-4 kick  230")
            if b in (1, 3):
                p.put(at, snare_ch, "D-5 snare ---")
            for h in range(2):
                p.put(at + h * beat // 2, hat_ch, f"F#7 hat   C{'3A' if h else '28'}")
    if fill:
        last = bars * bar_lines - beat
        for i, at in enumerate(range(last, last + beat, beat // 4)):
            p.put(at, snare_ch, f"{note(74 - 2 * i)} snare ---")


def orbit():
    beat, bar = 8, 32
    chords = [("D-2", [62, 65, 69]), ("A#1", [58, 62, 65]), ("F-2", [57, 60, 65]), ("C-2", [55, 60, 64])]
    melody = [  # (line within the 4-bar phrase, note, slide into it)
        (0, "A-5", False), (12, "F-5", False), (16, "G-5", True), (24, "A-5", False),
        (32, "A#5", False), (40, "A-5", False), (44, "G-5", False), (48, "F-5", True),
        (64, "C-6", False), (72, "A-5", False), (80, "G-5", True), (88, "F-5", False),
        (96, "E-5", False), (104, "G-5", True), (112, "E-5", False), (120, "D-5", False),
    ]
    patterns = []
    for half in range(2):
        p = Pattern(6)
        drums(p, bar, beat, 2, 0, 1, 2, fill=(half == 1))
        for b in range(2):
            root, chord = chords[half * 2 + b]
            base = b * bar
            r = parse(root)
            for i in range(4):
                p.put(base + i * beat, 3, f"{note(r if i % 2 == 0 else r + 12)} bass  ---")
                p.put(base + i * beat + 6, 3, f"{note(r + 7)} bass  C28")
            for i in range(16):
                p.put(base + i * 2, 4, f"{note(chord[i % 3] + (12 if i // 3 % 2 else 0))} pluck C{'30' if i % 4 else '3A'}")
        for line, n, slide in melody:
            at = line - half * 64
            if 0 <= at < 64:
                p.put(at, 5, f"{n} lead  {'320' if slide else '---'}")
        patterns.append(p)
    intro = Pattern(6)
    for b in range(2):
        root, chord = chords[b]
        for i in range(16):
            intro.put(b * bar + i * 2, 4, f"{note(chord[i % 3])} pluck C{'20' if i % 4 else '30'}")
        intro.put(b * bar, 3, f"{root} bass  C20")
    for i in range(8):
        intro.put(i * beat, 2, "F#7 hat   C20")
    intro.put(56, 1, "D-5 snare C28")
    intro.put(60, 1, "C-5 snare C34")
    head = [
        "; orbit - a demo tune of the zephyrlancers pack.",
        "; Written by compose_tunes.py (rewrite it there, or edit this file by hand).",
        "; D minor, speed 3 (60 ms a line), 8 lines to the beat: 125 beats a minute.",
        "; Chords Dm Bb F C, a bar each. Channels: 0 kick, 1 snare, 2 hat, 3 bass,",
        "; 4 arpeggio, 5 lead with slides to its notes.",
        "",
        'description "orbit"',
        'description "zephyrlancers demo pack, music by tarn"',
        "speed 3",
        INSTRUMENTS,
        "order 0 1 2 1 2 >1   ; intro, then the two-pattern loop",
        "",
        intro.render(0, "intro: arpeggio over Dm Bb, hats, a snare pickup"),
        "",
        patterns[0].render(1, "Dm Bb: full groove, lead"),
        "",
        patterns[1].render(2, "F C: full groove, lead answers, snare fill"),
        "",
    ]
    return "\n".join(head)


def ember():
    beat, bar = 6, 24
    chords = [("A-1", [57, 60, 64]), ("F-1", [57, 60, 65]), ("C-2", [55, 60, 64]), ("G-1", [55, 59, 62])]
    melody = [
        (0, "E-5", False), (9, "D-5", False), (12, "C-5", True), (18, "D-5", False),
        (24, "C-5", False), (30, "A-4", True), (36, "C-5", False), (42, "D-5", False),
        (48, "E-5", False), (54, "G-5", True), (60, "E-5", False),
    ]
    answer = [
        (0, "G-5", False), (6, "E-5", False), (12, "D-5", True), (18, "C-5", False),
        (24, "D-5", False), (30, "B-4", True), (36, "G-4", False), (48, "A-4", True),
    ]
    patterns = []
    for half, tune in enumerate((melody, answer)):
        p = Pattern(7)
        drums(p, bar, beat, 2, 0, 1, 2, fill=(half == 1))
        for b in range(2):
            root, chord = chords[half * 2 + b]
            base = b * bar
            r = parse(root)
            for i, off in enumerate((0, 9, 12, 18)):
                p.put(base + off, 3, f"{note(r + (12 if i == 2 else 0))} bass  ---")
            p.put(base, 4, f"{note(chord[0])} pad   C30")
            p.put(base, 5, f"{note(chord[2])} pad   C2C")
        for line, n, slide in tune:
            if line < 48 or half == 0:
                p.put(line, 6, f"{n} lead  {'318' if slide else '---'}")
        patterns.append(p)
    head = [
        "; ember - a demo tune of the zephyrlancers pack.",
        "; Written by compose_tunes.py (rewrite it there, or edit this file by hand).",
        "; A minor, speed 4 (80 ms a line), 6 lines to the beat: 125 beats a minute.",
        "; Chords Am F C G, a bar each. Channels: 0 kick, 1 snare, 2 hat, 3 bass,",
        "; 4-5 pad, 6 lead with slides.",
        "",
        'description "ember"',
        'description "zephyrlancers demo pack, music by tarn"',
        "speed 4",
        INSTRUMENTS,
        "order 0 1 0 1",
        "",
        patterns[0].render(0, "Am F: the melody"),
        "",
        patterns[1].render(1, "C G: the answer and a snare fill"),
        "",
    ]
    return "\n".join(head)


def main():
    for name, text in (("orbit.tune", orbit()), ("ember.tune", ember())):
        with open(os.path.join(HERE, name), "w") as f:
            f.write(text)


if __name__ == "__main__":
    main()
