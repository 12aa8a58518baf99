#include "sound/wave_file.h"
#include "wave_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mezamerun::sound {
namespace {

using test::Bytes;
using test::Chunk;
using test::countingBytes;
using test::extensibleFormatBody;
using test::Format;
using test::formatBody;
using test::plainWave;
using test::riffFile;

struct Playable {
    const char* name;
    Bytes file;
    SampleEncoding encoding;
    std::uint32_t sampleRate;
    std::uint16_t channels;
    // The sound's bytes: the first ones of the data chunk.
    std::size_t soundBytes;
};

void PrintTo(const Playable& playable, std::ostream* out)
{
    *out << playable.name;
}

class PlayableWave : public ::testing::TestWithParam<Playable> {};

TEST_P(PlayableWave, DecodesToTheSamplesOfItsDataChunk)
{
    const Playable& wave = GetParam();
    const WaveDecoding decoded = decodeWave(wave.file);
    ASSERT_TRUE(decoded.sound) << decoded.problem;
    EXPECT_EQ(decoded.problem, "");
    EXPECT_EQ(decoded.sound->encoding, wave.encoding);
    EXPECT_EQ(decoded.sound->sampleRate, wave.sampleRate);
    EXPECT_EQ(decoded.sound->channels, wave.channels);
    EXPECT_EQ(decoded.sound->samples, Bytes(countingBytes(wave.soundBytes)));
}

Bytes withList(std::size_t listBytes, const Format& format, std::size_t dataBytes)
{
    return riffFile({{"LIST", Bytes(listBytes, 'x')}, {"fmt ", formatBody(format)}, {"data", countingBytes(dataBytes)}});
}

Bytes withShortFormatTail(const Format& format, std::size_t dataBytes)
{
    Bytes body = formatBody(format);
    body.insert(body.end(), {0, 0}); // an empty extension, as many writers add
    return riffFile({{"fmt ", body}, {"data", countingBytes(dataBytes)}});
}

using E = SampleEncoding;

INSTANTIATE_TEST_SUITE_P(
    WaveFile, PlayableWave,
    ::testing::Values(
        Playable{"pcm8", plainWave({1, 1, 8000, 8}, 100), E::Unsigned8, 8000, 1, 100},
        Playable{"pcm16_stereo", plainWave({1, 2, 44100, 16}, 400), E::Signed16, 44100, 2, 400},
        Playable{"pcm24", plainWave({1, 1, 48000, 24}, 300), E::Signed24, 48000, 1, 300},
        Playable{"pcm32_six_channels", plainWave({1, 6, 96000, 32}, 240), E::Signed32, 96000, 6, 240},
        Playable{"float32", plainWave({3, 2, 44100, 32}, 80), E::Float32, 44100, 2, 80},
        Playable{"alaw", plainWave({6, 1, 8000, 8}, 50), E::ALaw, 8000, 1, 50},
        Playable{"mulaw", plainWave({7, 1, 8000, 8}, 50), E::MuLaw, 8000, 1, 50},
        Playable{"extensible_pcm",
                 riffFile({{"fmt ", extensibleFormatBody({1, 2, 44100, 16}, 1)}, {"data", countingBytes(64)}}),
                 E::Signed16, 44100, 2, 64},
        Playable{"extensible_float_eight_channels",
                 riffFile({{"fmt ", extensibleFormatBody({1, 8, 48000, 32}, 3)}, {"data", countingBytes(320)}}),
                 E::Float32, 48000, 8, 320},
        Playable{"fmt_with_empty_extension", withShortFormatTail({1, 1, 22050, 16}, 10), E::Signed16, 22050, 1, 10},
        Playable{"odd_chunk_padded_before_fmt", withList(3, {1, 1, 44100, 16}, 20), E::Signed16, 44100, 1, 20},
        Playable{"odd_data_chunk_last_without_pad", plainWave({1, 1, 8000, 8}, 3), E::Unsigned8, 8000, 1, 3},
        Playable{"partial_last_frame_left_out", plainWave({1, 2, 44100, 16}, 10), E::Signed16, 44100, 2, 8},
        Playable{"fmt_after_data", riffFile({{"data", countingBytes(6)}, {"fmt ", formatBody({1, 1, 44100, 16})}}),
                 E::Signed16, 44100, 1, 6},
        Playable{"cut_off_chunk_after_the_sound",
                 riffFile({{"fmt ", formatBody({1, 1, 44100, 16})}, {"data", countingBytes(4)}, {"id3 ", Bytes(2), 100}}),
                 E::Signed16, 44100, 1, 4}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct Unplayable {
    const char* name;
    Bytes file;
    const char* problem;
};

void PrintTo(const Unplayable& unplayable, std::ostream* out)
{
    *out << unplayable.name;
}

class UnplayableWave : public ::testing::TestWithParam<Unplayable> {};

TEST_P(UnplayableWave, SaysWhyItCannotBePlayed)
{
    const WaveDecoding decoded = decodeWave(GetParam().file);
    EXPECT_FALSE(decoded.sound);
    EXPECT_EQ(decoded.problem, GetParam().problem);
}

Bytes text(const std::string& content)
{
    return Bytes(content.begin(), content.end());
}

Bytes formatOnly(const Bytes& formatChunkBody)
{
    return riffFile({{"fmt ", formatChunkBody}, {"data", countingBytes(16)}});
}

INSTANTIATE_TEST_SUITE_P(
    WaveFile, UnplayableWave,
    ::testing::Values(
        Unplayable{"empty", {}, "empty file"},
        Unplayable{"text", text("this is not a sound at all"), "not a RIFF/WAVE file"},
        Unplayable{"shorter_than_a_header", text("RIFF\x04\0\0\0WAV"), "not a RIFF/WAVE file"},
        Unplayable{"another_riff_form", riffFile({{"fmt ", formatBody({})}}, "AVI "), "not a RIFF/WAVE file"},
        Unplayable{"no_fmt", riffFile({{"data", countingBytes(8)}}), "no fmt chunk"},
        Unplayable{"fmt_too_short", formatOnly(Bytes(14)), "fmt chunk too short: 14 bytes"},
        Unplayable{"fmt_truncated", riffFile({{"fmt ", Bytes(10), 16}}), "fmt chunk truncated: holds 10 of 16 bytes"},
        Unplayable{"no_data", riffFile({{"fmt ", formatBody({})}}), "no data chunk"},
        Unplayable{"data_truncated", riffFile({{"fmt ", formatBody({})}, {"data", countingBytes(100), 1000}}),
                   "data chunk truncated: holds 100 of 1000 bytes"},
        Unplayable{"data_empty", plainWave({}, 0), "no sound data"},
        Unplayable{"data_less_than_a_frame", plainWave({1, 2, 44100, 16}, 3), "no sound data"},
        Unplayable{"mp3", formatOnly(formatBody({0x55, 2, 44100, 0, 1})), "unsupported encoding 0x55"},
        Unplayable{"adpcm", formatOnly(formatBody({0x11, 1, 22050, 4, 256})), "unsupported encoding 0x11"},
        Unplayable{"pcm12", formatOnly(formatBody({1, 1, 44100, 12})), "unsupported PCM sample size: 12 bits"},
        Unplayable{"float64", formatOnly(formatBody({3, 1, 44100, 64})), "unsupported float sample size: 64 bits"},
        Unplayable{"mulaw16", formatOnly(formatBody({7, 1, 8000, 16})), "unsupported mu-law sample size: 16 bits"},
        Unplayable{"no_channels", formatOnly(formatBody({1, 0, 44100, 16})), "unsupported channel count: 0"},
        Unplayable{"nine_channels", formatOnly(formatBody({1, 9, 44100, 16})), "unsupported channel count: 9"},
        Unplayable{"rate_zero", formatOnly(formatBody({1, 1, 0, 16})), "unsupported sample rate: 0 Hz"},
        Unplayable{"rate_too_high", formatOnly(formatBody({1, 1, 400000, 16})), "unsupported sample rate: 400000 Hz"},
        Unplayable{"block_size_wrong", formatOnly(formatBody({1, 1, 44100, 16, 3})),
                   "block size 3 does not fit 1 channels of 16 bits"},
        Unplayable{"extensible_alaw", formatOnly(extensibleFormatBody({1, 1, 8000, 8}, 6)),
                   "unsupported extensible subformat 0x6"},
        Unplayable{"extensible_unregistered_guid", formatOnly(extensibleFormatBody({1, 1, 44100, 16}, 1, false)),
                   "unsupported extensible subformat 0x1"},
        Unplayable{"extensible_too_short", formatOnly(formatBody({0xFFFE, 1, 44100, 16})),
                   "extensible fmt chunk too short: 16 bytes"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

} // namespace
} // namespace mezamerun::sound
