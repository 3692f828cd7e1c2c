#!/usr/bin/env python3
"""Writes the placeholder network: small pseudo-random weights from a fixed seed.

The engine needs a network of the right shape before a trained one exists. This one is
noise: it plays legal but aimless chess. The same seed gives the same bytes on every
machine and Python version (the generator is SplitMix64, written out here), so the file
can always be made again:

    network/nets/make_placeholder.py network/nets/default.kvnn
"""

import argparse
import struct

INPUTS = 768
HIDDEN = 128
ACTIVATION = 0  # clipped ReLU
QA, QB, OUTPUT_SCALE = 255, 64, 400
SEED = 20270103

# Well inside the clip bounds (505 for input weights and biases, 127 for output weights):
# rows stay near the activation's range and scores near a few hundred centipawns.
INPUT_RANGE = 32
OUTPUT_RANGE = 8

MASK = (1 << 64) - 1


class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self, bound):
        """An integer in [-bound, bound]."""
        return self.next() % (2 * bound + 1) - bound


def fnv1a(data):
    h = 0xCBF29CE484222325
    for byte in data:
        h = ((h ^ byte) * 0x100000001B3) & MASK
    return h


def placeholder_bytes():
    rng = SplitMix64(SEED)
    out = bytearray(b"KVNN")
    out += struct.pack("<IIII", 1, INPUTS, HIDDEN, ACTIVATION)
    out += struct.pack("<iii", QA, QB, OUTPUT_SCALE)
    weights = [rng.uniform(INPUT_RANGE) for _ in range(INPUTS * HIDDEN + HIDDEN)]
    weights += [rng.uniform(OUTPUT_RANGE) for _ in range(2 * HIDDEN)]
    out += struct.pack("<%dh" % len(weights), *weights)
    out += struct.pack("<i", 0)
    out += struct.pack("<Q", fnv1a(out))
    return bytes(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="the network file to write")
    args = parser.parse_args()
    with open(args.out, "wb") as f:
        f.write(placeholder_bytes())


if __name__ == "__main__":
    main()
