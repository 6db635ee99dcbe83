// PostgreSQL through libpq: a pool of connections, each with its own prepared statements, so that
// several stateless servers can share one database.
#include <libpq-fe.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/Database.h"

namespace vserver {
namespace {

// Type numbers of the catalogue, fixed since PostgreSQL 7.
constexpr Oid BOOLOID = 16, BYTEAOID = 17, INT8OID = 20, INT2OID = 21, INT4OID = 23, FLOAT4OID = 700,
              FLOAT8OID = 701, NUMERICOID = 1700;

// Carries the SQLSTATE beside the message, so that PostgresDatabase::Run can tell a lost race from
// an ordinary error. State is empty when libpq supplies no code, as when the connection drops.
class PgError : public DbError {
public:
    PgError(const std::string& what, std::string state) : DbError(what), State(std::move(state)) {}
    std::string State;
};

// `?` placeholders become `$1`, `$2`…; the SQL is ours, with no `?` inside literals.
std::string Numbered(const std::string& sql) {
    // Each placeholder gets a number of its own, so "a = ? OR b = ?" becomes "a = $1 OR b = $2",
    // and a value used twice must be passed twice.
    std::string out;
    int n = 0;
    for (char ch : sql) {
        if (ch == '?') out += "$" + std::to_string(++n);
        else out += ch;
    }
    return out;
}

// One libpq connection and the names of the statements prepared on it. It has no lock: the pool
// lends it to one caller at a time.
class PgConnection {
public:
    explicit PgConnection(const std::string& conninfo) : _conninfo(conninfo) { Connect(); }
    ~PgConnection() { PQfinish(_conn); }
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    void EnsureOpen() {
        if (PQstatus(_conn) == CONNECTION_OK) return;
        PQreset(_conn);
        // Prepared statements live in the server's session, and the reset began a new one. Keeping
        // the old names would make later calls execute statements the server does not know.
        _prepared.clear();
        // A plain DbError, thrown outside the try blocks of PostgresDatabase::Run, so a failed
        // reopening is not retried there. The connection goes back to the pool and the next
        // borrower tries again.
        if (PQstatus(_conn) != CONNECTION_OK) throw DbError(std::string("postgres: ") + PQerrorMessage(_conn));
        PQclear(PQexec(_conn, "SET client_min_messages TO warning"));
    }

    // The connection is gone (the server restarted or failed over): it is opened anew at its
    // next use.
    bool Broken() const { return !_conn || PQstatus(_conn) != CONNECTION_OK; }

    void Run(const char* sql) {
        PGresult* r = PQexec(_conn, sql);
        Check(r, sql);
        PQclear(r);
    }

    // Runs one statement, prepared at its first use, and turns the result into rows. Changes may
    // be null when the caller does not need the number of affected rows.
    std::vector<Row> Step(const std::string& sql, const Params& params, int64_t* changes) {
        const std::string& name = Prepared(sql, params.size());
        // Owns the bytes that the pointers in values refer to. It is sized once, since growing it
        // later could move short strings and leave those pointers dangling.
        std::vector<std::string> texts(params.size());
        std::vector<const char*> values(params.size());
        std::vector<int> lengths(params.size()), formats(params.size());
        for (size_t i = 0; i < params.size(); ++i) {
            const Value& v = params[i];
            if (std::holds_alternative<std::monostate>(v)) {
                // A null pointer is how libpq is told of an SQL NULL; an empty string keeps a real
                // pointer and stays distinct from it.
                values[i] = nullptr;
                continue;
            }
            if (auto p = std::get_if<int64_t>(&v)) texts[i] = std::to_string(*p);
            else if (auto p = std::get_if<double>(&v)) texts[i] = std::to_string(*p);
            else if (auto p = std::get_if<std::string>(&v)) texts[i] = *p;
            else if (auto p = std::get_if<Blob>(&v)) {
                texts[i] = p->Bytes;
                // Format 1 sends the bytes as they are with their length, so zero bytes survive;
                // the other parameters go as text, format 0.
                formats[i] = 1;
            }
            values[i] = texts[i].data();
            lengths[i] = static_cast<int>(texts[i].size());
        }
        PGresult* r = PQexecPrepared(_conn, name.c_str(), static_cast<int>(params.size()), values.data(), lengths.data(),
                                     formats.data(), 0);
        Check(r, sql);
        std::vector<Row> rows;
        int nrows = PQntuples(r), ncols = PQnfields(r);
        rows.reserve(static_cast<size_t>(nrows));
        for (int i = 0; i < nrows; ++i) {
            Row row;
            for (int c = 0; c < ncols; ++c) {
                if (PQgetisnull(r, i, c)) {
                    row.Columns.emplace_back(std::monostate{});
                    continue;
                }
                const char* text = PQgetvalue(r, i, c);
                // Results were asked for as text (the final 0 above), so the column's type decides
                // how each is parsed. Types not listed come back as strings.
                switch (PQftype(r, c)) {
                case INT8OID:
                case INT4OID:
                case INT2OID: row.Columns.emplace_back(static_cast<int64_t>(std::strtoll(text, nullptr, 10))); break;
                // PostgreSQL widens some integer results to numeric, such as the sum of a bigint
                // column: "12" becomes an integer again, "12.5" a double.
                case NUMERICOID:
                    if (std::strchr(text, '.')) row.Columns.emplace_back(std::strtod(text, nullptr));
                    else row.Columns.emplace_back(static_cast<int64_t>(std::strtoll(text, nullptr, 10)));
                    break;
                case FLOAT4OID:
                case FLOAT8OID: row.Columns.emplace_back(std::strtod(text, nullptr)); break;
                // The text form is t or f; callers get 1 or 0.
                case BOOLOID: row.Columns.emplace_back(static_cast<int64_t>(text[0] == 't')); break;
                case BYTEAOID: {
                    size_t len = 0;
                    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &len);
                    if (!raw) {
                        // Nothing owns the result automatically, so it has to be freed before the
                        // throw.
                        PQclear(r);
                        throw DbError("postgres: cannot read a binary column");
                    }
                    row.Columns.emplace_back(Blob{std::string(reinterpret_cast<char*>(raw), len)});
                    PQfreemem(raw);
                    break;
                }
                default: row.Columns.emplace_back(std::string(text, static_cast<size_t>(PQgetlength(r, i, c)))); break;
                }
            }
            rows.push_back(std::move(row));
        }
        if (changes) {
            // The count comes as text, and is empty for statements that have none, which then
            // gives 0.
            const char* n = PQcmdTuples(r);
            *changes = (n && *n) ? std::strtoll(n, nullptr, 10) : 0;
        }
        PQclear(r);
        return rows;
    }

private:
    void Connect() {
        _conn = PQconnectdb(_conninfo.c_str());
        if (PQstatus(_conn) != CONNECTION_OK) {
            std::string why = PQerrorMessage(_conn);
            // A constructor that throws gets no destructor call, so the handle is freed here,
            // after its message was copied out.
            PQfinish(_conn);
            _conn = nullptr;
            throw DbError("postgres: cannot connect: " + why);
        }
        PGresult* r = PQexec(_conn, "SET client_min_messages TO warning");
        PQclear(r);
    }

    const std::string& Prepared(const std::string& sql, size_t nparams) {
        auto it = _prepared.find(sql);
        if (it != _prepared.end()) return it->second;
        // Entries are only added until EnsureOpen clears them all, so size + 1 is an unused name
        // in this session: s1, s2 and so on.
        std::string name = "s" + std::to_string(_prepared.size() + 1);
        PGresult* r = PQprepare(_conn, name.c_str(), Numbered(sql).c_str(), static_cast<int>(nparams), nullptr);
        Check(r, sql);
        PQclear(r);
        // Remembered only once the server has accepted it. A prepared statement belongs to the
        // session and outlives a rollback, so the entry stays valid when the transaction fails.
        return _prepared.emplace(sql, name).first->second;
    }

    // On success the result stays with the caller, who must clear it; on failure it is cleared
    // here before the throw. A null result counts as a failure.
    void Check(PGresult* r, const std::string& sql) {
        ExecStatusType s = PQresultStatus(r);
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK) return;
        const char* state = PQresultErrorField(r, PG_DIAG_SQLSTATE);
        // Copied before PQclear, because the message belongs to the result; without a result the
        // connection holds the reason.
        std::string why = r ? PQresultErrorMessage(r) : PQerrorMessage(_conn);
        std::string st = state ? state : "";
        PQclear(r);
        while (!why.empty() && (why.back() == '\n' || why.back() == ' ')) why.pop_back();
        throw PgError("postgres: " + why, st);
    }

    std::string _conninfo;
    PGconn* _conn = nullptr;
    std::unordered_map<std::string, std::string> _prepared;
};

// A thin view of a borrowed connection, valid only during the callback. Beginning, committing and
// rolling back are left to PostgresDatabase::Run.
class PgTx : public Tx {
public:
    explicit PgTx(PgConnection& c) : _c(c) {}
    std::vector<Row> Query(const std::string& sql, const Params& params) override { return _c.Step(sql, params, nullptr); }
    int64_t Exec(const std::string& sql, const Params& params) override {
        int64_t changes = 0;
        _c.Step(sql, params, &changes);
        return changes;
    }
    Dialect Kind() const override { return Dialect::Postgres; }

private:
    PgConnection& _c;
};

class PostgresDatabase : public Database {
public:
    PostgresDatabase(const std::string& conninfo, int connections) {
        // All connections are opened up front, at least one even if the setting is 0 or less; a
        // single failure makes the whole construction throw.
        for (int i = 0; i < std::max(1, connections); ++i) _all.push_back(std::make_unique<PgConnection>(conninfo));
        for (auto& c : _all) _free.push_back(c.get());
    }

    void Read(const std::function<void(Tx&)>& fn) override { Run(fn, "BEGIN READ ONLY"); }
    // Without BEGIN, each statement commits on its own, which saves two round trips but gives
    // several statements no common snapshot.
    void ReadStatement(const std::function<void(Tx&)>& fn) override { Run(fn, nullptr); }
    void Write(const std::function<void(Tx&)>& fn) override { Run(fn, "BEGIN"); }
    Dialect Kind() const override { return Dialect::Postgres; }

private:
    // Runs fn on a borrowed connection, in a transaction if begin is given. The work may be run
    // several times, so fn must reset whatever it collects outside the database at its start.
    void Run(const std::function<void(Tx&)>& fn, const char* begin) {
        PgConnection* c = Take();
        // Gives the connection back on return and on throw alike, after the handlers below have
        // rolled back.
        struct Give {
            PostgresDatabase* db;
            PgConnection* c;
            ~Give() { db->Return(c); }
        } give{this, c};
        // A connection that died since its last use fails its first statement: the work runs
        // again once on the connection opened anew, as long as nothing of it was committed.
        bool reopened = false;
        for (int attempt = 0;; ++attempt) {
            c->EnsureOpen();
            if (!begin) {
                try {
                    PgTx tx(*c);
                    fn(tx);
                    return;
                } catch (const PgError&) {
                    if (!c->Broken() || reopened) throw;
                    reopened = true;
                    continue;
                }
            }
            bool committing = false;
            try {
                c->Run(begin);
                PgTx tx(*c);
                fn(tx);
                // Set before COMMIT is sent: from here on, a lost connection no longer proves that
                // nothing was stored.
                committing = true;
                c->Run("COMMIT");
                return;
            } catch (const RetryTransaction&) {
                // A failed rollback is ignored: if the connection is lost, EnsureOpen reopens it
                // on the next round.
                try { c->Run("ROLLBACK"); } catch (...) {}
                if (attempt >= 8) throw;
            } catch (const PgError& e) {
                if (c->Broken()) {
                    // A COMMIT cut off may or may not have landed: that one is not run twice.
                    if (committing || reopened) throw;
                    reopened = true;
                    continue;
                }
                // Without this the connection would go back to the pool inside a failed
                // transaction, and its next user's statements would be refused.
                try { c->Run("ROLLBACK"); } catch (...) {}
                // A race lost to another server's transaction is run again from the start.
                bool retry = e.State == "40001" || e.State == "40P01";
                if (!retry || attempt >= 8) throw;
                // The pause doubles from 1 ms to a ceiling of 32 ms (1, 2, 4, 8, 16, 32, 32, 32),
                // about 127 ms in all before the last try.
                std::this_thread::sleep_for(std::chrono::milliseconds(1 << std::min(attempt, 5)));
            } catch (...) {
                // Reached by exceptions other than the two above, such as those of the caller's
                // own code: its writes are undone and the exception passes on unchanged.
                try { c->Run("ROLLBACK"); } catch (...) {}
                throw;
            }
        }
    }

    // Waits without a time limit for a free connection. A callback that calls the same database
    // again needs a second one while holding the first, and with a pool of one would wait forever.
    PgConnection* Take() {
        std::unique_lock lock(_mutex);
        _available.wait(lock, [&] { return !_free.empty(); });
        PgConnection* c = _free.back();
        _free.pop_back();
        return c;
    }
    void Return(PgConnection* c) {
        std::lock_guard lock(_mutex);
        // A broken connection is put back as it is; EnsureOpen repairs it for the next borrower.
        _free.push_back(c);
        _available.notify_one();
    }

    std::vector<std::unique_ptr<PgConnection>> _all;
    std::mutex _mutex;
    std::condition_variable _available;
    std::vector<PgConnection*> _free;
};

} // namespace

// Throws DbError if a connection cannot be made, so a wrong address shows at startup rather than
// at the first request.
std::unique_ptr<Database> OpenPostgres(const std::string& conninfo, int connections) {
    return std::make_unique<PostgresDatabase>(conninfo, connections);
}

} // namespace vserver
