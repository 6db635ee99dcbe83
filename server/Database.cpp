/*
 * Reads column values as numbers or text whichever variant alternative they arrive in, and fetches
 * single rows through Query.
 */
#include "server/Database.h"

namespace vserver {

// NULL reads as 0, and a double loses its fraction. Text that is no number throws from std::stoll,
// not as a DbError.
int64_t Row::Int(size_t i) const {
    const Value& v = Columns.at(i);
    if (auto p = std::get_if<int64_t>(&v)) return *p;
    if (auto p = std::get_if<double>(&v)) return static_cast<int64_t>(*p);
    if (auto p = std::get_if<std::string>(&v)) return std::stoll(*p);
    if (std::holds_alternative<std::monostate>(v)) return 0;
    throw DbError("column " + std::to_string(i) + " is not a number");
}

// The reference points into the row and lives only as long as it does.
const std::string& Row::Text(size_t i) const {
    static const std::string empty;
    const Value& v = Columns.at(i);
    if (auto p = std::get_if<std::string>(&v)) return *p;
    if (auto p = std::get_if<Blob>(&v)) return p->Bytes;
    if (std::holds_alternative<std::monostate>(v)) return empty;
    throw DbError("column " + std::to_string(i) + " is not text");
}

const std::string& Row::Bytes(size_t i) const { return Text(i); }

// Rows after the first are dropped.
std::optional<Row> Tx::One(const std::string& sql, const Params& params) {
    std::vector<Row> rows = Query(sql, params);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

} // namespace vserver
