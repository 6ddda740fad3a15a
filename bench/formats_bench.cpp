// Throughput of the body readers against RapidJSON, nlohmann::json, msgpack-c, yaml-cpp and a bare libyaml event
// loop, each on the same generated text, with the heap blocks one read makes and the most heap it holds at once (the
// tree alive, the reader's storage handed back to the system first); and how fast the YAML reader refuses nesting
// past its bound, beside a bare libyaml event loop that stops at the same depth and one that reads a shorter such
// text to its end.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/reader.h>
#include <yaml.h>

#include <cstdint>
#include <cstdlib>
#include <msgpack.hpp>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>
#include <yaml-cpp/yaml.h>

#include "binding/property_context.h"
#include "formats/json_reader.h"
#include "formats/msgpack_reader.h"
#include "formats/yaml_reader.h"
#include "heap_counter.h"

namespace {

using namespace Zarvo;

// A small deterministic generator, so that every run reads the same inputs.
class Random {
public:
    // Advances a 64-bit linear congruential state and keeps bits 33 to 63, so the value before the
    // modulo is below 2^31 whatever the bound: Next(UINT32_MAX) never passes 2,147,483,647. The
    // bound must not be zero.
    uint32_t Next(uint32_t bound) {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(state_ >> 33) % bound;
    }

private:
    // Every Random starts from this state, so two generators making the same calls in the same
    // order yield the same sequence.
    uint64_t state_ = 42;
};

// The shape of an end-of-game statistics block.
struct GameRecord {
    std::string gameMode, gameType, queueType;
    std::vector<std::string> gameMutators;
    // These have no initializer; MakeRecords sets each of them for every record.
    bool leveledUp;
    std::vector<int> newSpells;
    int previousLevel, zpEarned;
};

// Draws the fields in a fixed order from one Random, so record k is the same on every run; each
// list gets 0 to 3 entries, mutators named mutator-0 to mutator-99 and spells 0 to 39.
std::vector<GameRecord> MakeRecords(size_t count) {
    static const char* const modes[] = {"CLASSIC", "ARAM", "URF", "TUTORIAL", "PRACTICETOOL"};
    static const char* const types[] = {"MATCHED_GAME", "CUSTOM_GAME", "TUTORIAL_GAME"};
    static const char* const queues[] = {"NORMAL", "RANKED_SOLO_5x5", "RANKED_FLEX_SR", "ARAM_UNRANKED_5x5", "BOT"};
    Random random;
    std::vector<GameRecord> records(count);
    for (GameRecord& record : records) {
        // The bounds match the array sizes: 5 modes, 3 types, 5 queues.
        record.gameMode = modes[random.Next(5)];
        record.gameType = types[random.Next(3)];
        record.queueType = queues[random.Next(5)];
        for (uint32_t i = random.Next(4); i > 0; --i)
            record.gameMutators.push_back("mutator-" + std::to_string(random.Next(100)));
        record.leveledUp = random.Next(2) == 1;
        for (uint32_t i = random.Next(4); i > 0; --i) record.newSpells.push_back(static_cast<int>(random.Next(40)));
        record.previousLevel = static_cast<int>(random.Next(500));
        record.zpEarned = static_cast<int>(random.Next(3000));
    }
    return records;
}

const std::vector<GameRecord>& Records() {
    // Built once, on the first call, and shared by the JSON, YAML and MessagePack encoders, so all
    // three carry the same 10,000 records.
    static const std::vector<GameRecord> records = MakeRecords(10000);
    return records;
}

// Adds no escapes; the generated fields never contain a quote or backslash.
std::string Quoted(const std::string& text) { return '"' + text + '"'; }

template <class Item, class Write>
std::string Joined(const std::vector<Item>& items, Write write) {
    std::string text;
    for (const Item& item : items) text += (text.empty() ? "" : ",") + write(item);
    return text;
}

std::string RecordsJson() {
    std::string text = "[";
    for (const GameRecord& r : Records()) {
        // The text starts as the opening bracket, so a size above 1 means a record is already
        // written.
        if (text.size() > 1) text += ',';
        // Keys in order gameMode, gameMutators, gameType, queueType, leveledUp, newSpells,
        // previousLevel, zpEarned; an empty list gives [].
        text += "{\"gameMode\":" + Quoted(r.gameMode) + ",\"gameMutators\":[" + Joined(r.gameMutators, Quoted) +
                "],\"gameType\":" + Quoted(r.gameType) + ",\"queueType\":" + Quoted(r.queueType) +
                ",\"leveledUp\":" + (r.leveledUp ? "true" : "false") + ",\"newSpells\":[" +
                Joined(r.newSpells, [](int n) { return std::to_string(n); }) +
                "],\"previousLevel\":" + std::to_string(r.previousLevel) +
                ",\"zpEarned\":" + std::to_string(r.zpEarned) + "}";
    }
    return text + "]";
}

std::string RecordsYaml() {
    std::string text;
    for (const GameRecord& r : Records()) {
        // Each record is a block sequence item whose mapping lines are indented two spaces; lists
        // are flow sequences of plain scalars, e.g. gameMutators: [mutator-7,mutator-42].
        text += "- gameMode: " + r.gameMode + "\n  gameMutators: [" + Joined(r.gameMutators, [](auto& s) { return s; }) +
                "]\n  gameType: " + r.gameType + "\n  queueType: " + r.queueType +
                "\n  leveledUp: " + (r.leveledUp ? "true" : "false") + "\n  newSpells: [" +
                Joined(r.newSpells, [](int n) { return std::to_string(n); }) +
                "]\n  previousLevel: " + std::to_string(r.previousLevel) +
                "\n  zpEarned: " + std::to_string(r.zpEarned) + "\n";
    }
    return text;
}

std::string RecordsMessagePack() {
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    // The array header carries the count, 10,000 here, so no closing marker follows.
    packer.pack_array(static_cast<uint32_t>(Records().size()));
    for (const GameRecord& r : Records()) {
        // The header must announce exactly the eight key/value pairs packed below.
        packer.pack_map(8);
        packer.pack("gameMode").pack(r.gameMode);
        // Vectors pack as MessagePack arrays of strings or integers.
        packer.pack("gameMutators").pack(r.gameMutators);
        packer.pack("gameType").pack(r.gameType);
        packer.pack("queueType").pack(r.queueType);
        packer.pack("leveledUp").pack(r.leveledUp);
        packer.pack("newSpells").pack(r.newSpells);
        packer.pack("previousLevel").pack(r.previousLevel);
        packer.pack("zpEarned").pack(r.zpEarned);
    }
    // Copies the packed bytes out before the sbuffer is destroyed.
    return {buffer.data(), buffer.size()};
}

// 200,000 numbers: integers of every size, negative ones, and decimals with and without exponents.
std::string NumbersJson() {
    Random random;
    std::string text = "[";
    for (int i = 0; i < 200000; ++i) {
        if (i) text += ',';
        // Four cases with equal odds; each case makes its own Next calls.
        switch (random.Next(4)) {
            case 0: text += std::to_string(random.Next(1000)); break;
            // At most 2,147,483,647 × 4,000,000,007, about 8.6e18, so below 2^63, yet above 32
            // bits for any draw from 2 up.
            case 1: text += std::to_string(uint64_t{random.Next(UINT32_MAX)} * 4000000007u); break;
            // A draw of 0 writes -0.
            case 2: text += '-' + std::to_string(random.Next(100000)); break;
            // No zero padding: whole 12345 and fraction 7 give 12345.7e-3, that is 12.3457.
            default: text += std::to_string(random.Next(100000)) + '.' + std::to_string(random.Next(1000)) + "e-3";
        }
    }
    return text + "]";
}

// The same numbers: integers as MessagePack integers, decimals as doubles; and as a YAML block sequence.
std::string NumbersMessagePack() {
    Random random;
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(200000);
    for (int i = 0; i < 200000; ++i) {
        switch (random.Next(4)) {
            // Packed as uint32_t; the packer picks the smallest integer form that holds it.
            case 0: packer.pack(random.Next(1000)); break;
            case 1: packer.pack(uint64_t{random.Next(UINT32_MAX)} * 4000000007u); break;
            // Negated as int64_t; a draw of 0 packs as plain 0.
            case 2: packer.pack(-static_cast<int64_t>(random.Next(100000))); break;
            default: {
                const uint32_t whole = random.Next(100000), fraction = random.Next(1000);
                // Built as decimal text and parsed with std::stod, so whole 12345 and fraction 7
                // pack the double std::stod gives for 12345.7e-3.
                packer.pack(std::stod(std::to_string(whole) + '.' + std::to_string(fraction) + "e-3"));
            }
        }
    }
    return {buffer.data(), buffer.size()};
}

std::string NumbersYaml() {
    // Rewrites the JSON text rather than drawing again, so both list the same values in the same
    // order, one sequence item per line.
    std::string json = NumbersJson(), text;
    // Starts at 1 to skip the opening bracket; each pass copies up to the next comma or the
    // closing bracket. For [5,-3] it writes - 5 and - -3, then start reaches the size and stops.
    for (size_t start = 1; start < json.size();) {
        size_t end = json.find_first_of(",]", start);
        text += "- " + json.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return text;
}

// Eight texts of 256 KB as one MessagePack array, 2.1 MB.
std::string LongStringsMessagePack() {
    Random random;
    msgpack::sbuffer buffer;
    msgpack::packer<msgpack::sbuffer> packer(buffer);
    packer.pack_array(8);
    for (int i = 0; i < 8; ++i) {
        // 262,144 letters a to z; each text exceeds 65,535 bytes, so it takes a str 32 header.
        std::string text(256 * 1024, ' ');
        for (char& c : text) c = static_cast<char>('a' + random.Next(26));
        packer.pack(text);
    }
    return {buffer.data(), buffer.size()};
}

// 1,000 strings of about 1 KB, with quote, backslash, control and \u escapes among plain text.
std::string LongStringsJson() {
    static const char* const pieces[] = {"The quick brown fox ", "jumps over ", "\\\"the\\\" lazy dog",
                                         "\\n", "\\t", "\\\\", "caf\\u00e9 ", "\\ud83d\\ude00", "plain text "};
    Random random;
    std::string text = "[";
    for (int i = 0; i < 1000; ++i) {
        text += i ? ",\"" : "\"";
        // Appends whole pieces, never splitting an escape, until the string holds at least 1000
        // bytes; the longest piece is 20, so each ends between 1000 and 1019 bytes.
        for (size_t start = text.size(); text.size() - start < 1000;) text += pieces[random.Next(9)];
        text += '"';
    }
    return text + "]";
}

// A minimal body of two keys, a bool and a small integer; the YAML form below holds the same pair.
const std::string kAcknowledgement = R"({"seenThisEvent":true,"newSummonerLevel":30})";
const std::string kYamlAcknowledgement = "seenThisEvent: true\nnewSummonerLevel: 30\n";

const std::string& Input(const std::string& name) {
    // All eight texts are built together on the first call, whatever name it asks for, so that
    // cost lands before any timing or heap count.
    static const std::string records = RecordsJson(), numbers = NumbersJson(), strings = LongStringsJson(),
                             yaml = RecordsYaml(), messagePack = RecordsMessagePack(),
                             numbersMessagePack = NumbersMessagePack(), numbersYaml = NumbersYaml(),
                             stringsMessagePack = LongStringsMessagePack();
    if (name == "records") return records;
    if (name == "numbers") return numbers;
    if (name == "strings") return strings;
    if (name == "records.yaml") return yaml;
    if (name == "records.msgpack") return messagePack;
    if (name == "numbers.msgpack") return numbersMessagePack;
    if (name == "numbers.yaml") return numbersYaml;
    if (name == "strings.msgpack") return stringsMessagePack;
    if (name == "acknowledgement.yaml") return kYamlAcknowledgement;
    // Any other name, acknowledgement included, falls through to the JSON acknowledgement.
    return kAcknowledgement;
}

// Times the parse, and beside it counts the heap blocks of one parse and the most heap it holds at once above what
// was held before, once the storage the readers keep for later trees has gone back: every reader pays for its
// memory from the system.
template <class Parse>
void Run(benchmark::State& state, const std::string& text, Parse parse) {
    // Must come before Measure; otherwise storage kept from an earlier benchmark would lower this
    // one's allocation count and peak.
    ReleaseIdlePropertyStorage();
    // One untimed parse gives the heap figures and warms the reader before the loop.
    const BenchHeap::Use heap = BenchHeap::Measure([&] { parse(text); });
    for (auto _ : state) parse(text);
    // Bytes are the whole text per iteration: 1,000 iterations of a 2 MB text report 2 GB.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    state.counters["allocs"] = static_cast<double>(heap.allocations);
    state.counters["peak_heap"] = static_cast<double>(heap.peakBytes);
    // A 4 MB peak over a 1 MB text gives 4.
    state.counters["peak_per_byte"] = static_cast<double>(heap.peakBytes) / static_cast<double>(text.size());
}

void JsonReader(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        // Takes the std::string overload; JsonReaderView passes the same bytes as a
        // std::string_view.
        BindingResult result = ParseJson(text);
        // DoNotOptimize on the result keeps the parse from being dropped as unused.
        benchmark::DoNotOptimize(result.ok);
    });
}

// The same through a view, which is read a piece at a time: the path of a core's request body.
void JsonReaderView(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        BindingResult result = ParseJson(std::string_view(text));
        benchmark::DoNotOptimize(result.ok);
    });
}

void RapidJsonDocument(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        rapidjson::Document document;
        // Parses with the explicit length; the Document's tree and allocator are freed on leaving
        // scope, inside the timed call.
        document.Parse(text.data(), text.size());
        benchmark::DoNotOptimize(document.HasParseError());
    });
}

void RapidJsonSaxOnly(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        // The base handler accepts every event and stores nothing, so this times tokenizing
        // without a tree.
        rapidjson::BaseReaderHandler<> handler;
        // StringStream reads to the terminating NUL that c_str supplies, not to size().
        rapidjson::StringStream stream(text.c_str());
        rapidjson::Reader reader;
        benchmark::DoNotOptimize(reader.Parse(stream, handler).IsError());
    });
}

void NlohmannJson(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        // parse throws on malformed text instead of reporting it.
        nlohmann::json document = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(document.size());
    });
}

void MessagePackReader(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        size_t consumed = 0;
        // consumed receives the number of bytes decoded; only result.ok is kept.
        BindingResult result = DecodeMessagePack(reinterpret_cast<const uint8_t*>(text.data()), text.size(), consumed);
        benchmark::DoNotOptimize(result.ok);
    });
}

void MsgpackCUnpack(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        // The handle owns the zone holding the unpacked objects, freed at the end of each call.
        msgpack::object_handle handle = msgpack::unpack(text.data(), text.size());
        benchmark::DoNotOptimize(handle.get().type);
    });
}

void YamlReader(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        BindingResult result = ReadYaml(text);
        benchmark::DoNotOptimize(result.ok);
    });
}

void YamlCppLoad(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        // Load builds the whole node tree; size() reads the top-level sequence length.
        YAML::Node node = YAML::Load(text);
        benchmark::DoNotOptimize(node.size());
    });
}

void LibyamlEvents(benchmark::State& state, const char* input) {
    Run(state, Input(input), [](const std::string& text) {
        yaml_parser_t parser;
        // Parser setup and teardown happen inside each call, so they are timed along with the
        // events.
        yaml_parser_initialize(&parser);
        yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        yaml_event_t event;
        bool more = true;
        // Stops on the stream end event or when yaml_parser_parse returns 0 on an error; each
        // event is deleted before the next is read.
        while (more && yaml_parser_parse(&parser, &event)) {
            more = event.type != YAML_STREAM_END_EVENT;
            yaml_event_delete(&event);
        }
        yaml_parser_delete(&parser);
    });
}

std::string Repeated(std::string_view piece, size_t count) {
    std::string text;
    // E.g. piece [ with count 3 gives [[[.
    for (size_t i = 0; i < count; ++i) text += piece;
    return text;
}

// Deep nesting: 100,000 levels of "[", of "[" closed by as many "]", and of "{a: ".
std::string Nested(const std::string& shape, size_t levels) {
    // Any shape other than open or closed yields mappings, each level an unclosed flow mapping
    // whose value is the next level.
    if (shape == "open") return Repeated("[", levels);
    // 2 × levels bytes: every bracket opened, then all of them closed.
    if (shape == "closed") return Repeated("[", levels) + Repeated("]", levels);
    return Repeated("{a: ", levels);
}

void YamlReaderRefusesDeepNesting(benchmark::State& state, const char* shape) {
    Run(state, Nested(shape, 100000), [](const std::string& text) {
        BindingResult result = ReadYaml(text);
        // Acceptance aborts the whole run, so a text that got through can never be reported as a
        // refusal time.
        if (result.ok) std::abort();
    });
}

// libyaml's events up to the end or to the first start event past `maxDepth` open sequences and mappings.
void LibyamlEventsToDepth(const std::string& text, size_t maxDepth) {
    yaml_parser_t parser;
    yaml_parser_initialize(&parser);
    yaml_parser_set_encoding(&parser, YAML_UTF8_ENCODING);
    yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    yaml_event_t event;
    size_t depth = 0;
    bool more = true;
    while (more && yaml_parser_parse(&parser, &event)) {
        // Sequence and mapping starts raise the depth and their ends lower it; stream, document
        // and scalar events leave it.
        if (event.type == YAML_SEQUENCE_START_EVENT || event.type == YAML_MAPPING_START_EVENT) ++depth;
        if (event.type == YAML_SEQUENCE_END_EVENT || event.type == YAML_MAPPING_END_EVENT) --depth;
        // With maxDepth 512 the loop ends after the 513th open start event; with SIZE_MAX the
        // depth test always holds, so only the stream end or an error stops it.
        more = event.type != YAML_STREAM_END_EVENT && depth <= maxDepth;
        yaml_event_delete(&event);
    }
    yaml_parser_delete(&parser);
}

void LibyamlEventsToDepth512(benchmark::State& state, const char* shape) {
    // 100,000 levels, the same text the YAML reader refuses above.
    Run(state, Nested(shape, 100000), [](const std::string& text) { LibyamlEventsToDepth(text, 512); });
}

// Without a bound the scanner's cost grows with the square of the nesting: 10,000 levels, a tenth of the others.
void LibyamlEventsUnbounded(benchmark::State& state, const char* shape) {
    // Reported in milliseconds at registration below.
    Run(state, Nested(shape, 10000), [](const std::string& text) { LibyamlEventsToDepth(text, SIZE_MAX); });
}

}  // namespace

// Each capture registers Function/label and hands the last argument to the function as its input
// or shape name.
BENCHMARK_CAPTURE(JsonReader, records, "records");
BENCHMARK_CAPTURE(JsonReaderView, records, "records");
BENCHMARK_CAPTURE(RapidJsonDocument, records, "records");
BENCHMARK_CAPTURE(RapidJsonSaxOnly, records, "records");
BENCHMARK_CAPTURE(NlohmannJson, records, "records");
BENCHMARK_CAPTURE(JsonReader, numbers, "numbers");
BENCHMARK_CAPTURE(RapidJsonDocument, numbers, "numbers");
BENCHMARK_CAPTURE(RapidJsonSaxOnly, numbers, "numbers");
BENCHMARK_CAPTURE(NlohmannJson, numbers, "numbers");
BENCHMARK_CAPTURE(JsonReader, strings, "strings");
BENCHMARK_CAPTURE(RapidJsonDocument, strings, "strings");
BENCHMARK_CAPTURE(RapidJsonSaxOnly, strings, "strings");
BENCHMARK_CAPTURE(NlohmannJson, strings, "strings");
BENCHMARK_CAPTURE(JsonReader, acknowledgement, "acknowledgement");
BENCHMARK_CAPTURE(JsonReaderView, acknowledgement, "acknowledgement");
BENCHMARK_CAPTURE(RapidJsonDocument, acknowledgement, "acknowledgement");
BENCHMARK_CAPTURE(RapidJsonSaxOnly, acknowledgement, "acknowledgement");
BENCHMARK_CAPTURE(NlohmannJson, acknowledgement, "acknowledgement");
// MessagePack inputs carry the .msgpack suffix and YAML ones .yaml, matching the names Input
// knows.
BENCHMARK_CAPTURE(MessagePackReader, records, "records.msgpack");
BENCHMARK_CAPTURE(MsgpackCUnpack, records, "records.msgpack");
BENCHMARK_CAPTURE(MessagePackReader, numbers, "numbers.msgpack");
BENCHMARK_CAPTURE(MsgpackCUnpack, numbers, "numbers.msgpack");
BENCHMARK_CAPTURE(MessagePackReader, strings, "strings.msgpack");
BENCHMARK_CAPTURE(MsgpackCUnpack, strings, "strings.msgpack");
BENCHMARK_CAPTURE(YamlReader, records, "records.yaml");
BENCHMARK_CAPTURE(YamlCppLoad, records, "records.yaml");
BENCHMARK_CAPTURE(LibyamlEvents, records, "records.yaml");
BENCHMARK_CAPTURE(YamlReader, numbers, "numbers.yaml");
BENCHMARK_CAPTURE(LibyamlEvents, numbers, "numbers.yaml");
BENCHMARK_CAPTURE(YamlReader, acknowledgement, "acknowledgement.yaml");
BENCHMARK_CAPTURE(LibyamlEvents, acknowledgement, "acknowledgement.yaml");
// Each nesting shape runs through the refusing reader, the loop bounded at 512 and the unbounded
// loop.
BENCHMARK_CAPTURE(YamlReaderRefusesDeepNesting, open, "open");
BENCHMARK_CAPTURE(LibyamlEventsToDepth512, open, "open");
BENCHMARK_CAPTURE(LibyamlEventsUnbounded, open, "open")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(YamlReaderRefusesDeepNesting, closed, "closed");
BENCHMARK_CAPTURE(LibyamlEventsToDepth512, closed, "closed");
BENCHMARK_CAPTURE(LibyamlEventsUnbounded, closed, "closed")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(YamlReaderRefusesDeepNesting, mappings, "mappings");
BENCHMARK_CAPTURE(LibyamlEventsToDepth512, mappings, "mappings");
BENCHMARK_CAPTURE(LibyamlEventsUnbounded, mappings, "mappings")->Unit(benchmark::kMillisecond);

// Supplies main, which reads the benchmark flags and runs every registration above.
BENCHMARK_MAIN();
