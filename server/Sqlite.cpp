// SQLite: one file in WAL mode. One writer connection (writes queue on its lock, so they never
// spin on SQLITE_BUSY inside the process) and a pool of readers that see committed data.
#include <sqlite3.h>

#include <condition_variable>
#include <chrono>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "server/Database.h"

namespace vserver {
namespace {

// One SQLite handle with its prepared statements. It is opened with NOMUTEX, so SQLite does not
// guard it and only one thread may use it at a time; SqliteDatabase sees to that with the write
// lock, the reader pool and a separate connection for checkpoints.
class Connection {
public:
    explicit Connection(const std::string& path) {
        int rc = sqlite3_open_v2(path.c_str(), &_db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            // A failed open usually still yields a handle, which holds the message and must be
            // closed; the text is copied out first. Without a handle only the result code can
            // explain the failure.
            std::string why = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(rc);
            sqlite3_close(_db);
            _db = nullptr;
            throw DbError("cannot open " + path + ": " + why);
        }
        // Waits up to 10 seconds for a lock held by another connection or process before reporting
        // it as busy.
        sqlite3_busy_timeout(_db, 10000);
        try {
            Run("PRAGMA journal_mode=WAL");
            // A commit is in the WAL before it is acknowledged; that survives the process's death.
            Run("PRAGMA synchronous=NORMAL");
            // SQLite keeps this setting per connection, so each one has to switch it on.
            Run("PRAGMA foreign_keys=ON");
        } catch (...) {
            // A file that is not a database: no destructor runs for a half-made connection.
            sqlite3_close(_db);
            _db = nullptr;
            throw;
        }
    }
    ~Connection() {
        // Statements go first: sqlite3_close refuses to close a handle that still has some.
        for (auto& [sql, st] : _statements) sqlite3_finalize(st);
        sqlite3_close(_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void Run(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            std::string why = err ? err : "unknown error";
            sqlite3_free(err);
            throw DbError(std::string("sqlite: ") + why);
        }
    }

    // Statements are cached by their text until the connection closes. Values belong in
    // parameters: SQL with values written into it would add a new entry for each value.
    sqlite3_stmt* Prepare(const std::string& sql) {
        auto it = _statements.find(sql);
        if (it != _statements.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(_db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
            throw DbError(std::string("sqlite: ") + sqlite3_errmsg(_db));
        _statements.emplace(sql, st);
        return st;
    }

    // BEGIN, COMMIT and ROLLBACK come at every call: prepared once, not parsed each time.
    void Control(const std::string& sql) { Step(sql, {}, nullptr); }

    std::vector<Row> Step(const std::string& sql, const Params& params, int64_t* changes) {
        sqlite3_stmt* st = Prepare(sql);
        // Resets the statement on every way out, exceptions included. A SELECT left unfinished
        // would keep its read transaction open, and old bindings would stay in the cached
        // statement.
        struct Reset {
            sqlite3_stmt* s;
            ~Reset() {
                sqlite3_reset(s);
                sqlite3_clear_bindings(s);
            }
        } reset{st};
        for (size_t i = 0; i < params.size(); ++i) {
            // SQLite numbers parameters from 1, the vector from 0.
            int n = static_cast<int>(i + 1), rc = SQLITE_OK;
            // Text and blobs are bound as SQLITE_TRANSIENT, so SQLite makes its own copy and does
            // not depend on params staying alive.
            const Value& v = params[i];
            if (std::holds_alternative<std::monostate>(v)) rc = sqlite3_bind_null(st, n);
            else if (auto p = std::get_if<int64_t>(&v)) rc = sqlite3_bind_int64(st, n, *p);
            else if (auto p = std::get_if<double>(&v)) rc = sqlite3_bind_double(st, n, *p);
            else if (auto p = std::get_if<std::string>(&v))
                rc = sqlite3_bind_text64(st, n, p->data(), p->size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            else if (auto p = std::get_if<Blob>(&v))
                rc = sqlite3_bind_blob64(st, n, p->Bytes.data(), p->Bytes.size(), SQLITE_TRANSIENT);
            if (rc != SQLITE_OK) throw DbError(std::string("sqlite bind: ") + sqlite3_errmsg(_db));
        }
        // Rows are copied out completely before returning, so the caller holds no open cursor and
        // may run the same SQL again while going through them.
        std::vector<Row> rows;
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) throw DbError(std::string("sqlite: ") + sqlite3_errmsg(_db));
            Row row;
            int cols = sqlite3_column_count(st);
            row.Columns.reserve(static_cast<size_t>(cols));
            for (int c = 0; c < cols; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER: row.Columns.emplace_back(static_cast<int64_t>(sqlite3_column_int64(st, c))); break;
                case SQLITE_FLOAT: row.Columns.emplace_back(sqlite3_column_double(st, c)); break;
                case SQLITE_TEXT:
                    // The explicit length keeps text with embedded zero bytes whole.
                    row.Columns.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                         static_cast<size_t>(sqlite3_column_bytes(st, c))));
                    break;
                case SQLITE_BLOB: {
                    // SQLite returns a null pointer for an empty blob, which std::string must not
                    // be given.
                    const char* p = static_cast<const char*>(sqlite3_column_blob(st, c));
                    row.Columns.emplace_back(Blob{std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(st, c)))});
                    break;
                }
                default: row.Columns.emplace_back(std::monostate{}); break;
                }
            }
            rows.push_back(std::move(row));
        }
        // Counts the rows of the latest INSERT, UPDATE or DELETE on this connection; other
        // statements leave the old number standing. An insert skipped by ON CONFLICT DO NOTHING
        // gives 0, which is how Idempotent recognises a used key.
        if (changes) *changes = sqlite3_changes64(_db);
        return rows;
    }

private:
    sqlite3* _db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> _statements;
};

// Lends a connection to the caller's function. It neither begins nor ends a transaction, as
// Reading and Write do that around it, and it must not be kept after the function returns.
class SqliteTx : public Tx {
public:
    explicit SqliteTx(Connection& c) : _c(c) {}
    std::vector<Row> Query(const std::string& sql, const Params& params) override { return _c.Step(sql, params, nullptr); }
    int64_t Exec(const std::string& sql, const Params& params) override {
        int64_t changes = 0;
        _c.Step(sql, params, &changes);
        return changes;
    }
    Dialect Kind() const override { return Dialect::Sqlite; }

private:
    Connection& _c;
};

class SqliteDatabase : public Database {
public:
    // The writer opens first, so the file exists and is in WAL mode before the readers come. At
    // least one reader is made even for 0, because Reading would otherwise wait forever.
    SqliteDatabase(const std::string& path, int readers) : _path(path), _writer(path) {
        for (int i = 0; i < std::max(1, readers); ++i) _readers.push_back(std::make_unique<Connection>(path));
        for (auto& r : _readers) _free.push_back(r.get());
        // Checkpoints copy the WAL into the file and flush it to disk: left to the commits, one
        // commit in a thousand would wait for that flush while holding the writer. A thread of
        // its own does it instead, without blocking writers.
        _writer.Run("PRAGMA wal_autocheckpoint=0");
        _checkpointer = std::thread([this] {
            Connection c(_path);
            std::unique_lock lock(_stopMutex);
            // wait_for returns false after 500 ms without a stop, which starts a round, and true
            // once _stopping is set, which ends the loop. The mutex is held during a round, so the
            // destructor waits for it to finish.
            while (!_stopCheckpoints.wait_for(lock, std::chrono::milliseconds(500), [&] { return _stopping; })) {
                try {
                    c.Run("PRAGMA wal_checkpoint(PASSIVE)");
                } catch (const DbError&) {
                    // A busy moment: the next round copies what this one could not.
                }
            }
            try {
                // The last round also cuts the WAL file down to zero bytes.
                c.Run("PRAGMA wal_checkpoint(TRUNCATE)");
            } catch (const DbError&) {}
        });
    }

    ~SqliteDatabase() override {
        {
            // Setting the flag under the mutex keeps the wake-up from falling between the thread's
            // check and its sleep.
            std::lock_guard lock(_stopMutex);
            _stopping = true;
        }
        _stopCheckpoints.notify_all();
        // The thread uses this object's members, so it must end before they are destroyed.
        _checkpointer.join();
    }

    void Read(const std::function<void(Tx&)>& fn) override { Reading(fn, true); }
    void ReadStatement(const std::function<void(Tx&)>& fn) override { Reading(fn, false); }

    // Borrows a reader for the length of fn, and waits without a limit when all are taken. So fn
    // must not start another read on this database: with one reader it would wait for itself.
    void Reading(const std::function<void(Tx&)>& fn, bool snapshot) {
        Connection* c = nullptr;
        {
            std::unique_lock lock(_poolMutex);
            _poolFree.wait(lock, [&] { return !_free.empty(); });
            c = _free.back();
            _free.pop_back();
        }
        // Gives the reader back however the function ends. It is destroyed after the COMMIT or
        // ROLLBACK below, so the next borrower finds no open transaction.
        struct Give {
            SqliteDatabase* db;
            Connection* c;
            ~Give() {
                std::lock_guard lock(db->_poolMutex);
                db->_free.push_back(c);
                db->_poolFree.notify_one();
            }
        } give{this, c};
        // A single statement sees a consistent state by itself, which saves BEGIN and COMMIT.
        // Several queries that must agree need the snapshot.
        if (!snapshot) {
            SqliteTx tx(*c);
            fn(tx);
            return;
        }
        c->Control("BEGIN");
        try {
            SqliteTx tx(*c);
            fn(tx);
            c->Control("COMMIT");
        } catch (...) {
            // A failing ROLLBACK is swallowed so that the caller gets the original error.
            try { c->Control("ROLLBACK"); } catch (...) {}
            throw;
        }
    }

    void Write(const std::function<void(Tx&)>& fn) override {
        // Held through all attempts. The mutex is not recursive, so fn must not call Write again.
        std::lock_guard lock(_writeMutex);
        for (int attempt = 0;; ++attempt) {
            // IMMEDIATE takes SQLite's write lock at the start. A plain BEGIN would take it at the
            // first write, where a transaction that has already read can fail because its snapshot
            // is out of date.
            _writer.Control("BEGIN IMMEDIATE");
            try {
                SqliteTx tx(_writer);
                fn(tx);
                _writer.Control("COMMIT");
                return;
            } catch (const RetryTransaction&) {
                try { _writer.Control("ROLLBACK"); } catch (...) {}
                // Attempts run from 0 to 8, so fn runs at most nine times before the exception
                // goes to the caller. Anything fn changes outside the transaction must stand being
                // done again.
                if (attempt >= 8) throw;
            } catch (...) {
                try { _writer.Control("ROLLBACK"); } catch (...) {}
                throw;
            }
        }
    }

    Dialect Kind() const override { return Dialect::Sqlite; }

private:
    std::string _path;
    std::mutex _stopMutex;
    std::condition_variable _stopCheckpoints;
    bool _stopping = false;
    std::thread _checkpointer;
    std::mutex _writeMutex;
    Connection _writer;
    std::vector<std::unique_ptr<Connection>> _readers;
    std::mutex _poolMutex;
    std::condition_variable _poolFree;
    // Readers not in use, borrowed from _readers, which owns them; guarded by _poolMutex once the
    // constructor is done.
    std::vector<Connection*> _free;
};

} // namespace

std::unique_ptr<Database> OpenSqlite(const std::string& path, int readers) {
    return std::make_unique<SqliteDatabase>(path, readers);
}

} // namespace vserver
