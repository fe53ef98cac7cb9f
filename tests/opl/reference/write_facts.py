#!/usr/bin/env python3
"""Copies the OPL2 reference traces into this folder and writes facts.tsv, the
compact facts of the two reference renders of each trace that the accuracy
test checks our renders against when the renders themselves are not at hand.

    python3 write_facts.py [REFERENCE_DIR]

REFERENCE_DIR (default: ../shared/opl-reference beside the checkout) holds,
for each case NAME, NAME.trace, the main reference render NAME.<main>.wav,
the second reference render NAME.<second>.wav, and compare.py, the script
whose SNR figures are the accuracy goals. The suffixes are read from the
folder: the main reference is the render that its INDEX.md calls the main
one.

facts.tsv, one line a case, tab-separated:

    case  render  samples  fnv1a64  second_db  second_lag  second_maxdiff

render is the case whose reference render our chip must equal (wse_off is
held to wse_off_chiprule: the chip honours register 01 bit 5, which both
references ignore); samples is that render's length; fnv1a64 is the 64-bit
FNV-1a hash of the samples that compare.py compares (all but the first and
last MAX_LAG = 4) as little-endian 16-bit bytes, so that a render identical
at some lag -4..4 is told by the hash of its samples 4 + lag .. N - 5 + lag;
the second_*
columns are compare.py's last line for the second reference against the
main one (infinite SNR written as 999.00).
"""
import os
import re
import shutil
import subprocess
import sys
import wave

HERE = os.path.dirname(os.path.abspath(__file__))

# The render each case is held to, where it is not the case's own.
HELD_TO = {'wse_off': 'wse_off_chiprule'}

# compare.py's default lag range: -MAX_LAG..+MAX_LAG.
MAX_LAG = 4


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def samples_bytes(path):
    with wave.open(path, 'rb') as w:
        if w.getsampwidth() != 2 or w.getnchannels() != 1:
            sys.exit('%s: not 16-bit mono PCM' % path)
        data = w.readframes(w.getnframes())
    if sys.byteorder != 'little':
        import array
        a = array.array('h', data)
        a.byteswap()
        data = a.tobytes()
    return data


def suffixes(ref_dir):
    """(main, second): the two render suffixes, the main one first."""
    found = set()
    for f in os.listdir(ref_dir):
        m = re.fullmatch(r'[a-z0-9_]+\.([a-z0-9]+)\.wav', f)
        if m:
            found.add(m.group(1))
    if len(found) != 2:
        sys.exit('%s: expected renders of two emulators, found %s' % (ref_dir, sorted(found)))
    index = open(os.path.join(ref_dir, 'INDEX.md'), encoding='utf-8').read()
    # The main reference is named in the paragraph that calls it the main one.
    paragraphs = re.split(r'\n\s*\n|\n- ', index)
    main_text = next((p for p in paragraphs if 'main reference' in p.lower()), '').lower().replace('-', '')
    for s in found:
        if s in main_text:
            return s, (found - {s}).pop()
    sys.exit('%s: INDEX.md does not say which render is the main reference' % ref_dir)


def main():
    ref_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(HERE, '../../../../shared/opl-reference')
    ref_dir = os.path.abspath(ref_dir)
    main_sfx, second_sfx = suffixes(ref_dir)
    cases = sorted(f[:-6] for f in os.listdir(ref_dir) if f.endswith('.trace'))
    for f in os.listdir(HERE):
        if f.endswith('.trace'):
            os.remove(os.path.join(HERE, f))
    lines = []
    for case in cases:
        shutil.copyfile(os.path.join(ref_dir, case + '.trace'), os.path.join(HERE, case + '.trace'))
        held = HELD_TO.get(case, case)
        main_wav = os.path.join(ref_dir, '%s.%s.wav' % (held, main_sfx))
        second_wav = os.path.join(ref_dir, '%s.%s.wav' % (held, second_sfx))
        data = samples_bytes(main_wav)
        out = subprocess.run([sys.executable, os.path.join(ref_dir, 'compare.py'), main_wav, second_wav],
                             check=True, capture_output=True, text=True).stdout
        m = re.search(r'^snr_db=(-?[0-9.]+) lag=(-?[0-9]+) maxdiff=([0-9]+)$', out, re.M)
        if not m:
            sys.exit('%s: compare.py gave no result line' % case)
        compared = data[2 * MAX_LAG:len(data) - 2 * MAX_LAG]
        lines.append('\t'.join([case, held, str(len(data) // 2), '%016x' % fnv1a64(compared),
                                m.group(1), m.group(2), m.group(3)]))
        print(lines[-1])
    with open(os.path.join(HERE, 'facts.tsv'), 'w', encoding='ascii') as f:
        f.write('# case\trender\tsamples\tfnv1a64\tsecond_db\tsecond_lag\tsecond_maxdiff\n')
        f.write('\n'.join(lines) + '\n')


if __name__ == '__main__':
    main()
