#pragma once
// One small interface over both stores: SQLite in the data folder, or a PostgreSQL server shared
// by several processes. SQL is written once with `?` placeholders; values always travel as
// parameters, never inside the text.
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace vserver {

struct Blob {
    std::string Bytes;
};

using Value = std::variant<std::monostate, int64_t, double, std::string, Blob>;
using Params = std::vector<Value>;

struct Row {
    std::vector<Value> Columns;
    bool IsNull(size_t i) const { return std::holds_alternative<std::monostate>(Columns.at(i)); }
    int64_t Int(size_t i) const;
    const std::string& Text(size_t i) const;
    const std::string& Bytes(size_t i) const;
};

class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown inside a write when it lost a race to another server's transaction (a row it meant to
// create appeared meanwhile): the write runs again from the start.
class RetryTransaction : public DbError {
public:
    RetryTransaction() : DbError("the write lost a race and ran out of retries") {}
};

enum class Dialect { Sqlite, Postgres };

// A transaction (or, for reads, a consistent view) on one connection.
class Tx {
public:
    virtual ~Tx() = default;
    virtual std::vector<Row> Query(const std::string& sql, const Params& params = {}) = 0;
    // Runs a statement; answers the number of rows it changed.
    virtual int64_t Exec(const std::string& sql, const Params& params = {}) = 0;
    virtual Dialect Kind() const = 0;

    std::optional<Row> One(const std::string& sql, const Params& params = {});
};

class Database {
public:
    virtual ~Database() = default;
    // Runs fn in a read transaction.
    virtual void Read(const std::function<void(Tx&)>& fn) = 0;
    // Runs fn without a transaction of its own: for one statement, which is atomic by itself,
    // this saves the round trips of BEGIN and COMMIT.
    virtual void ReadStatement(const std::function<void(Tx&)>& fn) = 0;
    // Runs fn in a write transaction and commits it; an exception from fn rolls it back. Writes
    // that lose a race with another server (serialisation failures) are run again.
    virtual void Write(const std::function<void(Tx&)>& fn) = 0;
    virtual Dialect Kind() const = 0;
};

std::unique_ptr<Database> OpenSqlite(const std::string& path, int readers);
std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, int connections);

// Brings the schema to the newest version; refuses a database newer than this build.
void Migrate(Database& db);
int SchemaVersion();

} // namespace vserver
