#!/usr/bin/env python3
"""Writes the program's default alarm sound: a plain WAV file of three short beeps and a pause, which the
alarm plays again and again until it is stopped. Made at build time, so the program ships no sound that is
not its own.

Usage: make-alarm-sound.py OUTPUT.wav
"""
import math
import struct
import sys
import wave

RATE = 16000
VOLUME = 0.45


def tone(frequency, seconds):
    count = int(RATE * seconds)
    # A few milliseconds of fade at each end keep the beep from clicking.
    fade = int(RATE * 0.008)
    samples = []
    for i in range(count):
        gain = min(1.0, i / fade, (count - 1 - i) / fade)
        samples.append(VOLUME * gain * math.sin(2 * math.pi * frequency * i / RATE))
    return samples


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    samples = []
    for frequency in (880, 880, 1175):
        samples += tone(frequency, 0.13) + silence(0.07)
    samples += silence(0.5)
    with wave.open(sys.argv[1], "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples))


if __name__ == "__main__":
    main()
