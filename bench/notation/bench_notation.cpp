// The notation benchmark: decoding and encoding a large document, against RapidJSON's DOM parse
// and writer on the same data as JSON, measured in one run (best of several repetitions).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "bench_document.h"
#include "rapidjson/document.h"
#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"
#include "support/bench_args.h"
#include "script/notation/lookahead_stream.h"
#include "script/notation/notation.h"

using namespace tarvik::script;

namespace {

constexpr double kGoal = 2.0;

// Best time of run(); prepare() runs before each repetition, outside the measurement (it drops
// the previous result, whose destruction is not what is measured).
template <typename P, typename F>
double BestMs(int repetitions, P&& prepare, F&& run) {
    double best = 1e300;
    for (int i = 0; i < repetitions; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        const auto stop = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double, std::milli>(stop - start).count());
        TRefObjManager::Instance().ReleasePool();
    }
    return best;
}

void Line(const char* what, double ms) { std::printf("%-40s %9.1f ms\n", what, ms); }

}  // namespace

int main(int argc, char** argv) try {
    const tarvik::bench::BenchArgs args(argc, argv);
    // A smoke run takes a document of 64 KiB.
    const size_t bytes = args.Smoke() ? size_t{64} << 10 : args.Size(0, 32, 32) << 20;
    const int repetitions = static_cast<int>(args.Size(1, 5, 1));

    Ref<TSLDictionary> document = tarvik::bench::MakeDocument(bytes);
    const std::string notation = EncodeToString(document.get());
    const std::string json = tarvik::bench::ToJson(document.get());
    std::printf("document: %.1f MB notation, %.1f MB JSON\n", notation.size() / 1048576.0, json.size() / 1048576.0);

    // Decoding: from a string stream already holding the text, as RapidJSON parses from memory.
    Ref<TSLStreamDecoder> decoder = CreateStandardDecoder();
    Ref<TSLStringStream> stream = New<TSLStringStream>(notation);
    Ref<TSLLookaheadStream> lookahead = New<TSLLookaheadStream>(stream.get());
    Ref<TSLObject> decoded;
    const double decode_ms = BestMs(
        repetitions,
        [&] {
            decoded = nullptr;
            stream->Seek(0);
            lookahead->SetStream(stream.get());
        },
        [&] { decoded = decoder->DecodeChecked(*lookahead, false); });
    // "decode-only" repeats just the decoding, for profilers.
    if (args.Word(2) == "decode-only") return 0;
    if (!decoded || !decoded->IsEqual(document.get())) {
        std::fprintf(stderr, "bench_notation: the decoded document differs\n");
        return 2;
    }

    rapidjson::Document dom;
    const double parse_ms = BestMs(
        repetitions, [&] { dom = rapidjson::Document(); },
        [&] {
            dom.Parse(json.c_str(), json.size());
            if (dom.HasParseError()) std::abort();
        });

    std::string encoded;
    const double encode_ms =
        BestMs(repetitions, [&] { encoded.clear(); }, [&] { encoded = EncodeToString(decoded.get()); });
    if (encoded != notation) {
        std::fprintf(stderr, "bench_notation: the encoding differs\n");
        return 2;
    }

    size_t written = 0;
    const double write_ms = BestMs(
        repetitions, [] {},
        [&] {
            rapidjson::StringBuffer buffer;
            rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
            dom.Accept(writer);
            written = buffer.GetSize();
        });
    if (written != json.size()) {
        std::fprintf(stderr, "bench_notation: RapidJSON wrote %zu bytes, expected %zu\n", written, json.size());
        return 2;
    }

    Line("decode notation (TSLStreamDecoder)", decode_ms);
    Line("parse JSON (RapidJSON DOM)", parse_ms);
    Line("encode notation (TSLStreamEncoder)", encode_ms);
    Line("write JSON (RapidJSON Writer)", write_ms);
    const double decode_ratio = decode_ms / parse_ms;
    const double encode_ratio = encode_ms / write_ms;
    std::printf("decode ratio: %.2f\n", decode_ratio);
    std::printf("encode ratio: %.2f\n", encode_ratio);
    const double ratio = std::max(decode_ratio, encode_ratio);
    std::printf("notation: %.2f (goal <= %.1f)\n", ratio, kGoal);
    return args.Status(ratio <= kGoal);
} catch (const std::exception& e) {
    std::fprintf(stderr, "bench_notation: %s\n", e.what());
    return 2;
}
