// The schema, as numbered migrations shared by both databases. `{ID}` and `{BLOB}` stand for the
// two spellings that differ between them.
#include <string>
#include <vector>

#include "server/Database.h"

namespace vserver {
namespace {

// One step of the schema. Versions must rise along the list: Migrate applies it in order and
// SchemaVersion reads the last entry.
struct Migration {
    int Version;
    const char* Sql;
};

// A database that has reached a version skips its SQL for good, so a change to the schema needs a
// new entry; editing an old one would reach new databases alone. The SQL is cut at every
// semicolon, so none may stand inside a literal or a comment. The sixteen global_kills rows match
// GLOBAL_SLOTS in Service.cpp.
const std::vector<Migration>& Migrations() {
    static const std::vector<Migration> all = {
        {1, R"SQL(
CREATE TABLE accounts (
  id {ID},
  created_at BIGINT NOT NULL,
  custom_id TEXT UNIQUE,
  email TEXT UNIQUE,
  password_hash TEXT,
  daily_streak BIGINT NOT NULL DEFAULT 0,
  last_daily_id BIGINT NOT NULL DEFAULT 0,
  kills BIGINT NOT NULL DEFAULT 0,
  games_played BIGINT NOT NULL DEFAULT 0,
  gold BIGINT NOT NULL DEFAULT 0 CHECK (gold >= 0)
);
CREATE TABLE devices (
  device_id TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  linked_at BIGINT NOT NULL
);
CREATE INDEX devices_account ON devices(account_id);
CREATE TABLE completed_levels (
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  kind SMALLINT NOT NULL,
  level BIGINT NOT NULL,
  PRIMARY KEY (account_id, kind, level)
);
CREATE TABLE global_kills (
  slot INTEGER PRIMARY KEY,
  kills BIGINT NOT NULL
);
INSERT INTO global_kills (slot, kills) VALUES (0,0),(1,0),(2,0),(3,0),(4,0),(5,0),(6,0),(7,0),
  (8,0),(9,0),(10,0),(11,0),(12,0),(13,0),(14,0),(15,0);
CREATE TABLE owned_items (
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  item_id TEXT NOT NULL,
  price BIGINT NOT NULL,
  bought_at BIGINT NOT NULL,
  PRIMARY KEY (account_id, item_id)
);
CREATE TABLE idempotency (
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  idem_key TEXT NOT NULL,
  endpoint TEXT NOT NULL,
  status INTEGER NOT NULL,
  response TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (account_id, idem_key)
);
CREATE INDEX idempotency_age ON idempotency(created_at);
CREATE TABLE events (
  id {ID},
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  name TEXT NOT NULL,
  body TEXT,
  created_at BIGINT NOT NULL
);
CREATE INDEX events_account ON events(account_id, created_at);
CREATE TABLE sessions (
  id {ID},
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  refresh_hash TEXT NOT NULL UNIQUE,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  revoked_at BIGINT
);
CREATE INDEX sessions_account ON sessions(account_id);
CREATE TABLE login_failures (
  email_key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  locked_until BIGINT NOT NULL
);
CREATE TABLE achievements (
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  achievement_id TEXT NOT NULL,
  steps BIGINT NOT NULL,
  completed_at BIGINT,
  PRIMARY KEY (account_id, achievement_id)
);
CREATE TABLE scores (
  board_id TEXT NOT NULL,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  score BIGINT NOT NULL,
  reached_at BIGINT NOT NULL,
  PRIMARY KEY (board_id, account_id)
);
CREATE INDEX scores_rank ON scores(board_id, score DESC, reached_at, account_id);
CREATE TABLE clips (
  id TEXT PRIMARY KEY,
  account_id BIGINT NOT NULL REFERENCES accounts(id),
  created_at BIGINT NOT NULL,
  tags TEXT NOT NULL,
  width INTEGER NOT NULL,
  height INTEGER NOT NULL,
  data {BLOB} NOT NULL
);
)SQL"},
    };
    return all;
}

std::string Spelled(std::string sql, Dialect d) {
    // Searching resumes behind the inserted text, so a replacement is not scanned again.
    auto replace = [&](const std::string& from, const std::string& to) {
        for (size_t at = sql.find(from); at != std::string::npos; at = sql.find(from, at + to.size()))
            sql.replace(at, from.size(), to);
    };
    replace("{ID}", d == Dialect::Sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "BIGSERIAL PRIMARY KEY");
    replace("{BLOB}", d == Dialect::Sqlite ? "BLOB" : "BYTEA");
    return sql;
}

// Statements one at a time: prepared statements take one each.
std::vector<std::string> Statements(const std::string& sql) {
    // Cuts at ';' and drops the semicolon itself. "A; B;\n" gives "A" and " B"; the newline left
    // at the end is blank and is skipped, since an empty statement has nothing to prepare.
    std::vector<std::string> out;
    std::string cur;
    for (char ch : sql) {
        if (ch == ';') {
            if (cur.find_first_not_of(" \n\t") != std::string::npos) out.push_back(cur);
            cur.clear();
        } else {
            cur += ch;
        }
    }
    if (cur.find_first_not_of(" \n\t") != std::string::npos) out.push_back(cur);
    return out;
}

} // namespace

// The newest version this server knows, which is also the highest one it accepts in a database.
int SchemaVersion() { return Migrations().back().Version; }

void Migrate(Database& db) {
    // Everything runs in one transaction, so a statement that fails takes the whole upgrade back,
    // version rows included. The lock comes before the version is read: a server that waited then
    // sees what the first one committed and skips it. PostgreSQL drops the lock when the
    // transaction ends.
    db.Write([&](Tx& tx) {
        // Two servers starting on one PostgreSQL at once: the second waits for the first.
        if (tx.Kind() == Dialect::Postgres) tx.Query("SELECT pg_advisory_xact_lock(7340001)");
        tx.Exec("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_at BIGINT NOT NULL)");
        // On a new database the table is empty and COALESCE gives 0, so version 1 and up are
        // applied.
        auto row = tx.One("SELECT COALESCE(MAX(version), 0) FROM schema_migrations");
        int64_t current = row ? row->Int(0) : 0;
        // An older server stops here before it writes to tables whose shape it does not know. An
        // equal version passes, and the loop below then finds nothing to do.
        if (current > SchemaVersion())
            throw DbError("the database's schema (version " + std::to_string(current) +
                          ") is newer than this server knows (" + std::to_string(SchemaVersion()) + ")");
        for (const Migration& m : Migrations()) {
            if (m.Version <= current) continue;
            // Each statement is run before the next is prepared; the INSERT into global_kills
            // could not be prepared until its table exists.
            for (const std::string& st : Statements(Spelled(m.Sql, tx.Kind()))) tx.Exec(st);
            // Recorded in the same transaction as the step itself, so a version is listed exactly
            // when its tables are there. The time is in seconds.
            tx.Exec("INSERT INTO schema_migrations (version, applied_at) VALUES (?, ?)",
                    {static_cast<int64_t>(m.Version), static_cast<int64_t>(time(nullptr))});
        }
    });
}

} // namespace vserver
