// Gold and the hero-class catalogue: what is for sale, what an account owns, and purchases.
#include "server/Checks.h"
#include "server/Routes.h"

namespace vserver {

using namespace checks;

// ---- gold and hero classes -------------------------------------------------------------------

json Service::Catalogue() const {
    json items = json::array();
    for (const CatalogueItem& i : _content.Items) items.push_back({{"itemId", i.ItemId}, {"price", i.Price}});
    return {{"currency", _content.Currency}, {"items", std::move(items)}};
}

// An account with no row reads as 0 gold, and one that owns nothing gets an empty array rather
// than an error. The gold is keyed by the configured currency name.
json Service::Inventory(int64_t account) {
    json out;
    _db.Read([&](Tx& tx) {
        auto a = tx.One("SELECT gold FROM accounts WHERE id = ?", {account});
        json items = json::array();
        for (const Row& r : tx.Query("SELECT item_id FROM owned_items WHERE account_id = ? ORDER BY item_id", {account}))
            items.push_back(r.Text(0));
        out = {{_content.Currency, a ? a->Int(0) : 0}, {"items", std::move(items)}};
    });
    return out;
}

Reply Service::Purchase(int64_t account, const json& body, const std::string& key) {
    Object(body);
    const std::string itemId = String(body, "itemId", 64);
    // The price sent by the client is what it expects to pay. It never sets the charge: a value
    // differing from the catalogue's is refused below.
    const int64_t price = Whole(body, "price", 0, 1'000'000'000);
    const std::string currency = String(body, "currency", 16);
    if (currency != _content.Currency) Bad("\"currency\" must be \"" + _content.Currency + "\"");
    // Tested before the catalogue lookup, so this class answers 409 whether or not the catalogue
    // lists it.
    if (itemId == "Valkyn") throw ApiError{409, "already_owned", "Every hero owns this class."};
    const CatalogueItem* item = _content.FindItem(itemId);
    if (!item) throw ApiError{404, "not_found", "The catalogue has no item \"" + itemId + "\"."};
    if (item->Price != price)
        throw ApiError{409, "price_mismatch", "The price of \"" + itemId + "\" is " + std::to_string(item->Price) + "."};
    return Idempotent(account, key, "purchase:" + itemId, [&](Tx& tx) {
        // A duplicate inserts no row, so Exec returns 0 and the purchase ends before any gold is
        // taken.
        if (tx.Exec("INSERT INTO owned_items (account_id, item_id, price, bought_at) VALUES (?, ?, ?, ?) ON CONFLICT DO NOTHING",
                    {account, itemId, price, NowMs()}) == 0)
            throw ApiError{409, "already_owned", "This class is owned already."};
        // The balance test and the debit are one statement, so gold cannot drop below zero between
        // them. With 100 gold, a price of 30 returns 70; a price of 120 matches no row and gives
        // 402, as does an unknown account.
        auto r = tx.One("UPDATE accounts SET gold = gold - ? WHERE id = ? AND gold >= ? RETURNING gold", {price, account, price});
        if (!r) throw ApiError{402, "insufficient_funds", "Not enough gold."};
        return Reply{200, {{"itemId", itemId}, {_content.Currency, r->Int(0)}}};
    });
}

void WalletRoutes(Routes& routes, Service& service) {
    // The handlers keep this raw pointer, so the service must outlive the routes.
    Service* s = &service;
    routes.Get("/v1/catalogue", "/v1/catalogue", false, [s](Call& c) { SendJson(c.Res, 200, s->Catalogue()); });
    routes.Get("/v1/inventory", "/v1/inventory", true, [s](Call& c) { SendJson(c.Res, 200, s->Inventory(c.Account)); });
    routes.Post("/v1/purchase", "/v1/purchase", true, [s](Call& c) {
        Reply r = s->Purchase(c.Account, ParseBody(c.Req, false), IdempotencyKey(c.Req));
        SendJson(c.Res, r.Status, r.Body);
    });
}

} // namespace vserver
