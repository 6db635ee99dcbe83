#pragma once
// The two databases the server runs on, for tests that run once on each: SQLite in the data
// folder, and a fresh database on the binary's own PostgreSQL server.
#include <string>

#include <gtest/gtest.h>

#include "tests/server/support/PostgresServer.h"
#include "tests/server/support/ServerProcess.h"

namespace valkyn::test {

enum class Backend { SQLite, PostgreSQL };

inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::SQLite ? "SQLite" : "PostgreSQL";
}

// The settings of a server on this backend with its data in `data`: a new database each call on
// PostgreSQL (throws when PostgreSQL cannot be had).
inline ServerOptions OptionsFor(Backend backend, const std::filesystem::path& data,
                                std::vector<std::string> flags = {}) {
    ServerOptions o;
    o.data = data;
    if (backend == Backend::PostgreSQL) o.database = PostgresServer::Shared().CreateDatabase();
    o.flags = std::move(flags);
    return o;
}

} // namespace valkyn::test
