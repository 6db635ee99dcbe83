#pragma once
// HTTP by hand on loopback: a connection from a chosen loopback address (127.0.0.2 and up stand
// for clients other than the test's own), bytes sent as they are, answers read with a deadline,
// and the server process's memory peak.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <string_view>

namespace valkyn::test {

class RawConn {
public:
    RawConn() = default;
    ~RawConn() { Close(); }
    RawConn(const RawConn&) = delete;
    RawConn& operator=(const RawConn&) = delete;
    RawConn(RawConn&& o) noexcept : Buffer(std::move(o.Buffer)), Why(std::move(o.Why)), _fd(o._fd) { o._fd = -1; }

    // Connects to 127.0.0.1:port from the address `from`.
    bool Open(int port, const std::string& from = "127.0.0.1") {
        Close();
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_fd < 0) return Fail("socket");
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (::inet_pton(AF_INET, from.c_str(), &local.sin_addr) != 1) return Fail("inet_pton");
        if (::bind(_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return Fail("bind");
        int one = 1;
        ::setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<uint16_t>(port));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return Fail("connect");
        return true;
    }

    // Safe beside a Fill on another thread: a failure leaves the connection as it is.
    bool Send(std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::send(_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Appends what comes within the time to Buffer; false at the end of the stream (Why says
    // "closed"), a reset, or the time running out ("timeout").
    bool Fill(int timeoutMs) {
        pollfd p{_fd, POLLIN, 0};
        int r;
        do r = ::poll(&p, 1, timeoutMs);
        while (r < 0 && errno == EINTR);
        if (r == 0) {
            Why = "timeout";
            return false;
        }
        char buf[65536];
        ssize_t n;
        do n = ::recv(_fd, buf, sizeof buf, 0);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            Buffer.append(buf, static_cast<size_t>(n));
            return true;
        }
        Why = n == 0 ? "closed" : std::string("reset: ") + std::strerror(errno);
        return false;
    }

    // Whether the server ends the connection within the time (whatever it sent before).
    bool EndsWithin(int timeoutMs) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
            if (left <= 0) return false;
            if (!Fill(static_cast<int>(left))) return Why != "timeout";
        }
    }

    void ShutdownWrite() { ::shutdown(_fd, SHUT_WR); }
    void Close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
    }
    bool IsOpen() const { return _fd >= 0; }

    std::string Buffer, Why;

private:
    bool Fail(const char* what) {
        Why = std::string(what) + ": " + std::strerror(errno);
        Close();
        return false;
    }
    int _fd = -1;
};

struct RawAnswer {
    bool Complete = false;
    int Status = 0;
    std::map<std::string, std::string> Headers; // names lower-cased
    std::string Body, Why;

    std::string Header(const std::string& name) const {
        auto it = Headers.find(name);
        return it == Headers.end() ? "" : it->second;
    }
    std::string Describe() const { return Complete ? std::to_string(Status) + " " + Body.substr(0, 200) : "no answer (" + Why + ")"; }
};

// The next answer on the connection (interim 1xx ones skipped); the bytes after it stay.
inline RawAnswer ReadRawAnswer(RawConn& c, int timeoutMs = 10000, bool head = false) {
    RawAnswer a;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    auto fill = [&] {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left > 0 && c.Fill(static_cast<int>(left))) return true;
        a.Why = left > 0 ? c.Why : "timeout";
        return false;
    };
    for (;;) {
        size_t end;
        while ((end = c.Buffer.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return a;
        const std::string head_ = c.Buffer.substr(0, end);
        c.Buffer.erase(0, end + 4);
        if (head_.rfind("HTTP/1.1 ", 0) != 0) {
            a.Why = "not an answer: " + head_.substr(0, 80);
            return a;
        }
        a.Status = std::atoi(head_.c_str() + 9);
        a.Headers.clear();
        for (size_t pos = head_.find("\r\n"); pos != std::string::npos;) {
            const size_t next = head_.find("\r\n", pos + 2);
            const std::string line = head_.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& ch : name) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                a.Headers[name] = line.substr(std::min(line.size(), colon + 2));
            }
            pos = next;
        }
        if (a.Status >= 200) break;
    }
    const size_t n = head ? 0 : std::stoull(a.Header("content-length").empty() ? "0" : a.Header("content-length"));
    while (c.Buffer.size() < n)
        if (!fill()) return a;
    a.Body = c.Buffer.substr(0, n);
    c.Buffer.erase(0, n);
    a.Complete = true;
    return a;
}

inline std::string RawGet(const std::string& path, const std::string& extra = "") {
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

inline std::string RawPost(const std::string& path, const std::string& body, const std::string& extra = "") {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extra + "\r\n" + body;
}

// The test binary opens many sockets: all the descriptors the system allows it.
inline void RaiseFileLimit() {
    rlimit r{};
    if (::getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
        r.rlim_cur = r.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &r);
    }
}

// A process's resident peak in KiB, and its reset (a write of 5 to clear_refs).
inline long PeakKb(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}
inline bool ResetPeak(pid_t pid) {
    std::ofstream out("/proc/" + std::to_string(pid) + "/clear_refs");
    out << "5";
    return static_cast<bool>(out.flush());
}

} // namespace valkyn::test
