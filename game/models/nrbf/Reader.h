#pragma once
// Parses a binary object stream (MS-NRBF) into a Graph, checking its structure. Any stream the
// standard formatter writes for plain classes, structs, enumerations, lists and arrays parses;
// everything else is refused with a FormatError naming the offset. Lengths and counts are
// checked against the bytes that remain, so memory stays proportional to the input; ids are
// defined once and every reference must meet a definition; nesting depth is capped.
#include <memory>
#include <string_view>

#include "game/models/nrbf/FormatError.h"
#include "game/models/nrbf/Graph.h"

namespace game::nrbf {

class Reader {
public:
    static constexpr int MAX_DEPTH = 64;

    Reader();
    ~Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // Parses into graph, reusing this reader's tables (and the graph's) from earlier streams.
    void Read(std::string_view data, Graph& graph);

    static void Parse(std::string_view data, Graph& graph) {
        Reader reader;
        reader.Read(data, graph);
    }

    struct Tables;

private:
    std::unique_ptr<Tables> _tables;
};

} // namespace game::nrbf
