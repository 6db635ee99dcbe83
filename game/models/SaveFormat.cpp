/*
 * Turns save records into bytes and back. Decoding runs in two steps: the reader parses the bytes
 * into a graph of objects, then a binder fills a record from the graph's root. Decode is told the
 * record type by its caller, while DecodeAny picks it from the root's class name.
 */
#include "game/models/SaveFormat.h"

#include "game/models/nrbf/Binder.h"
#include "game/models/nrbf/Reader.h"
#include "game/models/nrbf/Writer.h"

namespace game {

namespace {
// Each thread keeps its reader and graph, so that decoding a save allocates little.
struct Scratch {
    nrbf::Reader reader;
    nrbf::Graph graph;
};

// The graph returned belongs to the calling thread and is overwritten by its next Parse, so bind
// the record before parsing again.
nrbf::Graph& Parse(std::string_view bytes) {
    // Checked before the reader runs, so an oversized stream costs no parsing.
    if (bytes.size() > SaveFormat::MAX_FILE_BYTES)
        throw nrbf::FormatError(0, "the stream is " + std::to_string(bytes.size()) +
                                       " bytes long, more than a save can be");
    thread_local Scratch scratch;
    scratch.reader.Read(bytes, scratch.graph);
    return scratch.graph;
}
} // namespace

template <SaveRecordType T> void SaveFormat::Encode(const T& record, std::string& out) {
    nrbf::Writer::Write(record, out);
}

std::string SaveFormat::Encode(const SaveRecord& record) {
    return std::visit([](const auto& r) { return Encode(r); }, record);
}

template <SaveRecordType T> T SaveFormat::Decode(std::string_view bytes) {
    nrbf::Graph& graph = Parse(bytes);
    nrbf::Binder binder(graph);
    T record;
    binder.BindRoot(record);
    return record;
}

SaveRecord SaveFormat::DecodeAny(std::string_view bytes) {
    nrbf::Graph& graph = Parse(bytes);
    nrbf::Binder binder(graph);
    std::string_view root = binder.RootClassName();
    // Takes an empty record by value and fills it; the stated return type lets one lambda serve
    // all three record types.
    auto bind = [&](auto record) -> SaveRecord {
        binder.BindRoot(record);
        return record;
    };
    // A system class that happens to share a record's name is not accepted as one.
    if (!binder.RootIsSystemClass()) {
        if (root == PlayerSave::STORED_NAME) return bind(PlayerSave{});
        if (root == GeneralSave::STORED_NAME) return bind(GeneralSave{});
        if (root == SettingsSave::STORED_NAME) return bind(SettingsSave{});
    }
    throw nrbf::FormatError(graph.objects[graph.root].offset,
                            "the stream holds a " + std::string(root) + ", which is not a save record");
}

// The template bodies live in this file, so each record type needs its instantiation here for
// other files to link.
template void SaveFormat::Encode<PlayerSave>(const PlayerSave&, std::string&);
template void SaveFormat::Encode<GeneralSave>(const GeneralSave&, std::string&);
template void SaveFormat::Encode<SettingsSave>(const SettingsSave&, std::string&);
template PlayerSave SaveFormat::Decode<PlayerSave>(std::string_view);
template GeneralSave SaveFormat::Decode<GeneralSave>(std::string_view);
template SettingsSave SaveFormat::Decode<SettingsSave>(std::string_view);

} // namespace game
