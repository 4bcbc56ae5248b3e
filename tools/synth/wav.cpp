/*
 * Turns floating-point sound into the bytes of a mono IMA ADPCM WAV file and saves bytes to disk.
 * ToPcm16 gives the 16-bit samples that EncodeImaAdpcmWav takes, and WriteFile stores the result.
 * The encoder cuts the samples into fixed-size blocks and passes them in order through one
 * AdpcmState, which tracks what a decoder will have rebuilt so far. The data is encoded before the
 * headers, because they state its size.
 */
#include "tools/synth/wav.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace synth {
namespace {

constexpr int kBlockAlign = 256;  // bytes per block, header included
// The 4-byte header holds one whole sample and each of the other 252 bytes holds two, so 252 * 2 +
// 1 = 505.
constexpr int kSamplesPerBlock = (kBlockAlign - 4) * 2 + 1;

// Indexed by the whole nibble. Both halves match because the sign bit (8) must not affect how the
// step adapts.
constexpr int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

// The encoder's model of the decoder: predicted sample and step index.
struct AdpcmState {
    int predictor = 0;
    int index = 0;

    // The nibble that brings the decoder closest to `sample`, and the decoder's step with it.
    uint8_t Encode(int sample) {
        int step = kStepTable[index];
        int diff = sample - predictor;
        uint8_t nibble = 0;
        if (diff < 0) {
            nibble = 8;
            diff = -diff;
        }
        // delta is rebuilt from the nibble's bits alone, as the decoder does it, so rounding
        // errors feed into the next diff instead of piling up. From predictor 0 and index 0 (step
        // 7), sample 10 sets bits 4 and 2: delta = 0 + 7 + 3, predictor 10, index 6.
        int delta = step >> 3;
        if (diff >= step) {
            nibble |= 4;
            diff -= step;
            delta += step;
        }
        step >>= 1;
        if (diff >= step) {
            nibble |= 2;
            diff -= step;
            delta += step;
        }
        step >>= 1;
        if (diff >= step) {
            nibble |= 1;
            delta += step;
        }
        predictor += (nibble & 8) ? -delta : delta;
        predictor = std::clamp(predictor, -32768, 32767);
        index = std::clamp(index + kIndexTable[nibble], 0, 88);
        return nibble;
    }
};

// Low byte first, as RIFF requires whatever the host's byte order.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

void PutTag(std::vector<uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(tag[i]));
}

}  // namespace

std::vector<int16_t> ToPcm16(const Buffer& b) {
    std::vector<int16_t> out(b.size());
    for (size_t i = 0; i < b.size(); ++i) {
        // Scaling by 32767 keeps both ends in range: -1.0 becomes -32767, never -32768.
        const double v = std::clamp(b[i], -1.0, 1.0) * 32767.0;
        out[i] = static_cast<int16_t>(std::nearbyint(v));
    }
    return out;
}

std::vector<uint8_t> EncodeImaAdpcmWav(const std::vector<int16_t>& samples) {
    // Whole blocks only: the last one is padded with silence.
    const size_t blocks = std::max<size_t>(
        1, (samples.size() + kSamplesPerBlock - 1) / static_cast<size_t>(kSamplesPerBlock));
    std::vector<uint8_t> data;
    data.reserve(blocks * kBlockAlign);
    AdpcmState state;
    auto sampleAt = [&](size_t i) { return i < samples.size() ? samples[i] : int16_t{0}; };
    for (size_t b = 0; b < blocks; ++b) {
        const size_t first = b * kSamplesPerBlock;
        // Each block restarts from its first sample, stored whole; the step index carries on.
        state.predictor = sampleAt(first);
        Put16(data, static_cast<uint16_t>(state.predictor));
        data.push_back(static_cast<uint8_t>(state.index));
        data.push_back(0);
        for (size_t i = 1; i < static_cast<size_t>(kSamplesPerBlock); i += 2) {
            // The earlier sample goes in the low nibble. Encode changes the state, so these two
            // calls must stay in this order.
            const uint8_t lo = state.Encode(sampleAt(first + i));
            const uint8_t hi = state.Encode(sampleAt(first + i + 1));
            data.push_back(static_cast<uint8_t>(lo | (hi << 4)));
        }
    }

    std::vector<uint8_t> out;
    out.reserve(64 + data.size());
    const uint32_t fmtSize = 20, factSize = 4;
    // Counts everything after this field: "WAVE", then each chunk with its 8-byte header. One
    // block gives 4 + 28 + 12 + 8 + 256 = 308.
    const uint32_t riffSize =
        4 + (8 + fmtSize) + (8 + factSize) + 8 + static_cast<uint32_t>(data.size());
    PutTag(out, "RIFF");
    Put32(out, riffSize);
    PutTag(out, "WAVE");
    PutTag(out, "fmt ");
    Put32(out, fmtSize);
    Put16(out, 0x0011);  // IMA ADPCM
    Put16(out, 1);       // mono
    Put32(out, kRate);
    Put32(out, static_cast<uint32_t>(kRate * kBlockAlign / kSamplesPerBlock));
    Put16(out, kBlockAlign);
    Put16(out, 4);  // bits per sample
    Put16(out, 2);  // extra bytes
    Put16(out, kSamplesPerBlock);
    PutTag(out, "fact");
    Put32(out, factSize);
    // The count before padding, so a reader can tell real samples from the silence; empty input
    // gives 0 here but still one block.
    Put32(out, static_cast<uint32_t>(samples.size()));
    PutTag(out, "data");
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    file.close();
    // A failed open or write leaves the stream in a failed state, and close flushes what is
    // buffered, so this one check after it covers all three.
    if (!file) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

}  // namespace synth
