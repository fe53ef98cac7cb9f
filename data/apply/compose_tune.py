#!/usr/bin/env python3
"""Writes tune.tune, the application form's theme, from the phrases below.

"night lancer": A minor, 8 lines to the beat (at speed 4 a line is 80 ms,
so about 94 beats a minute), two bars of 4/4 per 64-line pattern. Intro of
two patterns, then a loop of fourteen order positions: groove, verse with the
lead, chorus, breakdown and build, second chorus, turnaround on E major back
into A minor at order position 2.

Channels: 0 kick, 1 snare and toms, 2 hats, 3 bass, 4 arpeggio, 5 and 6 pad,
7 lead, 8 lead echo (the lead again three sixteenths later, softer).

    python3 data/apply/compose_tune.py     # rewrites data/apply/tune.tune
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
LINES = 64
BAR = 32
BEAT = 8
SIXTEENTH = 2

NOTE_NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


def n(name):
    """'A4' / 'C#5' / 'Bb3' -> semitone number (C-0 = 0)."""
    letter = name[0].upper()
    rest = name[1:]
    acc = 0
    if rest and rest[0] in "#b":
        acc = 1 if rest[0] == "#" else -1
        rest = rest[1:]
    base = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}[letter]
    return base + acc + 12 * int(rest)


def note_text(semi):
    return f"{NOTE_NAMES[semi % 12]}{semi // 12}"


# Chords: root and the pad's two upper notes, by name.
CHORDS = {
    "Am": ("A", ["A", "C", "E"]),
    "F": ("F", ["F", "A", "C"]),
    "C": ("C", ["C", "E", "G"]),
    "G": ("G", ["G", "B", "D"]),
    "Em": ("E", ["E", "G", "B"]),
    "Dm": ("D", ["D", "F", "A"]),
    "E": ("E", ["E", "G#", "B"]),
}


def chord_tones(chord, octave):
    """The chord's three notes, ascending from its root in `octave`."""
    _, names = CHORDS[chord]
    root = n(names[0] + str(octave))
    out = [root]
    for name in names[1:]:
        s = n(name + str(octave))
        while s <= out[-1]:
            s += 12
        out.append(s)
    return out


class Pattern:
    def __init__(self):
        self.cells = {}  # (line, channel) -> (note text, instrument, effect)

    def put(self, line, channel, note=None, inst="..", effect="---"):
        assert 0 <= line < LINES and 0 <= channel < 9
        text = "---" if note is None else (note if isinstance(note, str) else note_text(note))
        self.cells[(line, channel)] = (text, inst, effect)

    def text(self, number, comment):
        out = [f"pattern {number}    ; {comment}"]
        for line in range(LINES):
            row = [self.cells.get((line, c)) for c in range(9)]
            if not any(row):
                continue
            last = max(c for c in range(9) if row[c])
            cells = []
            for c in range(last + 1):
                cell = row[c]
                cells.append(f"{cell[0]} {cell[1]:<5} {cell[2]}" if cell else "--- ..    ---")
            out.append(f"  {line:02d} | " + " | ".join(cells))
        return "\n".join(out)


# --- Parts -----------------------------------------------------------------------

KICK, SNARE, HAT, BASS, ARP, PAD1, PAD2, LEAD, ECHO = range(9)


def drums(p, kind="full", fill=None):
    """kind: full groove, 'hats' (hats only), 'half' (kick on the ones, no
    snare), 'none'. fill: 'snare' (roll in the last beat), 'toms', 'build'."""
    if kind in ("full", "half"):
        kicks = [0, 20, 32, 42, 52] if kind == "full" else [0, 32]
        for k in kicks:
            # The kick's click is the note; its body is the slide down.
            p.put(k, KICK, "C-3", "kick", "260")
    if kind == "full":
        for s in (8, 24, 40, 56):
            p.put(s, SNARE, "D-4", "snare")
        p.put(62, SNARE, "D-4", "snare", "C18")  # a ghost note into the next bar
    if kind in ("full", "hats", "half"):
        for line in range(0, LINES, SIXTEENTH):
            if line % BEAT == 4:
                p.put(line, HAT, "F#6", "ohat", "C30")
            elif line % 4 == 0:
                p.put(line, HAT, "F#6", "hat", "C3A")
            else:
                p.put(line, HAT, "F#6", "hat", "C26")
    if fill == "snare":
        for line in range(56, 64, 2):
            p.put(line, SNARE, "D-4", "snare", "C" + format(0x20 + (line - 56) * 3, "02X"))
    elif fill == "toms":
        for line, note in zip(range(48, 64, 2), ["A-3", "A-3", "F-3", "F-3", "D-3", "D-3", "A-2", "A-2"]):
            p.put(line, SNARE, note, "tom", "240")
        p.put(63, HAT, "F#5", "crash", "C3F")
    elif fill == "build":
        # Quarter, then eighth, then sixteenth, then every line: a snare roll.
        for line in list(range(0, 32, 8)) + list(range(32, 48, 4)) + list(range(48, 56, 2)) + list(range(56, 64)):
            p.put(line, SNARE, "D-4", "snare", "C" + format(min(0x3F, 0x10 + line // 2), "02X"))
        # A noise riser sliding up under it.
        p.put(32, HAT, "C-4", "crash", "104")


def bass(p, chords, style="drive"):
    """Two chords, one per bar."""
    for bar, chord in enumerate(chords):
        root = n(CHORDS[chord][0] + "2")
        if root > n("E2"):
            root -= 12
        b = bar * BAR
        if style == "drive":
            hits = [(0, root), (6, root), (8, root + 12), (12, root), (16, root), (22, root),
                    (24, root + 7), (28, root + 12)]
            for line, note in hits:
                p.put(b + line, BASS, note, "bass")
            for off in (4, 14, 26):
                p.put(b + off, BASS, "OFF")
        elif style == "long":
            p.put(b, BASS, root, "sub")
            p.put(b + 24, BASS, root + 12, "sub")
            p.put(b + 28, BASS, root, "sub")


def arp(p, chords, octave=4, inst="arp", every=SIXTEENTH, figure=(0, 1, 2, 3, 2, 1, 0, 2)):
    for bar, chord in enumerate(chords):
        tones = chord_tones(chord, octave)
        tones = tones + [tones[0] + 12]
        for i, line in enumerate(range(bar * BAR, bar * BAR + BAR, every)):
            p.put(line, ARP, tones[figure[i % len(figure)]], inst)


def pad(p, chords, octave=4, inst="pad"):
    for bar, chord in enumerate(chords):
        tones = chord_tones(chord, octave)
        p.put(bar * BAR, PAD1, tones[1], inst)
        p.put(bar * BAR, PAD2, tones[2], inst)


def lead(p, phrase, inst="lead", echo=True, echo_delay=6):
    """phrase: (line, note, how): how is '' (struck), 'slide' (glide from the
    note before), 'off' (note name ignored: key off)."""
    for line, note, how in phrase:
        if how == "off":
            p.put(line, LEAD, "OFF")
        elif how == "slide":
            p.put(line, LEAD, n(note), "..", "308")
        else:
            p.put(line, LEAD, n(note), inst)
        if echo and how == "off" and line + echo_delay >= LINES:
            # The echo's key off would fall into the next pattern: end it here.
            p.put(LINES - 1, ECHO, "OFF")
        elif echo and line + echo_delay < LINES:
            if how == "off":
                p.put(line + echo_delay, ECHO, "OFF")
            elif how == "slide":
                p.put(line + echo_delay, ECHO, n(note), "..", "308")
            else:
                p.put(line + echo_delay, ECHO, n(note), "echo", "C16")


def ph(*items):
    """'0 E5, 12 D5, 24 ~E5, 30 off' -> phrase list; '~' marks a slide."""
    out = []
    for item in ",".join(items).split(","):
        item = item.strip()
        if not item:
            continue
        line, what = item.split()
        if what == "off":
            out.append((int(line), "", "off"))
        elif what.startswith("~"):
            out.append((int(line), what[1:], "slide"))
        else:
            out.append((int(line), what, ""))
    return out


# --- The melody --------------------------------------------------------------------

VERSE_1 = ph("0 E5, 10 D5, 12 C5, 16 D5, 20 E5, 24 G5, 28 ~E5",
             "32 F5, 40 E5, 44 C5, 48 A4, 58 ~C5, 62 off")
VERSE_2 = ph("0 G5, 8 E5, 12 C5, 16 E5, 20 G5, 24 ~A5, 30 G5",
             "32 G5, 44 F5, 48 E5, 52 D5, 56 B4, 60 D5")
CHORUS_1 = ph("0 A5, 12 C6, 16 B5, 20 A5, 24 G5, 28 A5",
              "32 G5, 36 A5, 40 B5, 52 D6, 56 C6, 60 B5")
CHORUS_2 = ph("0 B5, 12 G5, 16 E5, 20 G5, 24 B5, 28 ~C6",
              "32 C6, 44 B5, 48 A5, 60 off")
CHORUS_3 = ph("0 A5, 8 F5, 12 D5, 16 F5, 20 A5, 24 C6, 28 ~B5",
              "32 B5, 40 G5, 44 E5, 48 G5, 56 B5, 60 ~C6")
TURN = ph("0 C6, 12 A5, 16 F5, 20 A5, 24 C6, 28 ~D6",
          "32 B5, 36 G#5, 40 E5, 44 G#5, 48 B5, 56 ~E6, 62 off")
BREAK = ph("0 A5, 24 ~G5, 32 F5, 56 ~E5")
BUILD = ph("0 C5, 8 E5, 16 G5, 24 C6", "32 B5, 40 D6, 48 G5, 52 B5, 56 D6, 60 ~G6")
CHORUS_1B = ph("0 A5, 6 C6, 12 E6, 16 D6, 20 C6, 24 B5, 28 A5",
               "32 G5, 36 A5, 40 B5, 44 D6, 52 G6, 56 F6, 60 D6")
CHORUS_2B = ph("0 E6, 8 D6, 12 B5, 16 G5, 20 B5, 24 D6, 28 ~E6",
               "32 E6, 40 C6, 44 A5, 48 E5, 52 A5, 56 C6, 60 off")


def build():
    pats = []

    # 0: intro, pad and a bell arpeggio.
    p = Pattern()
    pad(p, ["Am", "F"])
    arp(p, ["Am", "F"], octave=5, inst="bell", every=4, figure=(0, 2, 1, 3, 2, 0, 3, 1))
    pats.append((p, "intro: Am F, pad and bells"))

    # 1: intro, bass and hats come in, snare build.
    p = Pattern()
    pad(p, ["C", "G"])
    arp(p, ["C", "G"], octave=5, inst="bell", every=4, figure=(0, 2, 1, 3, 2, 0, 3, 1))
    bass(p, ["C", "G"], "long")
    drums(p, "hats")
    for line in range(48, 64, 2):
        p.put(line, SNARE, "D-4", "snare", "C" + format(0x14 + (line - 48) * 2, "02X"))
    pats.append((p, "intro: C G, bass and hats, snare build"))

    def groove(chords, melody=None, fill=None, arp_octave=4, kind="full", bass_style="drive", rim=False):
        p = Pattern()
        drums(p, kind, fill)
        if rim:
            # Rim knocks just before the snares of beats 2 and 4.
            for line in (14, 30, 46):
                p.put(line, SNARE, "G-4", "rim", "C24")
        bass(p, chords, bass_style)
        arp(p, chords, octave=arp_octave)
        pad(p, chords)
        if melody:
            lead(p, melody)
        else:
            # No tune on top: make sure nothing of the lead or its echo hangs on.
            p.put(0, LEAD, "OFF")
            p.put(0, ECHO, "OFF")
        return p

    pats.append((groove(["Am", "F"]), "groove: Am F"))                                  # 2
    pats.append((groove(["C", "G"], fill="snare"), "groove: C G"))                      # 3
    pats.append((groove(["Am", "F"], VERSE_1), "verse: Am F"))                          # 4
    pats.append((groove(["C", "G"], VERSE_2, fill="snare"), "verse: C G"))              # 5
    pats.append((groove(["F", "G"], CHORUS_1, rim=True), "chorus: F G"))                          # 6
    pats.append((groove(["Em", "Am"], CHORUS_2, rim=True), "chorus: Em Am"))                      # 7
    pats.append((groove(["Dm", "Em"], CHORUS_3, rim=True), "chorus: Dm Em"))                      # 8
    pats.append((groove(["F", "E"], TURN, fill="toms"), "chorus end: F E, toms"))       # 9
    p = Pattern()                                                                       # 10
    pad(p, ["Am", "F"], inst="strings")
    arp(p, ["Am", "F"], octave=5, inst="bell", every=2, figure=(0, 1, 2, 3))
    bass(p, ["Am", "F"], "long")
    drums(p, "half")
    lead(p, BREAK, inst="lead")
    pats.append((p, "breakdown: Am F"))
    p = groove(["C", "G"], BUILD, fill="build", kind="hats", bass_style="long")         # 11
    pats.append((p, "build: C G, snare roll and riser"))
    pats.append((groove(["F", "G"], CHORUS_1B, arp_octave=5, rim=True), "chorus 2: F G"))         # 12
    pats.append((groove(["Em", "Am"], CHORUS_2B, arp_octave=5, rim=True), "chorus 2: Em Am"))     # 13
    pats.append((groove(["F", "E"], TURN, fill="toms", arp_octave=5), "turnaround: F E"))  # 14
    return pats


ORDER = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 8, 14]


HEADER = """\
; night lancer - the application form's theme.
; Written by compose_tune.py (rewrite it there, or edit this file by hand).
; A minor, 8 lines to the beat at speed 4 (about 94 beats a minute), two bars
; of 4/4 a pattern. Order: intro (0 1), then the loop from order position 2.
; Channels: 0 kick, 1 snare/toms, 2 hats, 3 bass, 4 arpeggio, 5-6 pad,
; 7 lead, 8 lead echo.

description "night lancer"
description "zephyrlancers application theme, composed by zl audio"
speed 4

; Kick: a short thump; the pattern's slide down (effect 2) makes the drop.
instrument 1 kick
  modulator mult=0 level=14 attack=15 decay=8 sustain=15 release=15
  carrier   mult=0 level=0  attack=15 decay=5 sustain=15 release=6
  feedback=3 connection=fm

; Snare: noise from the modulator's full feedback, a fast fall.
instrument 2 snare
  modulator mult=12 level=0 attack=15 decay=6 sustain=15 release=8
  carrier   mult=1  level=0 attack=15 decay=7 sustain=15 release=7
  feedback=7 connection=fm

; Closed hat: high noise, very short.
instrument 3 hat
  modulator mult=15 level=0 attack=15 decay=10 sustain=15 release=12
  carrier   mult=15 level=0 attack=15 decay=9 sustain=15 release=11 wave=3
  feedback=7 connection=fm

; Open hat: the same noise, left to ring.
instrument 4 ohat
  modulator mult=15 level=0 attack=15 decay=7 sustain=15 release=10
  carrier   mult=15 level=0 attack=15 decay=6 sustain=15 release=8 wave=3
  feedback=7 connection=fm

; Bass: a round FM bass that holds until the next note or key off.
instrument 5 bass
  modulator mult=1 level=22 attack=15 decay=5 sustain=5 release=8 hold
  carrier   mult=1 level=0  attack=15 decay=3 sustain=3 release=8 hold
  feedback=5 connection=fm

; Arpeggio: a bright pluck.
instrument 6 arp
  modulator mult=3 level=28 attack=15 decay=6 sustain=14 release=7
  carrier   mult=1 level=4  attack=15 decay=5 sustain=12 release=6 wave=1
  feedback=2 connection=fm

; Pad: two soft operators heard together, slow in, with vibrato.
instrument 7 pad
  modulator mult=1 level=22 attack=5 decay=2 sustain=3 release=5 hold vibrato
  carrier   mult=2 level=26 attack=4 decay=2 sustain=3 release=5 hold vibrato
  feedback=1 connection=additive

; Lead: a singing FM voice with vibrato.
instrument 8 lead
  modulator mult=1 level=26 attack=13 decay=3 sustain=4 release=6 hold wave=1
  carrier   mult=1 level=2  attack=14 decay=2 sustain=2 release=6 hold vibrato
  feedback=4 connection=fm

; Echo: the lead's voice, darker (the pattern sets it softer too).
instrument 9 echo
  modulator mult=1 level=32 attack=12 decay=3 sustain=4 release=5 hold
  carrier   mult=1 level=6  attack=12 decay=2 sustain=3 release=5 hold vibrato
  feedback=3 connection=fm

; Bell: the intro's arpeggio, a clean ring.
instrument 10 bell
  modulator mult=7 level=30 attack=15 decay=4 sustain=10 release=4
  carrier   mult=2 level=10 attack=15 decay=3 sustain=9 release=4
  feedback=0 connection=fm

; Tom: a pitched thump for the fills, slid down in the pattern.
instrument 11 tom
  modulator mult=1 level=20 attack=15 decay=6 sustain=15 release=8
  carrier   mult=1 level=2  attack=15 decay=5 sustain=15 release=7
  feedback=4 connection=fm

; Crash: a long wash of noise.
instrument 12 crash
  modulator mult=14 level=0 attack=15 decay=3 sustain=15 release=3
  carrier   mult=12 level=8 attack=15 decay=2 sustain=15 release=3 wave=3
  feedback=7 connection=fm

; Sub bass: a plain, deep sine for the intro and the breakdown.
instrument 13 sub
  modulator mult=1 level=40 attack=12 decay=2 sustain=2 release=6 hold
  carrier   mult=1 level=2  attack=12 decay=2 sustain=2 release=6 hold
  feedback=1 connection=fm

; Rim: a short knock between the chorus's snares.
instrument 14 rim
  modulator mult=6 level=10 attack=15 decay=10 sustain=15 release=15
  carrier   mult=3 level=4  attack=15 decay=10 sustain=15 release=15
  feedback=5 connection=fm

; Strings: a thinner, trembling pad for the breakdown.
instrument 15 strings
  modulator mult=1 level=24 attack=6 decay=2 sustain=2 release=4 hold vibrato tremolo
  carrier   mult=1 level=8  attack=5 decay=2 sustain=2 release=4 hold vibrato
  feedback=6 connection=fm
"""


def main():
    pats = build()
    assert len(pats) == 15
    parts = [HEADER]
    parts.append("order " + " ".join(str(o) for o in ORDER) + " >2   ; 16 positions, then back to position 2\n")
    for number, (p, comment) in enumerate(pats):
        parts.append(p.text(number, comment) + "\n")
    with open(os.path.join(HERE, "tune.tune"), "w") as f:
        f.write("\n".join(parts))
    return 0


if __name__ == "__main__":
    sys.exit(main())
