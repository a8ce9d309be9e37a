#!/usr/bin/env python3
"""Writes the new-message prompt (audio_msg_windows.wav beside this script).

Two soft sine notes a fifth apart (A5 then E6), each with a raised-cosine swell and fade so nothing clicks,
at 16 kHz, 16-bit mono: about 0.3 s and 10 KB. Deterministic: running it again gives the same bytes.
"""
import math
import os
import struct
import wave

RATE = 16000
PEAK = 0.35  # of full scale: a prompt, not an alarm
NOTES = [(880.0, 0.12), (1318.5, 0.17)]  # (frequency in Hz, seconds)
GAP = 0.015


def note(freq, seconds):
    count = int(RATE * seconds)
    attack = int(RATE * 0.012)
    samples = []
    for i in range(count):
        if i < attack:
            env = 0.5 - 0.5 * math.cos(math.pi * i / attack)
        else:
            # exponential decay towards the end, finished by a short cosine fade to zero
            env = math.exp(-3.0 * (i - attack) / count)
            tail = count - i
            fade = int(RATE * 0.02)
            if tail < fade:
                env *= 0.5 - 0.5 * math.cos(math.pi * tail / fade)
        # a quiet second harmonic makes it rounder than a bare sine
        value = math.sin(2 * math.pi * freq * i / RATE) + 0.15 * math.sin(4 * math.pi * freq * i / RATE)
        samples.append(PEAK * env * value / 1.15)
    return samples


def main():
    samples = []
    for freq, seconds in NOTES:
        samples += note(freq, seconds)
        samples += [0.0] * int(RATE * GAP)
    frames = b"".join(struct.pack("<h", int(round(s * 32767))) for s in samples)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "audio_msg_windows.wav")
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    main()
