#pragma once
// What a turnaround measured on a pty means on a real line: the share of the line's capacity
// a host reaches when each block waits for its reply.

#include <cstdint>
#include <vector>

#include "settings/port_settings.h"

namespace vorn::bench {

inline constexpr std::uint32_t kRequestBytes = 9;

// Bits on the wire for each byte: start bit, data bits, parity bit, stop bits (10 for 8N1).
double BitsPerByte(const PortSettings& settings);
// Wire time of one block request and its reply of block + 3 bytes.
double ExchangeWireSeconds(std::uint32_t speed, double bitsPerByte, std::uint32_t block);
// wire / (wire + turnaround).
double LineShare(double wireSeconds, double turnaroundSeconds);

// The speeds the Port Setting dialog offers, in its order; empty without the windows.
std::vector<std::uint32_t> OfferedSpeeds();

}  // namespace vorn::bench
