#include "sentence_draw.h"

#include "sentence_pool.h"

namespace mezamerun::core {

const std::string& DrawSentence(SentenceDrawFields& draw, WakeMethod method, RandomSource& random)
{
    random.reseed();
    if (method == WakeMethod::Normal) {
        draw.PoolSize = kNormalSentences.size;
        draw.PoolBase = kNormalSentences.base;
    } else if (method == WakeMethod::Absolute) {
        draw.PoolSize = kAbsoluteSentences.size;
        draw.PoolBase = kAbsoluteSentences.base;
    }
    const std::int32_t r = draw.PoolSize > 0 ? random.below(draw.PoolSize) : 0;
    draw.SentenceNo = r + draw.PoolBase;
    if (auto entry = sentenceEntry(draw.SentenceNo))
        draw.Sentence = *entry;
    return draw.Sentence;
}

} // namespace mezamerun::core
