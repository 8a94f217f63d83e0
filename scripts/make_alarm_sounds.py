#!/usr/bin/env python3
"""Writes the alarm sounds of resources/Resources/sound: short tones of our own, one pattern per
alarm kind so an operator can tell them apart without looking. Run it again only to change them."""
import math
import os
import struct
import wave

RATE = 22050


def tone(freq_from, freq_to, seconds, volume=0.45):
    n = int(RATE * seconds)
    fade = int(RATE * 0.005)  # no clicks at the edges
    out, phase = [], 0.0
    for i in range(n):
        freq = freq_from + (freq_to - freq_from) * i / n
        phase += 2 * math.pi * freq / RATE
        gain = min(1.0, i / fade, (n - 1 - i) / fade) if fade else 1.0
        out.append(volume * gain * math.sin(phase))
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


PATTERNS = {
    "outAlarm.wav": sum([tone(880, 880, 0.15) + tone(660, 660, 0.15) for _ in range(3)], []),
    "motion.wav": sum([tone(1000, 1000, 0.08) + silence(0.07) for _ in range(3)], []),
    "cover.wav": tone(1200, 600, 0.5),
    "lost.wav": tone(440, 440, 0.3) + silence(0.12) + tone(440, 440, 0.3),
}


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Resources", "sound")
    os.makedirs(folder, exist_ok=True)
    for name, samples in PATTERNS.items():
        with wave.open(os.path.join(folder, name), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main()
