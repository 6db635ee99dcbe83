#include "game/online/BackendHelper.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <limits>

#include "engine/GameObject.h"
#include "engine/Log.h"
#include "engine/device/Device.h"
#include "engine/device/Preferences.h"
#include "game/models/Enums.h"
#include "game/models/SaveSystem.h"
#include "game/online/BackendClient.h"
#include "game/online/CredentialStore.h"
#include "game/online/ServerRecords.h"
#include "game/ui/SelectSkill.h"

namespace game {

namespace {

using ojson = nlohmann::ordered_json;

constexpr const char* PURCHASE_FAILED = "Something went wrong.";
constexpr const char* EMAIL_PREFERENCE = "email";
// Written by earlier versions; read, never written.
constexpr const char* LEGACY_PASSWORD_PREFERENCE = "password";
// The server takes at most this much in one "updateStatistic" or "addGold".
constexpr int32_t MAX_AMOUNT_PER_CALL = 1000;
// No award or level comes near this; beyond it an amount is cut, not sent as a flood of calls.
constexpr int32_t MAX_AMOUNT = 16 * MAX_AMOUNT_PER_CALL;
// And at most this many ids in one "completedLevel".
constexpr size_t MAX_LEVELS_PER_CALL = 1000;

SessionState<std::string> g_url{"BackendHelper::ServerUrl"};
SessionState<std::shared_ptr<BackendClient>> g_client{"BackendHelper::Client"};
// Login happens once per game, whichever helper starts first.
SessionValue<bool> g_loginStarted{"BackendHelper::LoginStarted", false};

// The protected store's answer, read once per game off the main thread.
struct RememberedPassword {
    bool Asked = false;
    bool Read = false;
    std::string Email;
    std::string Password;
    std::vector<std::function<void(std::pair<std::string, std::string>)>> Waiting;
};
SessionState<RememberedPassword> g_remembered{"BackendHelper::RememberedPassword"};

// Which store keeps the password is said once per process.
bool g_storeLogged = false;

BackendClient& Client() {
    if (!g_client || g_client->Url() != g_url) g_client = std::make_shared<BackendClient>(g_url);
    return *g_client;
}

void SendScript(const std::string& name, const ojson& argument, bool once, BackendClient::Handler handler = {}) {
    BackendClient::Call call;
    call.Path = "/v1/scripts/" + name;
    call.Body = argument.dump(-1, ' ', false, ojson::error_handler_t::replace);
    if (once) call.IdempotencyKey = BackendClient::NewIdempotencyKey();
    Client().Send(std::move(call), std::move(handler));
}

// An amount the server takes, in as few calls as it allows.
void SendAmount(const char* script, const char* statistic, int32_t amount) {
    if (amount < 0) {
        engine::Log::Warning(std::string("A negative amount is not sent to \"") + script + "\".");
        return;
    }
    if (amount > MAX_AMOUNT) {
        engine::Log::Warning(std::string("An amount of ") + std::to_string(amount) + " for \"" + script + "\" is sent as " +
                             std::to_string(MAX_AMOUNT) + ".");
        amount = MAX_AMOUNT;
    }
    do {
        const int32_t part = std::min(amount, MAX_AMOUNT_PER_CALL);
        ojson argument = ojson::object();
        if (statistic) argument["name"] = statistic;
        argument["amount"] = part;
        SendScript(script, argument, true);
        amount -= part;
    } while (amount > 0);
}

bool ValidScriptName(const std::string& name) {
    return !name.empty() && name.size() <= 64 &&
           std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
}

ojson ToJson(const EventValue& value) {
    return std::visit(
        [](const auto& v) -> ojson {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, double>) return std::isfinite(v) ? ojson(v) : ojson(0);
            else return ojson(v);
        },
        value);
}

void SendEvent(PlayerEvents eventType, const ojson* body) {
    const std::string name = PlayerEventsName(eventType);
    if (name.empty()) return;
    ojson event = ojson::object();
    event["name"] = name;
    if (body) event["body"] = *body;
    BackendClient::Call call;
    call.Path = "/v1/events";
    call.Body = event.dump(-1, ' ', false, ojson::error_handler_t::replace);
    Client().Send(std::move(call));
}

ojson EventBody(const std::string& key, const EventValue& value) {
    ojson body = ojson::object();
    const GearSet gear = SaveSystem::CurrentSettingsSave ? SaveSystem::CurrentSettingsSave->GearSet : GearSet::Valkyn;
    // "class" always comes first.
    body["class"] = std::string(GearSetName(gear));
    body[key] = ToJson(value);
    return body;
}

// The general record's reports, while online.
void ReportToBackend(const std::string& kind, const std::vector<int32_t>& levels, bool reset, int32_t currentDailyId) {
    if (!BackendHelper::Online) return;
    if (kind == "streak") BackendHelper::AddToDailyStreak(reset, currentDailyId);
    else if (kind == "quest" || kind == "tutorial") BackendHelper::CompleteLevels(kind, levels);
}

void LoadFallback(const std::string& msg, int32_t fallbackQuestAmount) {
    BackendHelper::StatusText.Invoke(msg);
    // The splash has loaded the files; a helper used without it loads them here.
    if (!SaveSystem::Initialized()) SaveSystem::InitSaves();
    if (!SaveSystem::CurrentGeneralSave) SaveSystem::CurrentGeneralSave = GeneralSave{};
    GeneralSave& general = *SaveSystem::CurrentGeneralSave;
    if (general.QuestAmount < fallbackQuestAmount) general.QuestAmount = fallbackQuestAmount;
    BackendHelper::DataLoaded.Invoke();
}

// Ids in the local list that the server's lacks join it; the ones added are returned.
std::vector<int32_t> MergeInto(std::optional<std::vector<int32_t>>& server, const std::optional<std::vector<int32_t>>& local) {
    std::vector<int32_t> added;
    if (!server) server.emplace();
    if (!local) return added;
    for (int32_t id : *local) {
        if (std::find(server->begin(), server->end(), id) != server->end()) continue;
        server->push_back(id);
        added.push_back(id);
    }
    return added;
}

std::string ErrorText(const BackendAnswer& answer) {
    if (!answer.Failure.empty()) return answer.Failure;
    if (auto message = ServerRecords::ReadMessage(answer.Body)) return *message;
    return PURCHASE_FAILED;
}

std::string RememberedEmail() {
    const std::string scrambled = engine::Preferences::GetString(EMAIL_PREFERENCE);
    return scrambled.empty() ? std::string() : SaveSystem::EncryptDecrypt(scrambled);
}

CredentialStore Store() { return CredentialStore(engine::Device::DataFolder() / CredentialStore::FILE_NAME); }

void SayWhereOnce(CredentialStore::Place place, const std::filesystem::path& file) {
    if (g_storeLogged) return;
    g_storeLogged = true;
    if (place == CredentialStore::Place::SecretService)
        engine::Log::Info("The login password is remembered in the desktop's Secret Service.");
    else
        engine::Log::Info("No Secret Service is running: the login password is remembered in " + file.string() +
                          ", readable only by this user.");
}

void FinishRememberedRead() {
    RememberedPassword& r = g_remembered;
    r.Read = true;
    auto waiting = std::move(r.Waiting);
    r.Waiting.clear();
    for (auto& done : waiting) done(BackendHelper::GetCredentials());
}

// Reads the remembered password once per game, off the main thread.
void AskForRememberedPassword() {
    RememberedPassword& r = g_remembered;
    if (r.Asked) return;
    r.Asked = true;
    r.Email = RememberedEmail();
    if (r.Email.empty()) {
        FinishRememberedRead();
        return;
    }
    struct Result {
        CredentialStore::Place Place = CredentialStore::Place::File;
        std::optional<std::string> Password;
        std::string Error;
    };
    auto result = std::make_shared<Result>();
    const CredentialStore store = Store();
    const std::string email = r.Email;
    Client().Post(
        [store, email, result] {
            result->Place = store.Where();
            result->Password = store.Load(email, result->Error);
        },
        [store, email, result] {
            SayWhereOnce(result->Place, store.File());
            if (!result->Error.empty()) engine::Log::Warning("The remembered password could not be read: " + result->Error);
            RememberedPassword& r = g_remembered;
            if (r.Email == email && result->Password) r.Password = *result->Password;
            FinishRememberedRead();
        });
}

// Whole days between two civil dates (Howard Hinnant's days_from_civil).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

} // namespace

const char* PlayerEventsName(PlayerEvents e) {
    switch (e) {
    case PlayerEvents::StartedTutorial: return "StartedTutorial";
    case PlayerEvents::FinishedTutorial: return "FinishedTutorial";
    case PlayerEvents::FailedTutorial: return "FailedTutorial";
    case PlayerEvents::StartedGameFromTutorial: return "StartedGameFromTutorial";
    case PlayerEvents::StartedGame: return "StartedGame";
    case PlayerEvents::Defeat: return "Defeat";
    case PlayerEvents::Endgame: return "Endgame";
    case PlayerEvents::StartedQuest: return "StartedQuest";
    case PlayerEvents::FailedQuest: return "FailedQuest";
    case PlayerEvents::FinishedQuest: return "FinishedQuest";
    case PlayerEvents::PurchaseCharacter: return "PurchaseCharacter";
    case PlayerEvents::SelectedSkill: return "SelectedSkill";
    }
    return "";
}

void BackendHelper::SetServerUrl(std::string url) {
    if (url == g_url) return;
    g_url = std::move(url);
    // Calls sent to the old server are dropped; the next call opens the new one.
    g_client = nullptr;
}

const std::string& BackendHelper::ServerUrl() { return g_url; }

void BackendHelper::Disconnect() {
    if (std::shared_ptr<BackendClient> client = g_client) {
        client->Stop();
        g_client = nullptr;
    }
}

int BackendHelper::PendingCalls() { return g_client ? g_client->Pending() : 0; }

void BackendHelper::Awake() {
    if (BackendHelper* other = Instance.Get(); other && other != this) {
        // One helper for the whole game: a second one goes.
        _duplicate = true;
        engine::Destroy(this);
        return;
    }
    Instance = this;
    SaveSystem::ReportGeneral = &ReportToBackend;
    _skillToken = SelectSkill::ChosenEvent.Subscribe(
        [](SkillType skill) { TriggerEvent(PlayerEvents::SelectedSkill, "skill", std::string(SkillTypeName(skill))); });
}

void BackendHelper::OnDestroy() {
    if (_duplicate || Instance.Get() != this) return;
    Instance = nullptr;
    SelectSkill::ChosenEvent.Unsubscribe(_skillToken);
    SaveSystem::ReportGeneral = nullptr;
}

void BackendHelper::Start() {
    if (_duplicate || g_loginStarted) return;
    g_loginStarted = true;
    _uniqueDeviceId = engine::Device::DeviceId();
    Online = engine::Device::IsReachable() && !ServerUrl().empty();
    AskForRememberedPassword();
    if (!Online) {
        GetData();
        return;
    }
    // The desktop logs in with its own id, the account made the first time.
    LoginWith("/v1/auth/custom", ojson{{"customId", _uniqueDeviceId}, {"createAccount", true}}.dump(), [](bool ok) {
        if (!ok) Online = false;
        if (BackendHelper* self = Instance.Get()) self->GetData();
    });
}

void BackendHelper::NewFrictionlessLogin() {
    if (_uniqueDeviceId.empty()) _uniqueDeviceId = engine::Device::DeviceId();
    LoginWith("/v1/auth/device", ojson{{"deviceId", _uniqueDeviceId}, {"createAccount", true}}.dump(), [](bool ok) {
        if (!ok) Online = false;
        if (BackendHelper* self = Instance.Get()) self->GetData();
    });
}

void BackendHelper::LoginWith(const std::string& path, const std::string& body, std::function<void(bool)> then) {
    BackendClient::Call call;
    call.Path = path;
    call.Body = body;
    call.Auth = BackendClient::Access::Login;
    Client().Send(std::move(call), [then = std::move(then)](const BackendAnswer& answer) {
        if (!answer.Ok()) engine::Log::Warning("The backend login failed: " + ErrorText(answer));
        then(answer.Ok());
    });
}

void BackendHelper::Update() {
    if (_duplicate) return;
    // Held while the handlers run: one of them may replace the client.
    if (std::shared_ptr<BackendClient> client = g_client) client->RunAnswers();
}

int32_t BackendHelper::DaysSinceFirstQuest() {
    int64_t y = 0;
    unsigned m = 0, d = 0;
    const int32_t fixed = FixedDate;
    if (fixed > 0) {
        y = fixed / 10000;
        m = static_cast<unsigned>(fixed / 100 % 100);
        d = static_cast<unsigned>(fixed % 100);
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        y = local.tm_year + 1900;
        m = static_cast<unsigned>(local.tm_mon + 1);
        d = static_cast<unsigned>(local.tm_mday);
    }
    const int64_t days = DaysFromCivil(y, m, d) - DaysFromCivil(2018, 10, 1);
    return static_cast<int32_t>(std::clamp<int64_t>(days, 0, std::numeric_limits<int32_t>::max()));
}

void BackendHelper::GetData() {
    StatusText.Invoke("Gathering save data");
    const int32_t fallbackQuestAmount = DaysSinceFirstQuest();
    if (!Online) {
        ExecuteLoadErrorHandler("Using local save data", fallbackQuestAmount);
        return;
    }
    SendScript("getGeneralData", ojson::object(), false, [fallbackQuestAmount](const BackendAnswer& answer) {
        constexpr const char* FAILED = "Failed Gathering save data. Fixing";
        if (!answer.Ok()) {
            engine::Log::Warning("The backend's save data could not be fetched: " + ErrorText(answer));
            LoadFallback(FAILED, fallbackQuestAmount);
            return;
        }
        try {
            ServerRecords::General read = ServerRecords::ReadGeneral(answer.Body, fallbackQuestAmount);
            for (const std::string& line : read.Adjusted) engine::Log::Warning("The backend's save data: " + line);
            if (!read.Record) {
                engine::Log::Warning("The backend's save data was refused: " + read.Refused);
                LoadFallback(FAILED, fallbackQuestAmount);
                return;
            }
            GeneralSave& server = *read.Record;
            if (!SaveSystem::Initialized()) SaveSystem::InitSaves();
            std::vector<int32_t> tutorials, quests;
            if (const auto& local = SaveSystem::CurrentGeneralSave) {
                tutorials = MergeInto(server.CompletedTutorials, local->CompletedTutorials);
                quests = MergeInto(server.CompletedQuests, local->CompletedQuests);
            }
            if (!quests.empty()) CompleteLevels("quest", quests);
            if (!tutorials.empty()) CompleteLevels("tutorial", tutorials);
            // Gold, classes, the streak and the quest count are the server's from here on.
            SaveSystem::CurrentGeneralSave = std::move(server);
            DataLoaded.Invoke();
        } catch (const std::exception& e) {
            engine::Log::Error(std::string("Something failed while merging the backend's save data. Error: ") + e.what());
            LoadFallback(FAILED, fallbackQuestAmount);
        }
    });
}

void BackendHelper::ExecuteLoadErrorHandler(const std::string& msg, int32_t fallbackQuestAmount) {
    LoadFallback(msg, fallbackQuestAmount);
}

void BackendHelper::TriggerEvent(PlayerEvents eventType) { SendEvent(eventType, nullptr); }

void BackendHelper::TriggerEvent(PlayerEvents eventType, const std::string& key, EventValue value) {
    const ojson body = EventBody(key, value);
    SendEvent(eventType, &body);
}

void BackendHelper::TriggerEvent(PlayerEvents eventType, const std::string& key, EventValue value, const std::string& key2,
                                 EventValue value2) {
    ojson body = EventBody(key, value);
    body[key2] = ToJson(value2);
    SendEvent(eventType, &body);
}

void BackendHelper::BuyCharacter(const std::string& characterId, int32_t price) {
    BackendClient::Call call;
    call.Path = "/v1/purchase";
    call.Body = ojson{{"itemId", characterId}, {"price", price}, {"currency", "GC"}}.dump(-1, ' ', false, ojson::error_handler_t::replace);
    // A purchase sent twice is charged once.
    call.IdempotencyKey = BackendClient::NewIdempotencyKey();
    Client().Send(std::move(call), [characterId, price](const BackendAnswer& answer) {
        if (!answer.Ok() || !ServerRecords::ReadPurchase(answer.Body, characterId)) {
            if (!answer.Failure.empty()) {
                CharacterPurchaseResult.Invoke(false, answer.Failure);
            } else {
                engine::Log::Warning("The purchase of " + characterId + " was refused: " + ErrorText(answer));
                CharacterPurchaseResult.Invoke(false, PURCHASE_FAILED);
            }
            return;
        }
        SaveSystem::InitSaves();
        GeneralSave& general = *SaveSystem::CurrentGeneralSave;
        general.GoldCoins = std::max(0, general.GoldCoins - std::max(0, price));
        if (!general.Characters) general.Characters.emplace();
        if (std::find(general.Characters->begin(), general.Characters->end(), characterId) == general.Characters->end())
            general.Characters->push_back(characterId);
        if (!SaveSystem::Save(general)) engine::Log::Error("The bought class could not be written to the general save.");
        CharacterPurchaseResult.Invoke(true, characterId);
        GoldUpdated.Invoke(general.GoldCoins);
    });
}

void BackendHelper::CompleteLevels(const std::string& questOrTutorial, const std::vector<int32_t>& levelsToAdd) {
    if (questOrTutorial != "quest" && questOrTutorial != "tutorial") return;
    for (size_t start = 0; start < levelsToAdd.size(); start += MAX_LEVELS_PER_CALL) {
        const size_t end = std::min(levelsToAdd.size(), start + MAX_LEVELS_PER_CALL);
        ojson argument = ojson::object();
        argument["name"] = questOrTutorial;
        argument["levels"] = std::vector<int32_t>(levelsToAdd.begin() + static_cast<std::ptrdiff_t>(start),
                                                  levelsToAdd.begin() + static_cast<std::ptrdiff_t>(end));
        SendScript("completedLevel", argument, true);
    }
}

void BackendHelper::AddToDailyStreak(bool resetStreak, int32_t currentDailyId) {
    ojson argument = ojson::object();
    argument["reset"] = resetStreak;
    argument["dailyId"] = currentDailyId;
    SendScript("addToStreak", argument, true);
}

void BackendHelper::AddKills(int32_t killsToAdd) { SendAmount("updateStatistic", "kills", killsToAdd); }

void BackendHelper::AddGamesPlayed() { SendAmount("updateStatistic", "gamesPlayed", 1); }

void BackendHelper::AddGold(int32_t goldAmount) {
    SaveSystem::InitSaves();
    GeneralSave& general = *SaveSystem::CurrentGeneralSave;
    const int64_t total = static_cast<int64_t>(general.GoldCoins) + goldAmount;
    constexpr int64_t MAX = std::numeric_limits<int32_t>::max();
    general.GoldCoins = static_cast<int32_t>(total > MAX ? MAX : (total < 0 ? 0 : total));
    if (!SaveSystem::Save(general)) engine::Log::Error("Gold could not be written to the general save.");
    SendAmount("addGold", nullptr, goldAmount);
    GoldUpdated.Invoke(general.GoldCoins);
}

void BackendHelper::ExecuteScript(const std::string& functionName, const std::string& argumentsJson) {
    if (!ValidScriptName(functionName)) {
        engine::Log::Warning("A script name the server cannot have is not sent.");
        return;
    }
    ojson argument = argumentsJson.empty() ? ojson::object() : ojson::parse(argumentsJson, nullptr, false);
    if (!argument.is_object()) {
        engine::Log::Warning("The argument of \"" + functionName + "\" is not a JSON object; it is not sent.");
        return;
    }
    SendScript(functionName, argument, false);
}

void BackendHelper::GetStatistics(std::function<void(std::optional<Statistics>)> done) {
    if (!Online) return;
    SendScript("getStatistics", ojson::object(), false, [done = std::move(done)](const BackendAnswer& answer) {
        if (!done) return;
        done(answer.Ok() ? ServerRecords::ReadStatistics(answer.Body) : std::nullopt);
    });
}

void BackendHelper::AccountLogin(const std::string& path, const std::string& email, const std::string& password,
                                 std::function<void(std::optional<std::string>)> done) {
    BackendClient::Call call;
    call.Path = path;
    call.Body = ojson{{"email", email}, {"password", password}}.dump(-1, ' ', false, ojson::error_handler_t::replace);
    call.Auth = BackendClient::Access::Login;
    Client().Send(std::move(call), [email, password, done = std::move(done)](const BackendAnswer& answer) {
        if (!answer.Ok()) {
            if (done) done(ErrorText(answer));
            return;
        }
        SaveCredentials(email, password);
        if (BackendHelper* self = Instance.Get()) self->GetData();
        if (done) done(std::nullopt);
    });
}

void BackendHelper::Login(const std::string& email, const std::string& password,
                          std::function<void(std::optional<std::string>)> done) {
    AccountLogin("/v1/auth/email", email, password, std::move(done));
}

void BackendHelper::Register(const std::string& email, const std::string& password,
                             std::function<void(std::optional<std::string>)> done) {
    AccountLogin("/v1/auth/register", email, password, std::move(done));
}

std::pair<std::string, std::string> BackendHelper::GetCredentials() {
    const std::string email = RememberedEmail();
    const RememberedPassword& r = g_remembered;
    if (r.Read && r.Email == email && !r.Password.empty()) return {email, r.Password};
    // A password an earlier version kept in the preferences, until the store has one.
    const std::string legacy = engine::Preferences::GetString(LEGACY_PASSWORD_PREFERENCE);
    return {email, legacy.empty() ? std::string() : SaveSystem::EncryptDecrypt(legacy)};
}

void BackendHelper::GetCredentials(std::function<void(std::pair<std::string, std::string>)> done) {
    if (!done) return;
    AskForRememberedPassword();
    RememberedPassword& r = g_remembered;
    if (r.Read) {
        done(GetCredentials());
        return;
    }
    r.Waiting.push_back(std::move(done));
}

void BackendHelper::SaveCredentials(const std::string& email, const std::string& password) {
    engine::Preferences::SetString(EMAIL_PREFERENCE, SaveSystem::EncryptDecrypt(email));
    engine::Preferences::Save();
    RememberedPassword& r = g_remembered;
    r.Email = email;
    r.Password = password;
    struct Result {
        CredentialStore::Place Place = CredentialStore::Place::File;
        bool Kept = false;
        std::string Error;
    };
    auto result = std::make_shared<Result>();
    const CredentialStore store = Store();
    Client().Post(
        [store, email, password, result] {
            result->Place = store.Where();
            result->Kept = store.Store(email, password, result->Error);
        },
        [store, result] {
            SayWhereOnce(result->Place, store.File());
            if (!result->Kept) {
                engine::Log::Warning("The login password could not be remembered: " + result->Error);
                return;
            }
            // Moved: the store has it now.
            if (engine::Preferences::HasKey(LEGACY_PASSWORD_PREFERENCE)) {
                engine::Preferences::DeleteKey(LEGACY_PASSWORD_PREFERENCE);
                engine::Preferences::Save();
            }
        });
}

bool BackendHelper::IsNativeAuthenticated() { return false; }

void BackendHelper::GameServicesCall(const std::string& method, const std::string& path, const std::string& bodyJson,
                                     std::function<void(bool, const std::string&)> done) {
    if (!Online) {
        if (done) done(false, {});
        return;
    }
    BackendClient::Call call;
    call.Method = method;
    call.Path = path;
    call.Body = bodyJson;
    Client().Send(std::move(call), [done = std::move(done)](const BackendAnswer& answer) {
        if (done) done(answer.Ok(), answer.Body);
    });
}

} // namespace game
