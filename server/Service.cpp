/*
 * Holds what the service's operations lean on: the clock, the day count behind the quest limits,
 * the wrapper for repeatable writes, the health probe and the cleanup. A write goes through
 * Idempotent, which claims the key, runs the operation and stores its reply in a single
 * transaction, so a repeat gets the stored reply. Prune later deletes the old keys, after which
 * the same key counts as new.
 */
#include "server/Service.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include "server/Checks.h"

namespace vserver {

using namespace checks;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// 1 October 2018 gives 0 and 1 November 2018 gives 31; earlier dates come out negative.
int64_t DaysSince20181001(int year, int month, int day) {
    using namespace std::chrono;
    sys_days from = sys_days{std::chrono::year{2018} / October / 1};
    sys_days to = sys_days{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                           std::chrono::day{static_cast<unsigned>(day)}};
    return (to - from).count();
}

// The limiter reads _settings, which works because that member is declared before _addressFailures
// and so is already filled. It takes a rate per second: 10 a minute become about 0.167.
Service::Service(Database& db, const Content& content, TokenSigner& signer, PasswordHasher& hasher,
                 ServiceSettings settings, const Clock& clock)
    : _db(db), _content(content), _signer(signer), _hasher(hasher), _settings(std::move(settings)),
      _addressFailures(_settings.AddressFailuresPerMinute / 60.0, _settings.AddressFailureBurst, clock) {}

int64_t Service::QuestAmount() const {
    int y = 0, m = 0, d = 0;
    // A Today that does not yield three numbers falls through to the local date.
    if (!_settings.Today.empty() && std::sscanf(_settings.Today.c_str(), "%d-%d-%d", &y, &m, &d) == 3)
        return DaysSince20181001(y, m, d);
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return DaysSince20181001(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// ---- idempotent writes -----------------------------------------------------------------------

Reply Service::Idempotent(int64_t account, const std::string& key, const std::string& request,
                          const std::function<Reply(Tx&)>& write) {
    // Write may run the function below more than once, so each attempt assigns the reply afresh.
    Reply reply;
    _db.Write([&](Tx& tx) {
        if (key.empty()) {
            reply = write(tx);
            return;
        }
        const int64_t now = NowMs();
        // The claim and the work commit together: if write throws, the row vanishes too and the
        // client can retry with the same key. Errors are therefore not replayed.
        const int64_t inserted = tx.Exec(
            "INSERT INTO idempotency (account_id, idem_key, endpoint, status, response, created_at) VALUES (?, ?, ?, 0, '', ?) "
            "ON CONFLICT DO NOTHING",
            {account, key, request, now});
        if (inserted == 0) {
            auto r = tx.One("SELECT endpoint, status, response FROM idempotency WHERE account_id = ? AND idem_key = ?", {account, key});
            if (!r || r->Text(0) != request)
                throw ApiError{409, "idempotency_mismatch", "This Idempotency-Key was used for another request."};
            reply = {static_cast<int>(r->Int(1)), json::parse(r->Text(2), nullptr, false)};
            return;
        }
        reply = write(tx);
        tx.Exec("UPDATE idempotency SET status = ?, response = ? WHERE account_id = ? AND idem_key = ?",
                {static_cast<int64_t>(reply.Status), reply.Body.dump(), account, key});
    });
    return reply;
}

// ---- health and housekeeping -----------------------------------------------------------------

bool Service::Healthy() {
    try {
        bool ok = false;
        _db.ReadStatement([&](Tx& tx) { ok = tx.One("SELECT 1").has_value(); });
        return ok;
    } catch (...) {
        return false;
    }
}

void Service::Prune() {
    const int64_t now = NowMs();
    _db.Write([&](Tx& tx) {
        tx.Exec("DELETE FROM idempotency WHERE created_at < ?", {now - 24 * 3600 * 1000LL});
        // Sessions keep time in seconds, idempotency rows in milliseconds, hence the division. A
        // session stays for a day after it expires.
        tx.Exec("DELETE FROM sessions WHERE expires_at < ?", {now / 1000 - 24 * 3600});
        // Rows with locked_until 0 have no lock that could run out, so they are kept.
        tx.Exec("DELETE FROM login_failures WHERE locked_until <> 0 AND locked_until < ?", {now / 1000 - 24 * 3600});
    });
}

} // namespace vserver
