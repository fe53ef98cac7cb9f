#!/usr/bin/env python3
"""Writes the demo pack's tracker module, demo/TRACKS/NIGHTRUN.MOD: a four-
channel "M.K." module of our own making, with its samples drawn here.

    night run  A minor, speed 6, 4 rows a beat (125 beats a minute), the
               chords Am F C G a bar each; bass, arpeggio, lead and drums;
               the sample names carry the module's message.

    python3 data/demo/compose_mod.py             # rewrite demo/TRACKS/NIGHTRUN.MOD
    python3 data/demo/compose_mod.py OUT.MOD     # write it elsewhere

Everything is integer arithmetic (the noise an LCG), so the bytes are the
same on every machine; a test checks the kept module against this script.

Layout (big-endian words): 20-byte title; 31 sample records (name 22,
length in words, finetune, volume, loop start and loop length in words);
song length, restart byte, 128 orders, "M.K."; patterns of 64 rows x 4
channels x 4 bytes (sample high nibble and period, period low byte,
sample low nibble and effect, parameter); then the samples' signed bytes.
"""

import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "demo", "TRACKS", "NIGHTRUN.MOD")

# ProTracker's periods at finetune 0, three octaves from index 0.
PERIODS = [856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
           428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
           214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113]
NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


def midi(name):
    """'A-3' -> a MIDI-like number (60 = C-4)."""
    return NAMES.index(name[:2]) + 12 * (int(name[2]) + 1)


# --- Samples ------------------------------------------------------------------
# A sample of one looped cycle of L bytes played at period index i sounds at
# 3546895 / period / L Hz: with L = 32, index 12 (428) is 259 Hz, about C-4;
# with L = 64 an octave lower.

def clamp(v):
    return max(-127, min(127, v))


def lead_cycle():
    """A square with softened edges: bright but not harsh (32 bytes)."""
    ramp = [0, 40, 80, 100]
    return ramp + [110] * 12 + [-r for r in ramp] + [-110] * 12


def bass_cycle():
    """A falling saw over 64 bytes, an octave below the lead."""
    return [clamp(120 - i * 240 // 63) for i in range(64)]


def arp_cycle():
    """A triangle (32 bytes), soft under the lead."""
    up = [i * 100 // 8 for i in range(8)]
    return up + [100 - i * 100 // 8 for i in range(8)] + [-v for v in up] + [-(100 - i * 100 // 8) for i in range(8)]


class Lcg:
    """The noise of the drums: x = x * 1103515245 + 12345 mod 2^31."""

    def __init__(self, seed):
        self.x = seed

    def next(self):
        self.x = (self.x * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.x >> 16) % 256 - 128


def kick():
    """A triangle sweeping down from about 150 Hz to 45 Hz (at the 8287
    bytes a second of period 428), fading over 1600 bytes."""
    out, phase = [], 0
    for i in range(1600):
        step = 1200 - i * 850 // 1600          # phase steps of 1/65536 cycle
        phase = (phase + step * 65536 // 8287 * 12) & 0xFFFFF
        p = phase >> 12                         # 0..255 in the cycle
        tri = (p * 4 - 256) if p < 128 else (768 - p * 4)
        amp = 127 * (1600 - i) // 1600
        out.append(clamp(tri * amp // 256))
    return out


def hat():
    """Noise with a fast fade, 500 bytes."""
    rnd = Lcg(77)
    return [clamp(rnd.next() * (500 - i) // 500) for i in range(500)]


def snare():
    """Noise over a short low tone, 1400 bytes."""
    rnd = Lcg(1996)
    out = []
    for i in range(1400):
        tone = 60 if (i // 24) % 2 == 0 else -60
        amp = 1400 - i
        out.append(clamp((rnd.next() + tone * max(0, 400 - i) // 400) * amp // 1400))
    return out


def even(data):
    return data + [0] * (len(data) % 2)


# (name, data, volume, looped): the instruments, then names only, which
# trackers show as the module's message.
SAMPLES = [
    ("lead", lead_cycle() * 2, 48, True),
    ("bass", bass_cycle(), 64, True),
    ("arp", arp_cycle() * 2, 30, True),
    ("kick", kick(), 64, False),
    ("hat", hat(), 40, False),
    ("snare", snare(), 56, False),
    ("", [], 0, False),
    ("night run", [], 0, False),
    ("for the zl pack", [], 0, False),
    ("a loop of our own,", [], 0, False),
    ("every sample drawn", [], 0, False),
    ("by a script. greets!", [], 0, False),
]
LEAD, BASS, ARP, KICK, HAT, SNARE = 1, 2, 3, 4, 5, 6

# --- The score ----------------------------------------------------------------

CHORDS = [("A-2", 0x37), ("F-2", 0x47), ("C-3", 0x47), ("G-2", 0x47)]  # root, arpeggio (minor/major)
BASS_LINE = [0, 0, 12, 0, 7, 0, 12, 7]          # semitones over the root, a note every 2 rows
MELODY = [                                       # (row in the 64-row pattern, note, effect, parameter)
    (0, "E-4", 0, 0), (6, "C-4", 0, 0), (8, "D-4", 0, 0), (12, "E-4", 0, 0),
    (16, "F-4", 0, 0), (22, "E-4", 0, 0), (24, "C-4", 0, 0), (28, "A-3", 0, 0),
    (32, "G-3", 0, 0), (36, "C-4", 0, 0), (40, "E-4", 0, 0), (44, "G-4", 0x3, 0x20),
    (48, "D-4", 0, 0), (52, "B-3", 0, 0), (56, "D-4", 0, 0), (60, "G-4", 0x3, 0x10),
]
ANSWER = [
    (0, "A-4", 0, 0), (4, "G-4", 0, 0), (8, "E-4", 0, 0), (12, "C-4", 0, 0),
    (16, "A-4", 0, 0), (20, "C-5", 0x3, 0x18), (28, "A-4", 0, 0),
    (32, "G-4", 0, 0), (36, "E-4", 0, 0), (40, "C-4", 0, 0), (44, "E-4", 0, 0),
    (48, "D-4", 0, 0), (52, "G-4", 0, 0), (56, "B-3", 0, 0), (60, "D-4", 0x3, 0x20),
]


def period(note, base):
    """The period of `note` on a sample whose index 0 sounds as `base`."""
    i = midi(note) - midi(base) if isinstance(note, str) else note - midi(base)
    return PERIODS[i]


def transpose(name, semis):
    n = midi(name) + semis
    return NAMES[n % 12] + str(n // 12 - 1)


def pattern(with_arp, melody):
    rows = [[(0, 0, 0, 0)] * 4 for _ in range(64)]
    for bar, (root, arp) in enumerate(CHORDS):
        for step, semis in enumerate(BASS_LINE):
            row = bar * 16 + step * 2
            rows[row][0] = (period(transpose(root, semis), "C-2"), BASS, 0, 0)
        if with_arp:
            for beat in range(4):
                row = bar * 16 + beat * 4
                rows[row][2] = (period(transpose(root, 12), "C-3"), ARP, 0x0, arp)
                for r in range(row + 1, row + 4):
                    rows[r][2] = (0, 0, 0x0, arp)  # the arpeggio goes on over the held note
    for row in range(64):
        beat = row % 16
        if beat in (0, 8, 10):
            rows[row][3] = (PERIODS[12], KICK, 0, 0)
        elif beat in (4, 12):
            rows[row][3] = (PERIODS[12], SNARE, 0, 0)
        elif beat % 2 == 0:
            rows[row][3] = (PERIODS[19], HAT, 0xC, 0x28)
    for row, note, effect, param in melody:
        rows[row][1] = (period(note, "C-3"), LEAD, effect, param)
    return rows


def patterns():
    return [pattern(False, []), pattern(True, []), pattern(True, MELODY), pattern(True, ANSWER)]


ORDERS = [0, 1, 2, 3, 2, 3]

# --- The file -----------------------------------------------------------------


def text(s, width):
    b = s.encode("ascii")
    assert len(b) <= width, s
    return b + bytes(width - len(b))


def word(v):
    assert 0 <= v <= 0xFFFF
    return bytes([v >> 8, v & 0xFF])


def module():
    out = bytearray(text("night run", 20))
    samples = SAMPLES + [("", [], 0, False)] * (31 - len(SAMPLES))
    for name, data, volume, looped in samples:
        data = even(data)
        out += text(name, 22) + word(len(data) // 2) + bytes([0, volume])
        out += word(0) + word(len(data) // 2 if looped else 1)
    out += bytes([len(ORDERS), 127]) + bytes(ORDERS + [0] * (128 - len(ORDERS))) + b"M.K."
    for rows in patterns():
        for row in rows:
            for per, smp, effect, param in row:
                out += bytes([(smp & 0xF0) | (per >> 8), per & 0xFF, ((smp & 0x0F) << 4) | effect, param])
    for _, data, _, _ in samples:
        out += bytes(v & 0xFF for v in even(data))
    return bytes(out)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else OUT
    with open(path, "wb") as f:
        f.write(module())


if __name__ == "__main__":
    main()
