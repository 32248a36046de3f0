"""The program's uniform stream, for the reference scripts: MT19937 with its
624 state words filled by the 69069 linear congruential generator (each word
from the high halves of two successive values), uniforms u = w * 2^-32 of
the 32-bit outputs. Python's random.Random is MT19937, so loading that state
into it gives the same draws."""

import random


def mt_state(seed):
    words = []
    x = seed & 0xFFFFFFFF
    for _ in range(624):
        w = x & 0xFFFF0000
        x = (69069 * x + 1) & 0xFFFFFFFF
        w |= (x & 0xFFFF0000) >> 16
        x = (69069 * x + 1) & 0xFFFFFFFF
        words.append(w)
    return words


class Gen:
    def __init__(self, seed):
        self.r = random.Random()
        self.r.setstate((3, tuple(mt_state(seed)) + (624,), None))

    def u(self):
        return self.r.getrandbits(32) * 2.3283064365386963e-10
