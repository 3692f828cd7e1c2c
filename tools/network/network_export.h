#pragma once

// The trainer's float network made into the engine's integer network file
// (network/network_file.h reads and writes the format, docs/network.md gives it byte for
// byte).
//
// Quantised, input weights and hidden biases are multiplied by QA, output weights by QB
// and the output biases by QA·QB, each rounded to the nearest integer.

#include <string>

#include "network/network_file.h"
#include "tools/network/float_network.h"

namespace korvane::network {

// Throws NetworkFileError when a weight lands beyond the bounds the engine's file reader
// allows, or an output bias beyond 32 bits: only a network trained without the clip can.
NetworkFile quantise(const FloatNetwork& network);

// Writes through a temporary file renamed into place, so that a run stopped while writing
// leaves the file before it, never a part.
void write_network_file(const std::string& path, const NetworkFile& network);

}  // namespace korvane::network
