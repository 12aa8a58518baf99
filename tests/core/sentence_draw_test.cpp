#include "core/sentence_draw.h"
#include "core/sentence_pool.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace mezamerun::core {
namespace {

// Hands out the values it is given and remembers what it was asked.
class ScriptedRandom : public RandomSource {
public:
    explicit ScriptedRandom(std::deque<std::int32_t> values) : values_(std::move(values)) {}

    void reseed() override { ++reseeds; }
    std::int32_t below(std::int32_t bound) override
    {
        bounds.push_back(bound);
        const std::int32_t value = values_.front();
        values_.pop_front();
        return value;
    }

    int reseeds = 0;
    std::vector<std::int32_t> bounds;

private:
    std::deque<std::int32_t> values_;
};

struct DrawCase {
    WakeMethod method;
    std::int32_t r;
    std::int32_t number;
    std::int32_t poolSize;
    std::int32_t poolBase;
};

class DrawFromPool : public ::testing::TestWithParam<DrawCase> {};

TEST_P(DrawFromPool, TakesTheNumberBaseOffsetByTheDraw)
{
    const auto& c = GetParam();
    SentenceDrawFields draw;
    ScriptedRandom random({c.r});
    const std::string& sentence = DrawSentence(draw, c.method, random);
    EXPECT_EQ(draw.SentenceNo, c.number);
    EXPECT_EQ(draw.PoolSize, c.poolSize);
    EXPECT_EQ(draw.PoolBase, c.poolBase);
    EXPECT_EQ(sentence, *sentenceEntry(c.number));
    EXPECT_EQ(&sentence, &draw.Sentence);
    EXPECT_EQ(random.reseeds, 1);
    EXPECT_EQ(random.bounds, std::vector<std::int32_t>{c.poolSize});
}

INSTANTIATE_TEST_SUITE_P(Methods, DrawFromPool,
    ::testing::Values(DrawCase{WakeMethod::Normal, 0, 1, 6, 1}, DrawCase{WakeMethod::Normal, 5, 6, 6, 1},
                      DrawCase{WakeMethod::Absolute, 0, 21, 25, 21}, DrawCase{WakeMethod::Absolute, 24, 45, 25, 21}));

TEST(DrawSentence, SoundOnlyBeforeAnyDrawTakesNumberZeroAndLeavesTheSentenceEmpty)
{
    SentenceDrawFields draw;
    ScriptedRandom random({});
    EXPECT_EQ(DrawSentence(draw, WakeMethod::SoundOnly, random), "");
    EXPECT_EQ(draw.SentenceNo, 0);
    EXPECT_EQ(draw.PoolSize, 0);
    EXPECT_TRUE(random.bounds.empty());
    EXPECT_EQ(random.reseeds, 1);
}

TEST(DrawSentence, SoundOnlyAfterADrawReusesThatPool)
{
    SentenceDrawFields draw;
    ScriptedRandom random({3, 10});
    DrawSentence(draw, WakeMethod::Normal, random);
    DrawSentence(draw, WakeMethod::Absolute, random);
    ScriptedRandom again({7});
    EXPECT_EQ(DrawSentence(draw, WakeMethod::SoundOnly, again), *sentenceEntry(28));
    EXPECT_EQ(again.bounds, std::vector<std::int32_t>{25});
}

TEST(DrawSentence, ANumberWithoutAnEntryKeepsTheLastSentence)
{
    SentenceDrawFields draw;
    ScriptedRandom random({2});
    DrawSentence(draw, WakeMethod::Normal, random);
    draw.PoolBase = 7; // numbers 7 to 20 have no entry
    ScriptedRandom again({4});
    EXPECT_EQ(DrawSentence(draw, static_cast<WakeMethod>(9), again), *sentenceEntry(3));
    EXPECT_EQ(draw.SentenceNo, 11);
}

} // namespace
} // namespace mezamerun::core
