// A server that never stops sending (headers for ever, a body for ever) or sends a byte a
// second: the game's calls end by their limits, its memory stays where it was, and a stop (the
// window closing, "Start offline") cuts every call off at once.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "game/models/SaveSystem.h"
#include "game/online/BackendClient.h"
#include "game/online/BackendHelper.h"
#include "tests/online/OnlineSupport.h"
#include "tests/support/GameHarness.h"

namespace {

using game::BackendAnswer;
using game::BackendClient;
using namespace std::chrono_literals;

enum class Flood { EndlessHeaders, EndlessBody, ByteASecond, Silent };

// A raw TCP server on loopback that answers every connection the way it was told, until the
// client goes away or the server is destroyed.
class HostileServer {
public:
    // The port in the address stays 0, so the kernel picks a free one and getsockname reads it
    // back. If any of these steps fails, _port keeps its 0.
    explicit HostileServer(Flood flood) : _flood(flood) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        const int one = 1;
        ::setsockopt(_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(_fd, 8) == 0 &&
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            _port = ntohs(address.sin_port);
        // Started last, once the socket listens and _port is known: a client may connect as soon
        // as the constructor returns, and waits in the backlog until the loop accepts it.
        _thread = std::thread([this] { Serve(); });
    }
    ~HostileServer() {
        // Set before the join, since the thread leaves its loops only by seeing this flag or
        // losing its client. Its waits are cut into 50 ms slices, so the join is short, except
        // while Flow waits for a request.
        _stop = true;
        if (_thread.joinable()) _thread.join();
        ::close(_fd);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(_port); }
    // Counts what the kernel took for sending, over all connections, which can be more than the
    // client has read.
    size_t BytesSent() const { return _sent; }

private:
    // Serves one connection at a time: a second client stays in the backlog until Flow returns for
    // the first. The 50 ms poll keeps accept from blocking past a stop.
    void Serve() {
        while (!_stop) {
            pollfd p{_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept(_fd, nullptr, nullptr);
            if (client < 0) continue;
            Flow(client);
            ::close(client);
        }
    }
    // Gives true once all the bytes are handed over, false on a stop or a lost client, which is
    // what ends the endless loops in Flow. A client that stops reading fills the socket buffer;
    // the poll then times out and _stop is looked at again.
    bool Send(int client, const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            if (_stop) return false;
            pollfd p{client, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            // MSG_NOSIGNAL makes a write to a closed connection return an error; without it
            // SIGPIPE would end the whole test process. A short write is normal, so the loop goes
            // on from done.
            const ssize_t n = ::send(client, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
            _sent += static_cast<size_t>(n);
        }
        return true;
    }
    void Flow(int client) {
        // The request is read and ignored.
        char buffer[4096];
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 2000) > 0) [[maybe_unused]] const ssize_t r = ::recv(client, buffer, sizeof buffer, 0);
        const std::string line(1000, 'a');
        switch (_flood) {
        case Flood::EndlessHeaders:
            if (!Send(client, "HTTP/1.1 200 OK\r\n")) return;
            // Each turn adds a well-formed header of 1013 bytes, and the blank line that would end
            // the headers never comes.
            while (Send(client, "X-Padding: " + line + "\r\n")) {
            }
            return;
        case Flood::EndlessBody:
            // With no Content-Length, only the closing of the connection marks the end of the
            // body, so the client can't learn its size beforehand.
            if (!Send(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")) return;
            while (Send(client, line)) {
            }
            return;
        case Flood::ByteASecond: {
            // A valid answer of 40 bytes, so trickling it whole takes about 40 seconds.
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}";
            for (char c : answer) {
                if (!Send(client, std::string(1, c))) return;
                // One second in 20 naps of 50 ms, so that a stop is noticed between them.
                for (int i = 0; i < 20 && !_stop; ++i) std::this_thread::sleep_for(50ms);
                // The client hung up: nothing more to trickle.
                pollfd gone{client, POLLIN, 0};
                char peek;
                // A readable socket whose recv gives 0 has been closed by the other side. MSG_PEEK
                // leaves any real bytes in place, and the zero timeout adds no delay.
                if (::poll(&gone, 1, 0) > 0 && ::recv(client, &peek, 1, MSG_PEEK | MSG_DONTWAIT) == 0) return;
            }
            return;
        }
        case Flood::Silent:
            // Here the 50 ms poll is also the pause between looks at _stop; a close or a reset by
            // the client ends the wait.
            while (!_stop) {
                pollfd gone{client, POLLIN, 0};
                char peek;
                if (::poll(&gone, 1, 50) > 0 && ::recv(client, &peek, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return;
            }
            return;
        }
    }

    Flood _flood;
    int _fd = -1;
    int _port = 0;
    std::atomic<bool> _stop{false};
    std::atomic<size_t> _sent{0};
    std::thread _thread;
};

// The process's resident memory, in bytes.
size_t ResidentBytes() {
    std::ifstream in("/proc/self/status");
    std::string key;
    // Reads the first word of a line, then drops the rest of that line. VmRSS is given in kB, so
    // 2048 becomes 2097152 bytes; without such a line the result is 0.
    while (in >> key) {
        if (key == "VmRSS:") {
            size_t kb = 0;
            in >> kb;
            return kb * 1024;
        }
        std::getline(in, key);
    }
    return 0;
}

struct FloodCase {
    const char* name;
    Flood flood;
    // The call ends within this.
    std::chrono::seconds within;
    // What the player reads of the failure.
    const char* failure;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of its raw bytes.
void PrintTo(const FloodCase& c, std::ostream* os) { *os << c.name; }

class HostileServers : public ::testing::TestWithParam<FloodCase> {};

TEST_P(HostileServers, TheCallEndsByItsLimitAndTheMemoryStays) {
    const FloodCase& c = GetParam();
    HostileServer server(c.flood);
    BackendClient client(server.Url());
    BackendClient::Call call;
    call.Path = "/v1/content";
    call.Method = "GET";
    call.Auth = BackendClient::Access::Open;
    std::optional<BackendAnswer> answer;
    // Taken with the server and client already built, so their setup isn't counted. The server
    // runs in this same process, so its own growth during the call counts too.
    const size_t before = ResidentBytes();
    // Starting from before keeps the unsigned peak - before from wrapping when memory shrinks.
    size_t peak = before;
    const auto start = std::chrono::steady_clock::now();
    client.Send(call, [&answer](const BackendAnswer& a) { answer = a; });
    // The 40 s cap only keeps a call that never ends from hanging the test; the assertion after
    // the loop then reports it.
    while (!answer && std::chrono::steady_clock::now() - start < 40s) {
        client.RunAnswers();
        peak = std::max(peak, ResidentBytes());
        std::this_thread::sleep_for(20ms);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(answer) << "the call never ended";
    EXPECT_FALSE(answer->Ok());
    EXPECT_EQ(answer->Failure, c.failure);
    EXPECT_LT(took, c.within);
    // 16 << 20 is 16777216 bytes, or 16 MiB.
    EXPECT_LT(peak - before, size_t{16} << 20) << server.BytesSent() << " bytes were sent";
}

// Flood::Silent is left out here; the stop test below uses it.
INSTANTIATE_TEST_SUITE_P(
    Floods, HostileServers,
    ::testing::Values(FloodCase{"endless headers", Flood::EndlessHeaders, 5s, "The server's answer had too many headers."},
                      FloodCase{"endless body", Flood::EndlessBody, 5s, "The server's answer was too long."},
                      // The whole call has its deadline, however steadily the bytes come.
                      FloodCase{"a byte a second", Flood::ByteASecond,
                                BackendClient::CALL_DEADLINE + 3s, "The server's answer did not arrive in time."}),
    [](const ::testing::TestParamInfo<FloodCase>& info) {
        // GoogleTest allows only letters, digits and underscores in these names, so "a byte a
        // second" becomes "a_byte_a_second".
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// A stop cuts the call under way off at once, and the calls queued behind it go too.
TEST(HostileServerStop, StoppingCutsEveryCallOffAtOnce) {
    HostileServer server(Flood::Silent);
    BackendClient client(server.Url());
    int answered = 0;
    for (int i = 0; i < 3; ++i) {
        BackendClient::Call call;
        call.Path = "/v1/content";
        call.Method = "GET";
        call.Auth = BackendClient::Access::Open;
        client.Send(call, [&answered](const BackendAnswer&) { ++answered; });
    }
    // Time for the first call to get under way, so that Stop meets one that is waiting for its
    // answer.
    std::this_thread::sleep_for(300ms);
    const auto start = std::chrono::steady_clock::now();
    client.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // Calls cut off by Stop are dropped without running their callbacks, so answered stays 0.
    EXPECT_EQ(client.RunAnswers(), 0u);
    EXPECT_EQ(answered, 0);
}

// "Start offline" while the record is still on its way: the wait ends at once, and the answer
// that would have come changes nothing.
TEST(HostileServerStop, StartingOfflineEndsTheWaitAndLateAnswersChangeNothing) {
    valkyn::test::GameHarness h;
    valkyn::test::TestServer server;
    server.Misbehave(valkyn::test::Misbehaviour::AnswerAfter30s, "getGeneralData");
    // 777 differs from the 0 expected at the end, so a late record that was applied would show.
    server.SetRecord(R"({"GoldCoins":777,"QuestAmount":900})");
    game::BackendHelper::SetServerUrl(server.Url());
    game::SaveSystem::InitSaves();
    int loads = 0;
    // Subscribed before the helper is made, so that no load is missed.
    game::BackendHelper::DataLoaded.Subscribe([&loads] { ++loads; });
    valkyn::test::MakeBackendHelper();
    // TestServer notes a request before it holds back the answer, so this returns while the record
    // is still outstanding.
    ASSERT_TRUE(valkyn::test::RunUntilAnswered(h, [&server] { return !server.RequestsTo("/v1/scripts/getGeneralData").empty(); }));
    const auto start = std::chrono::steady_clock::now();
    game::BackendHelper::GoOffline();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(game::BackendHelper::PendingCalls(), 0);
    game::BackendHelper::Instance.Get()->ExecuteLoadErrorHandler("Using local save data", 0);
    // Wakes the held handler now instead of after its 30 s; the frames stepped next give a late
    // answer its chance to do harm.
    server.ReleaseSlowAnswers();
    h.Step(30);
    // A second load would mean that the late answer had been taken after all.
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(game::BackendHelper::Online);
    EXPECT_EQ(game::SaveSystem::CurrentGeneralSave->GoldCoins, 0);
}

} // namespace
