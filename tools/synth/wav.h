#pragma once
// Writes mono sound as a WAV file in IMA ADPCM (4 bits a sample, about a quarter of 16-bit PCM),
// a format SDL reads natively. The bytes depend only on the samples.

#include <cstdint>
#include <string>
#include <vector>

#include "tools/synth/dsp.h"

namespace synth {

/// Bytes of the file a 16-bit sample sequence encodes to, at kRate samples per second.
std::vector<uint8_t> EncodeImaAdpcmWav(const std::vector<int16_t>& samples);
/// Rounds `b` (-1..1, clipped beyond) to 16-bit samples.
std::vector<int16_t> ToPcm16(const Buffer& b);
/// Writes `bytes` to `path`; false (and `error` set) when it cannot.
bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

}  // namespace synth
