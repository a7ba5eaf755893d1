// Generates the benchmark document and writes it as JSON.
#include "bench_document.h"

#include <random>
#include <unordered_map>

#include "rapidjson/stringbuffer.h"
#include "rapidjson/writer.h"

namespace tarvik::bench {

using namespace script;

namespace {

// Builds device subtrees from one fixed-seed generator. Every value is drawn from rng_ in call
// order, so the same calls always give the same document.
class Generator {
public:
    // The units dictionary is added by pointer to every device rather than built anew, so the tree
    // shares one composite. ToJson writes it once and refers back to it afterwards.
    Ref<TSLDictionary> Device(int index, TSLDictionary* units) {
        Ref<TSLDictionary> d = New<TSLDictionary>();
        // The quotes and the CR LF give the encoder escapes to handle. Index 33 gives "Axis 33
        // 'Lift' @ node 1" followed by a second line.
        d->AddObject("Name", New<TSLString>("Axis " + std::to_string(index) + " 'Lift' @ node " +
                                            std::to_string(index % 32) + "\r\nsecond line")
                                 .get());
        d->AddObject("Id", New<TSLLongint>(index).get());
        d->AddObject("Online", New<TSLBoolean>(index % 3 == 0).get());
        d->AddObject("Units", units);
        Ref<TSLArray> params = New<TSLArray>();
        for (int i = 0; i < 40; ++i) params->Add(Parameter(i).get());
        d->AddObject("Parameters", params.get());
        Ref<TSLArray> curve = New<TSLArray>();
        for (int i = 0; i < 64; ++i) curve->Add(New<TSLDouble>(Real(1000.0)).get());
        d->AddObject("Curve", curve.get());
        Ref<TSLDictionary> pos = New<TSLDictionary>();
        for (const char* axis : {"x", "y", "z"}) pos->AddObject(axis, New<TSLDouble>(Real(500.0)).get());
        d->AddObject("Position", pos.get());
        return d;
    }

private:
    // Values with three decimals, as entered by users.
    double Real(double range) {
        // Draws an integer in [0, range × 2000), shifts it down by range × 1000, and divides by
        // 1000. For range 1000 the result spans -1000.000 to 999.999.
        return static_cast<double>(static_cast<int64_t>(rng_() % static_cast<uint32_t>(range * 2000)) -
                                   static_cast<int64_t>(range * 1000)) / 1000.0;
    }
    // Gives 0 to range − 1.
    int64_t Int(int64_t range) { return static_cast<int64_t>(rng_() % static_cast<uint32_t>(range)); }

    Ref<TSLDictionary> Parameter(int i) {
        Ref<TSLDictionary> p = New<TSLDictionary>();
        p->AddObject("Upid", New<TSLLongint>(0x1A00 + i).get());
        p->AddObject("Label", New<TSLString>("Limit " + std::to_string(Int(100000)) + " 'max'").get());
        p->AddObject("Value", New<TSLDouble>(Real(10000.0)).get());
        p->AddObject("Min", New<TSLLongint>(-Int(1000000)).get());
        p->AddObject("Max", New<TSLLongint>(Int(1000000)).get());
        p->AddObject("Scale", New<TSLDouble>(Real(10.0)).get());
        p->AddObject("Unit", New<TSLString>(i % 2 ? "mm/s" : "mm").get());
        p->AddObject("ReadOnly", New<TSLBoolean>(i % 5 == 0).get());
        Ref<TSLArray> flags = New<TSLArray>();
        for (int k = 0; k < 3; ++k) flags->Add(New<TSLLongint>(Int(65536)).get());
        p->AddObject("Flags", flags.get());
        return p;
    }

    // The fixed seed keeps the document identical from run to run.
    std::mt19937 rng_{20261212};
};

// Walks the tree in the encoder's order, so composite numbers match the notation's.
class JsonWriter {
public:
    std::string Write(const TSLObject* root) {
        Value(root);
        return std::string(buffer_.GetString(), buffer_.GetSize());
    }

private:
    // A null pointer becomes JSON null. Any object that is none of the scalar types is cast to a
    // collection.
    void Value(const TSLObject* obj) {
        if (!obj) {
            writer_.Null();
        } else if (const auto* i = TryCast<TSLLongint>(obj)) {
            writer_.Int64(i->Value());
        } else if (const auto* r = TryCast<TSLDouble>(obj)) {
            writer_.Double(r->Value());
        } else if (const auto* s = TryCast<TSLString>(obj)) {
            writer_.String(s->Text().data(), static_cast<rapidjson::SizeType>(s->Text().size()));
        } else if (const auto* b = TryCast<TSLBoolean>(obj)) {
            writer_.Bool(b->Value());
        } else if (const auto* n = TryCast<TSLIdent>(obj)) {
            // Identifiers become plain strings, so JSON does not tell them apart from TSLString
            // values.
            writer_.String(n->Name().data(), static_cast<rapidjson::SizeType>(n->Name().size()));
        } else {
            Composite(*Cast<TSLCollection>(obj));
        }
    }
    void Composite(const TSLCollection& c) {
        // emplace keeps an existing number, so each composite is numbered at its first visit,
        // counting from 1. A later visit finds fresh false and writes {"$ref": n} instead. The
        // shared units dictionary is therefore written in full once and referenced from every
        // later device.
        auto [it, fresh] = numbers_.emplace(&c, static_cast<int64_t>(numbers_.size() + 1));
        if (!fresh) {
            writer_.StartObject();
            writer_.Key("$ref");
            writer_.Int64(it->second);
            writer_.EndObject();
            return;
        }
        // Dictionaries become objects in index order. Every other collection becomes an array.
        if (const auto* d = TryCast<TSLDictionary>(&c)) {
            writer_.StartObject();
            for (int32_t i = 0; i < d->GetCount(); ++i) {
                const std::string& key = d->GetNameAtIndex(i);
                writer_.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
                Value(d->GetObjAtIndex(i));
            }
            writer_.EndObject();
        } else {
            writer_.StartArray();
            for (int32_t i = 0; i < c.GetCount(); ++i) Value(c.GetObjAtIndex(i));
            writer_.EndArray();
        }
    }

    rapidjson::StringBuffer buffer_;
    // Declared after buffer_, so the buffer already exists when the writer is bound to it.
    rapidjson::Writer<rapidjson::StringBuffer> writer_{buffer_};
    // Keyed by address, so only the same object, and not an equal one, counts as met again.
    std::unordered_map<const TSLObject*, int64_t> numbers_;
};

}  // namespace

Ref<TSLDictionary> MakeDocument(size_t target_bytes) {
    Generator gen;
    Ref<TSLDictionary> root = New<TSLDictionary>();
    root->SetName("Project");
    Ref<TSLDictionary> units = New<TSLDictionary>();
    units->SetName("Units");
    units->AddObject("mm", New<TSLDouble>(1.0).get());
    units->AddObject("inch", New<TSLDouble>(25.4).get());
    units->AddObject("rev", New<TSLDouble>(360.0).get());
    root->AddObject("Units", units.get());
    Ref<TSLArray> devices = New<TSLArray>();
    root->AddObject("Devices", devices.get());
    // About 7.3 KB per device in the notation.
    const int count = static_cast<int>(target_bytes / 7300) + 1;
    for (int i = 0; i < count; ++i) devices->Add(gen.Device(i, units.get()).get());
    return root;
}

// Each call builds a new writer, so numbering starts again at 1.
std::string ToJson(const TSLObject* root) { return JsonWriter().Write(root); }

}  // namespace tarvik::bench
