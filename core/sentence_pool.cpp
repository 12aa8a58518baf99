#include "sentence_pool.h"

#include <array>

namespace mezamerun::core {
namespace {

constexpr std::array<std::string_view, 6> kNormal{
    "おはよう",
    "起きたよ",
    "うーんいい目覚めだ",
    "これから何をするんだっけ？",
    "今日もしっかり起きたよ",
    "今日はいいことありそうだな",
};

constexpr std::array<std::string_view, 25> kAbsolute{
    /* 21 */ "正義の味方天空稲妻将軍が悪の秘密結社を成敗してやるぞ",
    /* 22 */ "今なら何と同じお値段で量が二倍になっちゃいます",
    /* 23 */ "ぴかぴかの朝だよ、はやくおきないとみんなでさきにおいていっちゃうぞ",
    /* 24 */ "来週の放送ではあの恐怖の地底大怪獣がついに深夜の東京湾に上陸してしまうのか",
    /* 25 */ "ママのハンバーグは世界でいちばんおいしいよ",
    /* 26 */ "よーしみんなで元気に朝ごはんをたべようね",
    /* 27 */ "今夜はみんなでたのしくパーティーしよう",
    /* 28 */ "さあ次の問題に正解すればなんと世界一周旅行はあなたのものです",
    /* 29 */ "はーい皆さんお待ちかね今年も大感謝祭ですよー",
    /* 30 */ "ほうら、ほかほか、さくさく、ふわふわ、大すきカレーパン",
    /* 31 */ "まてまて、にげるなんてずるいぞ！このせかいの平和は、ぼくたちが守ってやる！",
    /* 32 */ "寒い冬の夜はあつあつのラーメンで家族みんなほっこりしよう",
    /* 33 */ "こら、まちなさい、そこのきみ、宿題を忘れて遊びに行くとはなにごとかね",
    /* 34 */ "全国の良い子の皆さん今日も元気に外で遊ぼうね",
    /* 35 */ "いけーぼくのヒーローひっさつスーパーパンチでやっつけろー",
    /* 36 */ "パパもママもびっくりの最新型カメラでみんなをパチリ",
    /* 37 */ "毎週日曜の夕方はテレビの前で正座して待っていてね",
    /* 38 */ "すごーい山みたいに大きなおにぎりは生まれて初めて見たよ",
    /* 39 */ "おーいみんなーはやくあつまれーおやつのじかんだよ",
    /* 40 */ "今夜は豪華出演者が勢ぞろいの大パーティーなのです",
    /* 41 */ "正義の巨大ロボ。いざ出動だ！",
    /* 42 */ "あしたは晴れるかなみんなでお弁当を持って遠足にでかけようよ",
    /* 43 */ "大変長らくお待たせしました本日開店ですよ",
    /* 44 */ "メザメルン！気に入っていただけて光栄です。ありがとうね。",
    /* 45 */ "これはすばらしいソフトだよ。シェアウェアだから送金してあげちゃおうかな",
};

template <std::size_t N>
std::optional<std::string_view> lookUp(const std::array<std::string_view, N>& pool, std::int32_t base,
                                       std::int32_t number)
{
    if (number < base || number >= base + static_cast<std::int32_t>(N))
        return std::nullopt;
    return pool[static_cast<std::size_t>(number - base)];
}

static_assert(kNormal.size() == static_cast<std::size_t>(kNormalSentences.size));
static_assert(kAbsolute.size() == static_cast<std::size_t>(kAbsoluteSentences.size));

} // namespace

std::optional<std::string_view> sentenceEntry(std::int32_t number)
{
    if (auto entry = lookUp(kNormal, kNormalSentences.base, number))
        return entry;
    return lookUp(kAbsolute, kAbsoluteSentences.base, number);
}

} // namespace mezamerun::core
