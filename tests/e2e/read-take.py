#!/usr/bin/env python3
# Reads a take the piano saved with an independent reader (mido, strict:
# clip=False refuses data bytes above 127), checks the file's frame (type 1,
# 960 ticks a quarter, two tracks, 120 BPM and 4/4 at tick 0 of the first)
# and prints the second track's channel messages as "tick hex bytes", one a
# line. Exits 1 with the reason on the error stream when a check fails.
import sys

import mido


def fail(why):
    print(why, file=sys.stderr)
    sys.exit(1)


try:
    f = mido.MidiFile(sys.argv[1], clip=False)
except Exception as e:  # the reader's own refusal, whatever its kind
    fail("mido refused the file: %r" % e)

if f.type != 1 or f.ticks_per_beat != 960 or len(f.tracks) != 2:
    fail("type %d, %d ticks, %d tracks" % (f.type, f.ticks_per_beat, len(f.tracks)))

at_zero = {}
tick = 0
for m in f.tracks[0]:
    tick += m.time
    if tick == 0 and m.is_meta:
        at_zero[m.type] = m
tempo = at_zero.get("set_tempo")
signature = at_zero.get("time_signature")
name = at_zero.get("track_name")
if tempo is None or tempo.tempo != 500000:
    fail("no 120 BPM at tick 0: %r" % tempo)
if signature is None or (signature.numerator, signature.denominator) != (4, 4):
    fail("no 4/4 at tick 0: %r" % signature)
if name is None or name.name != "Kelvara Piano":
    fail("track name: %r" % name)

tick = 0
for m in f.tracks[1]:
    tick += m.time
    if not m.is_meta:
        print(tick, " ".join("%02x" % b for b in m.bytes()))
