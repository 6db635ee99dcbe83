// valkyn-server under a seeded flood of malformed requests, run as the real process under the
// sanitizers on loopback: bad JSON and wrong types on every route, broken HTTP on raw sockets,
// forged and stale tokens, and one hero's record kept out of every answer given to another.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/AppProcess.h"
#include "tests/support/TempFolder.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using Rng = std::mt19937_64;
using namespace std::chrono_literals;

// Every test prints it; a failure names the thread and the case, so a run can be replayed.
// VALKYN_FUZZ_SEED sets another, to explore further.
const uint64_t SEED = [] {
    const char* e = std::getenv("VALKYN_FUZZ_SEED");
    // Base 0 lets the variable be decimal or 0x hexadecimal; an unset or empty one gives the fixed
    // seed, and text that is no number gives 0, a seed like any other. The tests derive their
    // generators from this value by xor or addition, so one number fixes them all.
    return e && *e ? std::strtoull(e, nullptr, 0) : 0x5eed'2020'0101ULL;
}();
// The server runs on 2020-01-01: quests 1 to 457 exist.
constexpr int64_t QUEST_AMOUNT = 457;

// ---- small helpers -----------------------------------------------------------------------------

std::string Lower(std::string s) {
    // The cast matters: std::tolower takes only the values of unsigned char and EOF, and a byte
    // over 0x7f would be negative where char is signed.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Readable in a failure message: control and non-ASCII bytes escaped, long texts cut.
std::string Show(std::string_view s, size_t max = 300) {
    // `max` counts bytes of the input, not of the escaped output: 300 NUL bytes give 1,200
    // characters. The total added at the end is the full length, so a cut text can be told from a
    // short one.
    std::string out;
    for (size_t i = 0; i < s.size() && i < max; ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c < 0x20 || c >= 0x7f) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", c);
            out += b;
        } else out += static_cast<char>(c);
    }
    if (s.size() > max) out += "...(" + std::to_string(s.size()) + " bytes)";
    return out;
}

// Percent-encodes each byte except letters, digits and - _ . ~, so the result holds no character
// with a meaning in a path or a query: "' OR" becomes %27%20OR, a NUL %00. It works byte by byte,
// so one UTF-8 character becomes several escapes. Finish uses it for the names and values of a
// query; text that has to reach the server as it is goes through ExtraQuery instead.
std::string Encode(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') out += static_cast<char>(c);
        else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// The text as a JSON string, with its quotes and escapes. nlohmann's dump throws on invalid UTF-8,
// so the cases that need broken bytes in a body write the JSON by hand instead of calling this.
std::string J(const std::string& s) { return json(s).dump(); }

// A literal with NUL bytes in it, whole.
template <size_t N> std::string Lit(const char (&s)[N]) { return std::string(s, N - 1); }

// An index from 0 to n - 1. n must be at least 1, as with 0 the upper bound wraps round to the
// largest size_t. A caller whose list may be empty tests for that first, as RandomCase does with
// BadContent.
size_t Below(Rng& r, size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(r); }
bool Chance(Rng& r, double p) { return std::bernoulli_distribution(p)(r); }
// Both ends can come up. These helpers draw from the generator they are given, so one more call
// anywhere shifts all later cases of that generator, and a seed noted before the change then leads
// to other requests.
int64_t Between(Rng& r, int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(r); }
// The reference points into v. A caller that passes a temporary vector has to copy the element
// within the same expression, as EventValue does by returning it.
template <class T> const T& Pick(Rng& r, const std::vector<T>& v) { return v[Below(r, v.size())]; }

std::string RandomText(Rng& r, size_t len, std::string_view alphabet) {
    std::string s;
    for (size_t i = 0; i < len; ++i) s += alphabet[Below(r, alphabet.size())];
    return s;
}

// The 95 characters from space to tilde, the double quote and the backslash among them: text drawn
// from it has to pass through J or Encode before it goes into a body or a query.
constexpr std::string_view PRINTABLE =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~";
// What the valid Idempotency-Key headers are made of. It also serves where a generated text must
// need no escaping in JSON, in a header or in an address.
constexpr std::string_view KEY_CHARS = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-";

// True for an empty string, so callers that need a non-empty identifier test that apart. A byte
// over 0x7f fails either way: as a signed char it is below 0x20, as an unsigned one above 0x7e.
bool PrintableAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= 0x20 && c <= 0x7e; });
}

// Strings that break naive SQL, paths, templates and logs: every string field, query parameter
// and script name gets them. None holds an '@', so none is an e-mail address.
const std::vector<std::string>& Nasties() {
    // Every entry has to be valid UTF-8, because most cases pass it through J, which throws
    // otherwise. Entries with a NUL need Lit or a length, as a plain literal would end there.
    // Systematic takes every fourth entry by its index for passwords, so a change of the order
    // changes which ones are tried.
    static const std::vector<std::string> all = {
        "' OR 1=1 --",
        "\"; DROP TABLE accounts; --",
        "'; DROP TABLE sessions; --",
        "1; DELETE FROM scores",
        "' UNION SELECT password_hash, email FROM accounts --",
        "Robert'); DROP TABLE owned_items;--",
        "../../etc/passwd",
        "..\\..\\..\\windows\\win.ini",
        "%2e%2e/%2e%2e/etc/passwd",
        "..%2f..%2fvalkyn.db",
        "/etc/passwd\0.json",
        Lit("nul\0byte"),
        std::string(1, '\0'),
        "%00",
        "\\",
        "%s%s%s%n%x",
        "${jndi:ldap://127.0.0.1/a}",
        "<script>alert(1)</script>",
        "{{7*7}}",
        "\r\nX-Injected: 1",
        "Hero 1",
        "*",
        "%",
        "_",
        "\x7f",
        "\xf0\x9d\x95\x8d" "alkyn",      // a mathematical double-struck V
        "\xe2\x80\xae" "nikyla V",        // right-to-left override
        std::string(128, 'A'),
        std::string(129, 'B'),
        " ",
        "",
    };
    return all;
}

// ---- the server as a child process -------------------------------------------------------------

class ServerProcess {
public:
    // Starts the server and waits up to a minute, 6,000 rounds of 10 ms, for its first log line. A
    // server that does not come up leaves Port at 0 and the reason in _why, so the caller has to
    // ask Ready before using the object. `extra` goes after the fixed arguments on the command
    // line.
    explicit ServerProcess(const std::vector<std::string>& extra = {}) : _folder("valkyn-fuzz") {
        _log = (_folder.path() / "server.log").string();
        // Port 0 lets the system choose a free port, so two servers can run side by side, as the
        // token test needs. The date is fixed because QUEST_AMOUNT holds for that day only.
        std::vector<std::string> args = {VALKYN_SERVER, "--listen", "127.0.0.1:0", "--data", (_folder.path() / "data").string(),
                                         "--rate-account", "0", "--rate-address", "0", "--today", "2020-01-01"};
        args.insert(args.end(), extra.begin(), extra.end());
        _pid = valkyn::test::Spawn(args, {"UBSAN_OPTIONS=print_stacktrace=1"}, _log);
        if (_pid < 0) {
            _why = "cannot start " VALKYN_SERVER;
            return;
        }
        // The first line names the address the server chose.
        for (int i = 0; i < 6000 && Port == 0; ++i) {
            // The log is read anew in each round, and nothing is parsed until a newline is there,
            // since the server may have written only a part of its first line.
            const std::string text = Log();
            const size_t eol = text.find('\n');
            if (eol != std::string::npos) {
                const json line = json::parse(text.substr(0, eol), nullptr, false);
                const std::string address = line.is_object() && line.value("event", "") == "listening" ? line.value("address", "") : "";
                if (address.empty()) {
                    _why = "the first log line is not \"listening\": " + Show(text, 2000);
                    return;
                }
                Port = std::stoi(address.substr(address.rfind(':') + 1));
                break;
            }
            // Without this a server that exits at once would use up the whole minute before the
            // test learned of it.
            if (!Alive()) {
                _why = "the server exited at start: " + Show(text, 2000);
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        if (Port == 0) _why = "no \"listening\" line";
    }
    ~ServerProcess() { Stop(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    bool Ready() const { return Port != 0 && _why.empty(); }
    const std::string& Why() const { return _why; }

    // waitpid with WNOHANG gives 0 while the child runs, and its pid once, when it has ended; that
    // same call reaps it. The status therefore has to be stored here, and _exited keeps later
    // calls from asking about a pid the system may have given to another process.
    bool Alive() {
        if (_exited) return false;
        int status = 0;
        const pid_t r = waitpid(_pid, &status, WNOHANG);
        if (r == _pid) {
            _exited = true;
            _code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
            return false;
        }
        return r == 0;
    }

    // SIGTERM, as an operator stops it; answers the exit code (a negative one: the signal that
    // ended it).
    int Stop() {
        // After SIGTERM the server has up to a minute, 3,000 rounds of 20 ms, before SIGKILL. One
        // that has ended already, by itself or through an earlier Stop, gets no signal and the
        // stored code is returned, so the destructor may run after an explicit Stop. Exit 0 gives
        // 0, an end by signal 11 gives -11, and a server that never started gives -1.
        if (_pid > 0 && Alive()) {
            kill(_pid, SIGTERM);
            int status = 0;
            for (int i = 0; i < 3000; ++i) {
                if (waitpid(_pid, &status, WNOHANG) == _pid) {
                    _exited = true;
                    _code = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
                    break;
                }
                std::this_thread::sleep_for(20ms);
            }
            if (!_exited) {
                // A forced end reads as -SIGKILL whatever waitpid reports, so the checks for exit
                // code 0 fail for a server that did not stop on SIGTERM.
                kill(_pid, SIGKILL);
                waitpid(_pid, &status, 0);
                _exited = true;
                _code = -SIGKILL;
            }
        }
        return _code;
    }

    std::string Log() const {
        // Reads the file from its start at each call. The server may be writing at that moment, so
        // the last line can be half there, and callers that wait for a line have to ask again.
        std::ifstream in(_log, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Sanitizer reports, faults the server logged and answers of 500 and above, with the lines
    // after a sanitizer report (its stack).
    std::vector<std::string> Faults() const {
        std::vector<std::string> out;
        std::istringstream in(Log());
        // Lines still to be copied after a sanitizer report. They are taken without being judged,
        // so a second report within these 40 lines appears as context and not as an entry of its
        // own.
        int context = 0;
        for (std::string line; std::getline(in, line);) {
            if (context > 0) {
                out.push_back("    " + line);
                --context;
                continue;
            }
            const bool sanitizer = line.find("ERROR: AddressSanitizer") != std::string::npos ||
                                   line.find("ERROR: LeakSanitizer") != std::string::npos ||
                                   line.find("runtime error:") != std::string::npos ||
                                   line.find("AddressSanitizer:DEADLYSIGNAL") != std::string::npos;
            bool fault = line.find("\"event\":\"fault\"") != std::string::npos;
            if (line.find("\"event\":\"request\"") != std::string::npos) {
                // The text search before this is cheap and leaves only the request lines to be
                // parsed. A line that does not parse, such as one cut off when the process ended,
                // is no fault by itself.
                const json j = json::parse(line, nullptr, false);
                if (j.is_object() && j.value("status", 0) >= 500) fault = true;
            }
            if (sanitizer) context = 40;
            if (sanitizer || fault) out.push_back(line);
            // Stops at about 200 lines, so that a server failing on every request does not bury
            // the rest of the test's output.
            if (out.size() > 200) break;
        }
        return out;
    }

    // The log's request lines, parsed.
    std::vector<json> RequestLines() const {
        std::vector<json> out;
        std::istringstream in(Log());
        for (std::string line; std::getline(in, line);) {
            if (line.find("\"event\":\"request\"") == std::string::npos) continue;
            // A half-written last line does not parse and is left out; it turns up in a later call
            // once it is whole.
            json j = json::parse(line, nullptr, false);
            if (j.is_object()) out.push_back(std::move(j));
        }
        return out;
    }

    // The process's resident peak in KiB, and its reset (a write of 5 to clear_refs).
    long PeakKb() const {
        // A line "VmHWM:   51200 kB" gives 51200: stol skips the blanks before the number and
        // stops at the unit. -1 when there is no such line, as for a process that has gone.
        std::ifstream in("/proc/" + std::to_string(_pid) + "/status");
        for (std::string line; std::getline(in, line);)
            if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }
    // After the reset the peak starts again from what the process holds now, so a PeakKb right
    // after it is the resting size, and a later one the most that was held since. The result
    // depends on the flush: without it a refused write would show only when the stream is closed.
    bool ResetPeak() const {
        std::ofstream out("/proc/" + std::to_string(_pid) + "/clear_refs");
        out << "5";
        return static_cast<bool>(out.flush());
    }

    std::string LogTail(size_t lines = 30) const {
        const std::string text = Log();
        size_t pos = text.size();
        for (size_t n = 0; n <= lines && pos > 0; ++n) pos = text.rfind('\n', pos - 1);
        return text.substr(pos == std::string::npos ? 0 : pos);
    }

    // 0 until the server has named its address; Ready rests on this.
    int Port = 0;

private:
    // Holds the data folder and the log. The destructor's body stops the server before the members
    // are destroyed, so the process is gone by the time its folder goes.
    valkyn::test::TempFolder _folder;
    std::string _log, _why;
    pid_t _pid = -1;
    bool _exited = false;
    int _code = -1;
};

// ---- raw HTTP on loopback ----------------------------------------------------------------------

class Socket {
public:
    Socket() = default;
    ~Socket() { Close(); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Also serves to connect again: Close drops the old descriptor and the bytes left in Buffer,
    // so nothing of an earlier answer is taken for the next one. The timeout is set before
    // connect, because on Linux the send timeout bounds the connecting too.
    bool Open(int port, int timeoutMs = 20000) {
        Close();
        _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (_fd < 0) return false;
        SetTimeout(timeoutMs);
        int one = 1;
        // Small pieces go out at once. The clients that send a byte at a time depend on it, as
        // Nagle's algorithm would join their bytes into larger packets.
        setsockopt(_fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            Close();
            return false;
        }
        return true;
    }
    void SetTimeout(int ms) {
        // 1,500 ms become 1 s and 500,000 microseconds. An ms of 0 would mean no timeout at all.
        timeval tv{ms / 1000, (ms % 1000) * 1000};
        setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        setsockopt(_fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    bool Send(std::string_view data) {
        while (!data.empty()) {
            // MSG_NOSIGNAL turns a write to a connection the server has closed into an error;
            // without it SIGPIPE would end the whole test process. send may take only a part of
            // the data, so the loop goes on with the rest.
            const ssize_t n = ::send(_fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data.remove_prefix(static_cast<size_t>(n));
            Sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Appends what has come to Buffer; false at the end of the stream, a timeout or an error.
    bool Fill() {
        char buf[65536];
        // The server writes an answer's head and body apart without TCP_NODELAY: acknowledging
        // at once keeps Nagle's algorithm from holding the body back for the delayed ACK.
        int one = 1;
        // Linux does not keep this option on for good, so it is set again before each read.
        setsockopt(_fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
        ssize_t n;
        do n = ::recv(_fd, buf, sizeof buf, 0);
        while (n < 0 && errno == EINTR);
        if (n > 0) {
            Buffer.append(buf, static_cast<size_t>(n));
            return true;
        }
        // JudgeRaw looks for the word "closed" in this text to tell an orderly close from a
        // timeout or a reset, so a new wording here has to keep it.
        Why = n == 0 ? "the server closed the connection"
              : (errno == EAGAIN || errno == EWOULDBLOCK) ? "no answer within the read timeout"
                                                         : std::string("recv: ") + std::strerror(errno);
        return false;
    }
    void ShutdownWrite() { ::shutdown(_fd, SHUT_WR); }
    // Ends both directions but keeps the descriptor. A thread blocked in send on this socket wakes
    // with an error and still holds a number that belongs to it, while Close would free that
    // number for the next socket opened.
    void Shutdown() { ::shutdown(_fd, SHUT_RDWR); }
    void Close() {
        if (_fd >= 0) ::close(_fd);
        _fd = -1;
        Buffer.clear();
    }
    bool IsOpen() const { return _fd >= 0; }

    std::string Buffer, Why;
    std::atomic<size_t> Sent{0};

private:
    int _fd = -1;
};

// Complete has to be read first. When it is false, Why holds the reason, and Status is either 0 or
// the status of a head whose body did not come in full.
struct Answer {
    bool Complete = false;
    int Status = 0;
    std::map<std::string, std::string> Headers; // names lower-cased
    std::string Body, Why;
    // `name` has to be in lower case, as ReadAnswer stores the names that way. An absent header
    // and an empty one both give an empty string.
    std::string Header(const std::string& name) const {
        auto it = Headers.find(name);
        return it == Headers.end() ? "" : it->second;
    }
    bool Closes() const { return Lower(Header("connection")) == "close"; }
    std::string Describe() const {
        return Complete ? std::to_string(Status) + " " + Show(Body, 300) : "no answer (" + Why + ")";
    }
};

// One answer from the socket, 1xx interim answers skipped; the bytes after it stay in Buffer.
Answer ReadAnswer(Socket& s, bool head = false) {
    // Reads a head up to its blank line, then a body by its Content-Length. Both steps take from
    // Buffer first and call Fill only when it holds too little, since one recv can bring a head,
    // its body and the start of the next answer. `head` says that the request was a HEAD, whose
    // answer may give a length but has no body to wait for.
    Answer a;
    for (;;) {
        size_t end;
        while ((end = s.Buffer.find("\r\n\r\n")) == std::string::npos)
            if (!s.Fill()) {
                a.Why = s.Buffer.empty() ? s.Why : s.Why + " after " + Show(s.Buffer, 200);
                return a;
            }
        const std::string text = s.Buffer.substr(0, end);
        s.Buffer.erase(0, end + 4);
        // "HTTP/1.1 200" is 12 characters, the least that holds a status, and the status begins at
        // offset 9.
        if (text.rfind("HTTP/1.", 0) != 0 || text.size() < 12) {
            a.Why = "not an HTTP answer: " + Show(text);
            return a;
        }
        a.Status = std::atoi(text.c_str() + 9);
        // Cleared in each round, so that the headers of an interim answer such as 100 do not stay
        // in the final one.
        a.Headers.clear();
        // pos stands on the CRLF that ends the line before, so the status line is skipped and each
        // header runs from pos + 2 to the next CRLF. The last one runs to the end of the text,
        // because the blank line was cut off above. Of a name that comes twice the later value is
        // kept.
        for (size_t pos = text.find("\r\n"); pos != std::string::npos;) {
            const size_t next = text.find("\r\n", pos + 2);
            const std::string line = text.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos)
                a.Headers[Lower(line.substr(0, colon))] = line.substr(line.find_first_not_of(' ', colon + 1) == std::string::npos
                                                                           ? line.size()
                                                                           : line.find_first_not_of(' ', colon + 1));
            pos = next;
        }
        if (a.Status >= 200 || a.Status < 100) break;
    }
    if (head || a.Status == 204 || a.Status == 304) {
        a.Complete = true;
        return a;
    }
    const std::string length = a.Header("content-length");
    // Without a length the body is whatever comes until Fill fails, which takes the whole read
    // timeout if the server keeps the connection open.
    if (length.empty()) {
        while (s.Fill()) {}
        a.Body = std::move(s.Buffer);
        s.Buffer.clear();
        a.Complete = true;
        return a;
    }
    const size_t n = std::stoull(length);
    while (s.Buffer.size() < n)
        if (!s.Fill()) {
            a.Why = s.Why + " inside the body";
            return a;
        }
    a.Body = s.Buffer.substr(0, n);
    s.Buffer.erase(0, n);
    a.Complete = true;
    return a;
}

// A keep-alive connection that opens itself again when needed.
class Client {
public:
    explicit Client(int port) : _port(port) {}
    // Sends one request and reads one answer. A failure is not tried again: it comes back in the
    // Answer, and the socket is closed so that the next call starts on a new connection. Nothing
    // here is locked, so a Client belongs to one thread.
    Answer Exchange(const std::string& request, bool head = false) {
        // The server drops a connection idle for 5 s; a fresh one avoids racing that.
        if (_socket.IsOpen() && Clock::now() - _last > 2s) _socket.Close();
        Answer a;
        if (!_socket.IsOpen() && !_socket.Open(_port)) {
            a.Why = "cannot connect";
            return a;
        }
        if (!_socket.Send(request)) a.Why = std::string("the request could not be sent: ") + std::strerror(errno);
        else a = ReadAnswer(_socket, head);
        _last = Clock::now();
        // After an answer that closes, or bytes nobody asked for, the connection is not used again.
        if (!a.Complete || a.Closes() || !_socket.Buffer.empty()) _socket.Close();
        return a;
    }
    void Drop() { _socket.Close(); }

private:
    int _port;
    Socket _socket;
    Clock::time_point _last = Clock::now();
};

// A request whose body may be refused before it is all read: the body goes from a thread of its
// own while the answer is read, so neither side waits on a full socket.
Answer ExchangeStreaming(int port, const std::string& head, const std::function<void(Socket&)>& body) {
    // `body` runs on the writer thread with the same Socket that ReadAnswer uses here. This works
    // because Send touches only the descriptor and the atomic Sent, while Buffer and Why belong to
    // the reading side; a body function must therefore not call Fill or Close.
    Socket s;
    Answer a;
    if (!s.Open(port)) {
        a.Why = "cannot connect";
        return a;
    }
    if (!s.Send(head)) {
        a.Why = "the head could not be sent";
        return a;
    }
    std::thread writer([&] { body(s); });
    a = ReadAnswer(s);
    // Before the join: a writer still blocked on a server that has stopped reading gets an error
    // now and returns. Joining first would hold the test until the send timeout.
    s.Shutdown();
    writer.join();
    return a;
}

// The data in chunks of 64 KiB, and the last chunk.
void SendChunked(Socket& s, const std::string& data) {
    // 1 MiB goes out as 16 chunks, each headed "10000", which is 65,536 in hexadecimal. The first
    // send that fails ends the sending, as a server that refuses the body may have closed the
    // connection by then.
    constexpr size_t CHUNK = 64 * 1024;
    for (size_t at = 0; at < data.size(); at += CHUNK) {
        const size_t n = std::min(CHUNK, data.size() - at);
        char size[32];
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        if (!s.Send(size) || !s.Send(std::string_view(data).substr(at, n)) || !s.Send("\r\n")) return;
    }
    s.Send("0\r\n\r\n");
}

// The order of the members counts, because the cases build a Request by position: method, target,
// headers, body.
struct Request {
    std::string Method = "GET", Target = "/";
    std::vector<std::string> Headers; // "Name: value"
    std::string Body;
    bool Length = true; // a Content-Length for the body
    std::string Bytes() const {
        // A GET without a body gets no Content-Length, a POST with an empty one gets
        // "Content-Length: 0". The body goes last and unchanged, since RunFuzz finds the end of
        // the head by taking Body.size() off the whole.
        std::string r = Method + " " + Target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const std::string& h : Headers) r += h + "\r\n";
        if (Length && (Method != "GET" || !Body.empty())) r += "Content-Length: " + std::to_string(Body.size()) + "\r\n";
        return r + "\r\n" + Body;
    }
};

std::string Bearer(const std::string& token) { return "Authorization: Bearer " + token; }

// A JSON call for the fixtures; the body is sent as given.
struct Reply {
    int Status = 0;
    json Body;
    std::string Text, Why;
};

// One request through the Client, with its answer parsed. A body that is not JSON leaves a
// discarded value in Body rather than throwing, and the text stays in Text for the failure
// message. When no answer came, Status is 0 and Why says the reason.
Reply Call(Client& c, const std::string& method, const std::string& target, const std::string& token = "",
           const std::string& body = "", const std::vector<std::string>& headers = {}) {
    Request r{method, target, headers, body};
    if (!token.empty()) r.Headers.push_back(Bearer(token));
    if (method == "POST") r.Headers.push_back("Content-Type: application/json");
    const Answer a = c.Exchange(r.Bytes());
    Reply out;
    if (!a.Complete) {
        out.Why = a.Why;
        return out;
    }
    out.Status = a.Status;
    out.Text = a.Body;
    out.Body = json::parse(a.Body, nullptr, false);
    return out;
}

std::string Describe(const Reply& r) { return r.Why.empty() ? std::to_string(r.Status) + " " + Show(r.Text, 400) : "no answer: " + r.Why; }

struct Hero {
    int64_t Id = 0;
    std::string Session, Refresh, CustomId;
};

// Does not fail the test by itself: after any status but 200 the Hero has an Id of 0 and empty
// tokens, so callers look at Session. The tests put the seed or a Tag into the customId to get
// heroes of their own.
Hero Login(Client& c, const std::string& customId) {
    const Reply r = Call(c, "POST", "/v1/auth/custom", "", json{{"customId", customId}}.dump());
    Hero h;
    h.CustomId = customId;
    if (r.Status == 200 && r.Body.is_object()) {
        h.Id = r.Body.value("accountId", int64_t{0});
        h.Session = r.Body.value("sessionToken", "");
        h.Refresh = r.Body.value("refreshToken", "");
    }
    return h;
}

// Returns the whole answer, in which the script's own value stands under "functionResult"; callers
// take it out themselves. `status` may be null. When no answer came it is set to 0 and the value
// returned is null.
json Script(Client& c, const Hero& h, const std::string& name, const std::string& arg = "{}", int* status = nullptr,
            const std::vector<std::string>& headers = {}) {
    const Reply r = Call(c, "POST", "/v1/scripts/" + name, h.Session, arg, headers);
    if (status) *status = r.Status;
    return r.Body;
}

// ---- what the fuzz expects of an answer --------------------------------------------------------

enum class Intent {
    // The order counts: Tally uses these values as indexes, and its Summary prints slot 0 as
    // valid, 1 as invalid and 2 as either.
    Valid,   // a request the contract takes: one of the statuses in Allowed
    Invalid, // a request the contract refuses: a 4xx
    Either,  // the contract does not say (duplicate keys, numbers beyond double, a BOM): 2xx or 4xx
};

// One request with all that Judge has to know about its answer. Allowed is read only for Valid
// cases; for Invalid ones any 4xx will do. The token is not among the headers of Req: RunFuzz adds
// one when Auth is set, since the tokens are known only while it runs.
struct Case {
    std::string Label;
    Request Req;
    Intent Want = Intent::Valid;
    std::set<int> Allowed;
    bool Auth = false;       // carries the thread's token
    bool JsonAnswer = true;  // the answer is the API's JSON
    bool Harvest = false;    // a 200 carries tokens of a hero to fuzz with
    bool Streamed = false;   // a large body: sent from a thread of its own
    bool Head = false;
    std::string Script;      // the script's name, which its answer repeats
    int64_t Gold = 0;        // the gold a valid addGold adds
};

// Every answer of a run: what failed (the first 60), the statuses and intents seen.
class Tally {
public:
    // The worker threads share one Tally, so each method takes the lock. Only the first 60 texts
    // are kept, but _failed counts on, and Clean goes by that count.
    void Fail(const std::string& what) {
        std::lock_guard lock(_mutex);
        if (_failures.size() < 60) _failures.push_back(what);
        ++_failed;
    }
    // RunFuzz passes status 0 for a request that got no whole answer, so "0x3" in the summary
    // means three of those.
    void Count(Intent want, int status) {
        std::lock_guard lock(_mutex);
        ++_requests;
        ++_byIntent[static_cast<int>(want)];
        ++_statuses[status];
    }
    size_t Requests() const {
        std::lock_guard lock(_mutex);
        return _requests;
    }
    std::string Failures() const {
        std::lock_guard lock(_mutex);
        std::string out = std::to_string(_failed) + " failed answers (seed " + std::to_string(SEED) + "):\n";
        for (const std::string& f : _failures) out += "  " + f + "\n";
        return out;
    }
    bool Clean() const {
        std::lock_guard lock(_mutex);
        return _failed == 0;
    }
    std::string Summary() const {
        std::lock_guard lock(_mutex);
        std::ostringstream o;
        o << _requests << " requests (intended valid " << _byIntent[0] << ", invalid " << _byIntent[1] << ", either " << _byIntent[2]
          << "); statuses:";
        for (auto [s, n] : _statuses) o << " " << s << "x" << n;
        return o.str();
    }

private:
    mutable std::mutex _mutex;
    std::vector<std::string> _failures;
    size_t _failed = 0, _requests = 0;
    size_t _byIntent[3] = {0, 0, 0};
    std::map<int, size_t> _statuses;
};

// Judges one answer against the case's intent and the API's conventions.
std::optional<std::string> Judge(const Case& c, const Answer& a) {
    // Gives the first rule the answer breaks, or nothing if it is right. No answer, and a 5xx,
    // fail under every intent; then the status is held against the intent, and only after that is
    // the body looked at.
    if (!a.Complete) return "no answer (" + a.Why + ")";
    const int s = a.Status;
    if (s >= 500 || s < 100) return "status " + std::to_string(s);
    switch (c.Want) {
    case Intent::Valid:
        if (!c.Allowed.count(s)) return "a valid request got " + std::to_string(s);
        break;
    case Intent::Invalid:
        if (s < 400 || s >= 500) return "an invalid request got " + std::to_string(s);
        break;
    case Intent::Either:
        if (!((s >= 200 && s < 300) || (s >= 400 && s < 500))) return "status " + std::to_string(s);
        break;
    }
    // An answer to HEAD has no body to parse, and the public pages are not JSON. Every other error
    // has to carry the two texts, even where the case would take any 4xx.
    if (c.JsonAnswer && !c.Head) {
        const json body = json::parse(a.Body, nullptr, false);
        if (!body.is_object()) return "the answer is not a JSON object";
        if (s >= 400 && (!body.contains("error") || !body["error"].is_string() || !body.contains("message") ||
                         !body["message"].is_string()))
            return "an error without \"error\" and \"message\"";
        if (!c.Script.empty() && s == 200 && body.value("functionName", "") != c.Script) return "a script's answer names another";
    }
    return std::nullopt;
}

// ---- the routes and their fields ---------------------------------------------------------------

enum class Kind { Ident, Choice, Text, Email, Password, Whole, Flag, Levels, EventBody };

// One member a route takes, in the terms the generators use: K chooses the wrong types and the
// refused contents, Lo and Hi the numbers just outside. MaxLen counts for Text only. The lengths
// of the other kinds are written into both BadContent and NastyIntent, which have to agree.
struct Field {
    std::string Name;
    Kind K;
    bool Required = true;
    int64_t Lo = 0, Hi = 0; // Whole and Levels: a range every valid body keeps within
    size_t MaxLen = 0;      // Text
};

// Belongs to one worker and so has no lock. Slot 0 of Sessions stays the thread's own hero:
// RunFuzz takes it at least half of the time, and Harvest replaces only the slots after it.
struct Pools {
    std::vector<std::string> Sessions; // tokens to fuzz with; the first is the thread's hero
    std::vector<std::string> Refresh;  // refresh tokens of heroes made by the fuzz
    int64_t GoldAdded = 0;             // what the valid addGold requests could add up to
    std::set<int64_t> AvoidNumbers;    // numbers the fuzz never sends (another hero's markers)
};

// Allowed, when it is not empty, takes the place of the route's set, because one route can have
// requests with different outcomes: a login may give 404 only when it asked for no account to be
// created.
struct Body {
    std::vector<std::pair<std::string, std::string>> Members; // name and raw value (JSON text; the text of a query)
    std::set<int> Allowed;
    int64_t Gold = 0;
};

// The entries below use designated initialisers, which C++ wants in the order of declaration, so a
// member cannot be moved without moving it there too. Weight is the route's share of the random
// cases. Valid makes a request the route has to take, and the generators then change or break that
// request.
struct Route {
    std::string Label, Method, Path;
    bool Auth = false;
    bool Query = false;       // the members go in the query, not a JSON body
    bool NoArgument = false;  // a script that takes no argument
    bool Idempotent = false;  // takes an Idempotency-Key
    bool Costly = false;      // hashes a password: few valid ones
    bool Harvest = false;
    bool JsonAnswer = true;
    int Weight = 10;
    std::vector<Field> Fields;
    std::set<int> Allowed;
    std::function<Body(Rng&, Pools&)> Valid;
};

const std::vector<std::string> EVENTS = {"StartedTutorial", "FinishedTutorial", "FailedTutorial", "StartedGameFromTutorial",
                                         "StartedGame",     "Defeat",           "Endgame",        "StartedQuest",
                                         "FailedQuest",     "FinishedQuest",    "PurchaseCharacter", "SelectedSkill"};
// A purchase has to name the item's own price, so each price is kept beside its item.
const std::vector<std::pair<std::string, int>> ITEMS = {{"Spartan", 50},  {"Scavenger", 75}, {"ForestWarrior", 100},
                                                        {"Healer", 150},  {"Witch", 150},    {"IceMage", 200},
                                                        {"Viking", 250},  {"DeathKnight", 300}, {"DragonMaster", 400}};
// Identifiers first, then display names. A valid request draws from the whole list and allows only
// a 200, so the server has to take both forms.
const std::vector<std::string> ACHIEVEMENTS = {
    "lay_on_hands", "fiery_cleanse", "gods_work", "they_will_burn", "leap_mastery", "lunge_mastery", "shield_mastery",
    "death_by_fire", "templars_verdict", "divine_duty", "inquisitor", "victory", "flawless_judgment", "fleeting_justice",
    "withheld_repentance", "chivalry", "zealot", "reserved_crusade", "relic_hunter", "the_loremaster", "fortitude",
    "grand_crusade", "the_valkyn", "Lay On Hands", "God's Work", "Templar's Verdict", "The Valkyn", "Leap Mastery"};
// Four identifiers, then the display names of the boards. Answers carry the display name, which is
// what Leak compares with.
const std::vector<std::string> BOARDS = {"stars_in_a_game", "total_stars", "tome_stage", "quests_completed",
                                         "Stars collected in a game", "Total stars collected",
                                         "Highest stage returning the Tome of Knowledge", "Quests Completed"};

// A random identifier: 1 to 128 printable ASCII characters, now and then a printable nasty.
std::string RandomIdent(Rng& g) {
    // A nasty string may have at most 121 bytes, because a '-' and six random characters follow:
    // 121 + 7 = 128, the longest identifier taken. An empty, longer or unprintable pick falls
    // through to plain random text.
    if (Chance(g, 0.15)) {
        const std::string& n = Pick(g, Nasties());
        if (!n.empty() && n.size() <= 121 && PrintableAscii(n)) return n + "-" + RandomText(g, 6, KEY_CHARS);
    }
    const size_t len = Chance(g, 0.05) ? 128 : static_cast<size_t>(Between(g, 1, 40));
    return RandomText(g, len, PRINTABLE);
}

int64_t RandomIn(Rng& g, int64_t lo, int64_t hi, const std::set<int64_t>& avoid) {
    for (;;) {
        // The edges come up often: lo with a chance of 0.2, hi with 0.16 (0.2 of the rest),
        // otherwise any value of the range. `avoid` has to leave at least one value free, or the
        // loop does not end.
        const int64_t v = Chance(g, 0.2) ? lo : Chance(g, 0.2) ? hi : Between(g, lo, hi);
        if (!avoid.count(v)) return v;
    }
}

// A valid member of an event's body.
std::string EventValue(Rng& g) {
    // Each branch gives JSON text of a type an event's member may have: a string of up to 256
    // characters, an integer, a float or a flag. Null, arrays and objects are left out, as
    // BadContent lists them among the refused ones.
    switch (Below(g, 6)) {
    case 0: return J(RandomText(g, Below(g, 257), PRINTABLE));
    case 1: return std::to_string(Between(g, INT64_MIN / 2, INT64_MAX / 2));
    case 2: return Pick(g, std::vector<std::string>{"1.5e300", "-0.0", "0.1", "-1e-300", "3.141592653589793"});
    case 3: return Chance(g, 0.5) ? "true" : "false";
    case 4: {
        const std::string& n = Pick(g, Nasties());
        return J(n.size() <= 256 ? n : n.substr(0, 256));
    }
    default: return "\"\\u00e9\\ud83d\\ude00\\u0000\"";
    }
}

const std::vector<Route>& Routes() {
    // Built once, at the first call, and not changed after, so a Draft can keep a pointer to a
    // Route and the worker threads can read the list without a lock.
    static const std::vector<Route> all = [] {
        std::vector<Route> r;
        const std::set<int> ok = {200};
        r.push_back({.Label = "custom login", .Method = "POST", .Path = "/v1/auth/custom", .Harvest = true,
                     .Fields = {{"customId", Kind::Ident}, {"createAccount", Kind::Flag, false}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         // A third of the requests each: without createAccount, with true, and
                         // with false. With false, an identifier nobody has used is a 404, so both
                         // answers are allowed then.
                         Body b{{{"customId", J(RandomIdent(g))}}, {200}};
                         const size_t c = Below(g, 3);
                         if (c == 1) b.Members.push_back({"createAccount", "true"});
                         if (c == 2) {
                             b.Members.push_back({"createAccount", "false"});
                             b.Allowed = {200, 404};
                         }
                         return b;
                     }});
        r.push_back({.Label = "device login", .Method = "POST", .Path = "/v1/auth/device", .Harvest = true,
                     .Fields = {{"deviceId", Kind::Ident}, {"createAccount", Kind::Flag, false}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         Body b{{{"deviceId", J(RandomIdent(g))}}, {200}};
                         if (Chance(g, 0.3)) {
                             b.Members.push_back({"createAccount", "false"});
                             b.Allowed = {200, 404};
                         }
                         return b;
                     }});
        // Each valid password costs the server a hash. That is why the weight is low and Costly is
        // set, which makes RandomCase spoil most of these requests with a fault.
        r.push_back({.Label = "register", .Method = "POST", .Path = "/v1/auth/register", .Costly = true, .Harvest = true, .Weight = 3,
                     .Fields = {{"email", Kind::Email}, {"password", Kind::Password}},
                     .Allowed = {200, 409, 429},
                     .Valid = [](Rng& g, Pools&) {
                         return Body{{{"email", J("Hero." + RandomText(g, 12, KEY_CHARS) + "@Fuzz.Example")},
                                      {"password", J(RandomText(g, static_cast<size_t>(Between(g, 8, 128)), PRINTABLE))}},
                                     {200, 409, 429}};
                     }});
        r.push_back({.Label = "e-mail login", .Method = "POST", .Path = "/v1/auth/email", .Costly = true, .Harvest = true, .Weight = 3,
                     .Fields = {{"email", Kind::Email}, {"password", Kind::Password}},
                     .Allowed = {200, 401, 429},
                     .Valid = [](Rng& g, Pools&) {
                         // The address is random and therefore mostly unknown, which is a 401. The
                         // blanks around it must not make the request a 400, so that status is not
                         // in the set.
                         return Body{{{"email", J(" hero." + RandomText(g, 8, KEY_CHARS) + "@fuzz.example ")},
                                      {"password", J(RandomText(g, static_cast<size_t>(Between(g, 8, 128)), PRINTABLE))}},
                                     {200, 401, 429}};
                     }});
        r.push_back({.Label = "refresh", .Method = "POST", .Path = "/v1/auth/refresh", .Harvest = true, .Weight = 5,
                     .Fields = {{"refreshToken", Kind::Text, true, 0, 0, 256}},
                     .Allowed = {200, 401},
                     .Valid = [](Rng& g, Pools& p) {
                         // A refresh uses its token up, so one taken from the pool is removed from
                         // it and has to give 200, while random text has to give 401. The token
                         // has left the pool even if the caller goes on to break the request.
                         if (!p.Refresh.empty() && Chance(g, 0.5)) {
                             const std::string t = p.Refresh.back();
                             p.Refresh.pop_back();
                             return Body{{{"refreshToken", J(t)}}, {200}};
                         }
                         return Body{{{"refreshToken", J(RandomText(g, Below(g, 257), PRINTABLE))}}, {401}};
                     }});
        r.push_back({.Label = "logout", .Method = "POST", .Path = "/v1/auth/logout", .Weight = 4,
                     .Fields = {{"refreshToken", Kind::Text, true, 0, 0, 256}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         return Body{{{"refreshToken", J(RandomText(g, Below(g, 257), PRINTABLE))}}, {200}};
                     }});
        r.push_back({.Label = "link device", .Method = "POST", .Path = "/v1/account/link-device", .Auth = true, .Weight = 6,
                     .Fields = {{"deviceId", Kind::Ident}, {"forceLink", Kind::Flag, false}},
                     .Allowed = {200, 409},
                     .Valid = [](Rng& g, Pools&) {
                         Body b{{{"deviceId", J(RandomIdent(g))}}, {200, 409}};
                         if (Chance(g, 0.5)) b.Members.push_back({"forceLink", Chance(g, 0.5) ? "true" : "false"});
                         return b;
                     }});
        for (const char* name : {"getGeneralData", "getStatistics"})
            r.push_back({.Label = std::string("script ") + name, .Method = "POST", .Path = std::string("/v1/scripts/") + name,
                         .Auth = true, .NoArgument = true, .Idempotent = true, .Weight = 6,
                         .Fields = {}, .Allowed = ok,
                         .Valid = [](Rng&, Pools&) { return Body{{}, {200}}; }});
        r.push_back({.Label = "script completedLevel", .Method = "POST", .Path = "/v1/scripts/completedLevel", .Auth = true,
                     .Idempotent = true,
                     .Fields = {{"name", Kind::Choice}, {"levels", Kind::Levels, true, -6, QUEST_AMOUNT}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         // Quests run from 1 to 457 and tutorials from -1 to -6, and one list
                         // never mixes them. Three lists in a hundred have 1,000 entries, the most
                         // that is taken; BadContent has one of 1,001.
                         const bool quest = Chance(g, 0.6);
                         const size_t n = Chance(g, 0.03) ? 1000 : static_cast<size_t>(Between(g, 1, 8));
                         std::string levels = "[";
                         for (size_t i = 0; i < n; ++i)
                             levels += (i ? "," : "") + std::to_string(quest ? RandomIn(g, 1, QUEST_AMOUNT, {}) : RandomIn(g, -6, -1, {}));
                         return Body{{{"name", quest ? "\"quest\"" : "\"tutorial\""}, {"levels", levels + "]"}}, {200}};
                     }});
        r.push_back({.Label = "script addToStreak", .Method = "POST", .Path = "/v1/scripts/addToStreak", .Auth = true, .Idempotent = true,
                     .Fields = {{"reset", Kind::Flag}, {"dailyId", Kind::Whole, true, 0, QUEST_AMOUNT}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         return Body{{{"reset", Chance(g, 0.5) ? "true" : "false"}, {"dailyId", std::to_string(RandomIn(g, 0, QUEST_AMOUNT, {}))}},
                                     {200}};
                     }});
        r.push_back({.Label = "script updateStatistic", .Method = "POST", .Path = "/v1/scripts/updateStatistic", .Auth = true,
                     .Idempotent = true,
                     .Fields = {{"name", Kind::Choice}, {"amount", Kind::Whole, true, 0, 1000}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         // gamesPlayed stays at 10 or less, while kills go up to 1,000. The Field
                         // above declares the wider range, so 1,001, the first number OutOfRange
                         // makes above it, lies beyond both.
                         const bool kills = Chance(g, 0.5);
                         return Body{{{"name", kills ? "\"kills\"" : "\"gamesPlayed\""},
                                      {"amount", std::to_string(RandomIn(g, 0, kills ? 1000 : 10, {}))}},
                                     {200}};
                     }});
        r.push_back({.Label = "script addGold", .Method = "POST", .Path = "/v1/scripts/addGold", .Auth = true, .Idempotent = true,
                     .Fields = {{"amount", Kind::Whole, true, 0, 1000}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools& p) {
                         // The amount travels from here through Draft and Case into the worker's
                         // GoldAdded, from which the isolation test works out how much gold the
                         // fuzz could have given anyone.
                         const int64_t amount = RandomIn(g, 0, 1000, p.AvoidNumbers);
                         Body b{{{"amount", std::to_string(amount)}}, {200}};
                         b.Gold = amount;
                         return b;
                     }});
        r.push_back({.Label = "event", .Method = "POST", .Path = "/v1/events", .Auth = true,
                     .Fields = {{"name", Kind::Choice}, {"body", Kind::EventBody, false}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         Body b{{{"name", J(Pick(g, EVENTS))}}, {200}};
                         // One event in four has no body, one has null, and two have an object of
                         // up to five members or, now and then, of 16, the most that is taken.
                         const size_t c = Below(g, 4);
                         if (c == 1) b.Members.push_back({"body", "null"});
                         if (c >= 2) {
                             std::string o = "{";
                             const size_t n = Chance(g, 0.1) ? 16 : Below(g, 6);
                             // A set, so that no key comes twice: a duplicate would leave the
                             // outcome open, and this request has to be valid.
                             std::set<std::string> keys;
                             while (keys.size() < n) keys.insert(RandomText(g, static_cast<size_t>(Between(g, 1, 64)), KEY_CHARS));
                             size_t i = 0;
                             // With 16 members each value may take 3000 / 16 = 187 bytes, and a
                             // longer one is replaced by 1. With 16 keys of up to 64 characters,
                             // their quotes, colons, commas and the braces, the object has at most
                             // 4,081 bytes.
                             size_t budget = 3000; // under the 4 KiB of the whole
                             for (const std::string& k : keys) {
                                 std::string v = EventValue(g);
                                 if (v.size() > budget / std::max<size_t>(1, n)) v = "1";
                                 o += (i++ ? "," : "") + J(k) + ":" + v;
                             }
                             b.Members.push_back({"body", o + "}"});
                         }
                         return b;
                     }});
        r.push_back({.Label = "purchase", .Method = "POST", .Path = "/v1/purchase", .Auth = true, .Idempotent = true,
                     .Fields = {{"itemId", Kind::Choice}, {"price", Kind::Whole, true, 0, 1'000'000'000}, {"currency", Kind::Choice}},
                     .Allowed = {200, 402, 409},
                     .Valid = [](Rng& g, Pools&) {
                         // Item and price are drawn as a pair, since another price would be
                         // refused. Whether this hero has the gold is not known here, so 402 and
                         // 409 are allowed beside 200.
                         const auto& [item, price] = Pick(g, ITEMS);
                         return Body{{{"itemId", J(item)}, {"price", std::to_string(price)}, {"currency", "\"GC\""}}, {200, 402, 409}};
                     }});
        r.push_back({.Label = "achievement unlock", .Method = "POST", .Path = "/v1/achievements/unlock", .Auth = true,
                     .Fields = {{"name", Kind::Choice}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) { return Body{{{"name", J(Pick(g, ACHIEVEMENTS))}}, {200}}; }});
        r.push_back({.Label = "achievement progress", .Method = "POST", .Path = "/v1/achievements/progress", .Auth = true,
                     .Fields = {{"name", Kind::Choice}, {"steps", Kind::Whole, true, 1, 10000}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         return Body{{{"name", J(Pick(g, ACHIEVEMENTS))}, {"steps", std::to_string(RandomIn(g, 1, 10000, {}))}}, {200}};
                     }});
        r.push_back({.Label = "score report", .Method = "POST", .Path = "/v1/leaderboards/score", .Auth = true,
                     .Fields = {{"board", Kind::Choice}, {"score", Kind::Whole, true, 0, 1'000'000'000}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools& p) {
                         return Body{{{"board", J(Pick(g, BOARDS))}, {"score", std::to_string(RandomIn(g, 0, 1'000'000'000, p.AvoidNumbers))}},
                                     {200}};
                     }});
        r.push_back({.Label = "own score", .Method = "GET", .Path = "/v1/leaderboards/score", .Auth = true, .Query = true,
                     .Fields = {{"board", Kind::Choice}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) { return Body{{{"board", Pick(g, BOARDS)}}, {200}}; }});
        r.push_back({.Label = "top", .Method = "GET", .Path = "/v1/leaderboards/top", .Query = true,
                     .Fields = {{"board", Kind::Choice}, {"limit", Kind::Whole, false, 1, 100}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         Body b{{{"board", Pick(g, BOARDS)}}, {200}};
                         if (Chance(g, 0.7)) b.Members.push_back({"limit", std::to_string(RandomIn(g, 1, 100, {}))});
                         return b;
                     }});
        r.push_back({.Label = "around", .Method = "GET", .Path = "/v1/leaderboards/around", .Auth = true, .Query = true,
                     .Fields = {{"board", Kind::Choice}, {"count", Kind::Whole, false, 1, 25}},
                     .Allowed = ok,
                     .Valid = [](Rng& g, Pools&) {
                         Body b{{{"board", Pick(g, BOARDS)}}, {200}};
                         if (Chance(g, 0.7)) b.Members.push_back({"count", std::to_string(RandomIn(g, 1, 25, {}))});
                         return b;
                     }});
        for (const char* path : {"/v1/inventory", "/v1/achievements"})
            r.push_back({.Label = std::string("GET ") + path, .Method = "GET", .Path = path, .Auth = true, .Query = true, .Weight = 6,
                         .Fields = {}, .Allowed = ok, .Valid = [](Rng&, Pools&) { return Body{{}, {200}}; }});
        for (const char* path : {"/v1/catalogue", "/healthz"})
            r.push_back({.Label = std::string("GET ") + path, .Method = "GET", .Path = path, .Query = true, .Weight = 3,
                         .Fields = {}, .Allowed = ok, .Valid = [](Rng&, Pools&) { return Body{{}, {200}}; }});
        return r;
    }();
    return all;
}

// Raw JSON values of another type than the field's.
std::vector<std::string> WrongTypes(Kind k) {
    // For a whole number 1.0 and 1e2 count as the wrong type: nlohmann reads them as floats, and
    // the API wants an integer. No list may be empty, because Systematic takes the first entry for
    // its duplicate keys and RandomCase picks one.
    switch (k) {
    case Kind::Whole: return {"\"1\"", "true", "null", "[]", "{}", "1.5", "1.0", "1e2", "-0.0", "[1]", "\"\"", "\"NaN\""};
    case Kind::Flag: return {"1", "0", "\"true\"", "\"false\"", "null", "[]", "{}", "[true]", "\"yes\""};
    case Kind::Levels: return {"1", "\"[1]\"", "{}", "null", "true", "[1.5]", "[\"1\"]", "[null]", "[[1]]", "[true]", "[{}]"};
    case Kind::EventBody: return {"1", "\"x\"", "[]", "true", "false", "[{}]", "0", "\"{}\""};
    default: return {"1", "-1", "true", "false", "null", "[]", "{}", "[\"x\"]", "1.5", "{\"a\":\"b\"}"};
    }
}

// Integers out of [lo, hi]: the neighbours, int64's edges and what lies beyond them.
std::vector<std::string> OutOfRange(int64_t lo, int64_t hi) {
    // The two neighbours have to stay in front, as the Levels branch of BadContent skips exactly
    // the first two. lo and hi must not be the edges of int64 themselves, or lo - 1 and hi + 1
    // would overflow.
    std::vector<std::string> v = {std::to_string(lo - 1), std::to_string(hi + 1), "-9223372036854775808", "9223372036854775807",
                                  "9223372036854775808", "-9223372036854775809", "18446744073709551615", "18446744073709551616",
                                  "123456789012345678901234567890", "1" + std::string(400, '0'), "-" + std::string(40, '9'),
                                  "1e400", "-1e400"};
    return v;
}

// Raw JSON values of the field's type that it refuses.
std::vector<std::string> BadContent(const Field& f) {
    switch (f.K) {
    case Kind::Ident:
        return {"\"\"", J(std::string(129, 'a')), "\"\\u0001x\"", "\"x\\u007f\"", "\"caf\\u00e9\"", "\"\\u0000\"", "\"tab\\there\"",
                "\"\\ud83d\\ude00\"", "\"line\\nbreak\""};
    case Kind::Choice: return {"\"\"", J(std::string(200, 'q')), "\"TOTAL_STARS\"", "\" victory\"", "\"quest\\u0000\"", "\"gc\""};
    case Kind::Text: return {J(std::string(f.MaxLen + 1, 'r')), J(std::string(4000, 'r'))};
    case Kind::Email:
        return {"\"\"", "\"no-at-sign\"", "\"a@b\"", "\"@x.io\"", "\"a@@b.io\"", "\"a b@c.io\"", "\"a@b.io.\"", "\"a@.io\"",
                J(std::string(250, 'a') + "@x.io"), "\"a\\u0000@b.io\"", "\"a@b\\u0001.io\""};
    case Kind::Password: return {"\"\"", "\"short\"", "\"1234567\"", J(std::string(129, 'p'))};
    case Kind::Whole: {
        std::vector<std::string> v;
        for (const std::string& n : OutOfRange(f.Lo, f.Hi)) v.push_back(n);
        return v;
    }
    case Kind::Levels: {
        std::vector<std::string> v = {"[]", "[0]", "[-7]", "[" + std::to_string(QUEST_AMOUNT + 1) + "]", "[1,\"x\"]", "[1,0]"};
        const auto edges = OutOfRange(0, 0);
        for (size_t i = 2; i < edges.size(); ++i) v.push_back("[" + edges[i] + "]"); // past the neighbours, -1 and 1
        std::string many = "[";
        for (int i = 0; i < 1001; ++i) many += i ? ",-1" : "-1";
        v.push_back(many + "]");
        return v;
    }
    case Kind::EventBody: {
        // seventeen has one member too many. large keeps every rule for a single member, with 16
        // of them and values of 256 characters, and breaks only the limit of the whole: its values
        // alone are 16 x 256 = 4,096 bytes.
        std::string seventeen = "{", large = "{";
        for (int i = 0; i < 17; ++i) seventeen += (i ? "," : "") + J("k" + std::to_string(i)) + ":1";
        for (int i = 0; i < 16; ++i) large += (i ? "," : "") + J("k" + std::to_string(i)) + ":" + J(std::string(256, 'v'));
        return {seventeen + "}", large + "}", "{\"a\":null}", "{\"a\":{}}", "{\"a\":[1]}", "{\"\":1}", "{" + J(std::string(65, 'k')) + ":1}",
                "{\"a\":" + J(std::string(257, 'v')) + "}"};
    }
    // No boolean is refused for its content, so there is nothing to list. RandomCase sees the
    // empty list and draws another case.
    case Kind::Flag: return {};
    }
    return {};
}

// What a nasty string does to a field of this kind.
Intent NastyIntent(const Field& f, const std::string& s) {
    // Identifiers are judged by length and characters, texts and passwords by length alone, with
    // the same limits as in BadContent. For the kinds left to the default, no nasty string is an
    // allowed value, so a new one that happened to be a board or an item name would need a case
    // here.
    switch (f.K) {
    case Kind::Ident: return !s.empty() && s.size() <= 128 && PrintableAscii(s) ? Intent::Valid : Intent::Invalid;
    case Kind::Text: return s.size() <= f.MaxLen ? Intent::Valid : Intent::Invalid;
    case Kind::Password: return s.size() >= 8 && s.size() <= 128 ? Intent::Valid : Intent::Invalid;
    default: return Intent::Invalid;
    }
}

// A JSON value for an extra member: anything, nested a little.
std::string RandomJson(Rng& g, int depth = 0) {
    // Arrays and objects are the last two choices, which can no longer come up once depth is over
    // 3. At most four of them stand inside each other, so the recursion ends and the nesting stays
    // within what Systematic expects to be served.
    switch (Below(g, depth > 3 ? 5 : 7)) {
    case 0: return "null";
    case 1: return Chance(g, 0.5) ? "true" : "false";
    case 2: return std::to_string(Between(g, INT64_MIN, INT64_MAX));
    case 3: return J(Pick(g, Nasties()));
    case 4: return "-1.25e-7";
    case 5: {
        std::string a = "[";
        for (size_t i = 0, n = Below(g, 4); i < n; ++i) a += (i ? "," : "") + RandomJson(g, depth + 1);
        return a + "]";
    }
    default: {
        std::string o = "{";
        for (size_t i = 0, n = Below(g, 4); i < n; ++i) o += (i ? "," : "") + J("k" + std::to_string(i)) + ":" + RandomJson(g, depth + 1);
        return o + "}";
    }
    }
}

// ---- turning a route into requests -------------------------------------------------------------

struct Draft {
    // A request that can still be changed. Start fills it from a route, the generators alter it
    // and say through Refuse, Unsure or Note what that does to the expected answer, and Finish
    // makes a Case of it. The pointer holds because the list behind Routes lives as long as the
    // program.
    const Route* R = nullptr;
    std::string Label;
    std::string Path;
    std::vector<std::pair<std::string, std::string>> Members;
    std::optional<std::string> RawBody; // replaces the rendered members
    std::vector<std::string> Headers;
    std::string ExtraQuery;             // appended to the query as it is
    Intent Want = Intent::Valid;
    std::set<int> Allowed;
    bool NoToken = false, Streamed = false, Head = false;
    std::string Method;
    int64_t Gold = 0;

    void Refuse(const std::string& why) {
        // Final: neither Unsure nor Note takes it back. Systematic relies on this when it spoils
        // the password first and makes its other change afterwards.
        Want = Intent::Invalid;
        Label += " / " + why;
    }
    void Unsure(const std::string& why) {
        // A refused draft stays refused, since an open question about one part does not make up
        // for a fault in another.
        if (Want != Intent::Invalid) Want = Intent::Either;
        Label += " / " + why;
    }
    // Names a change that must make no difference: a valid draft is still expected to be served.
    void Note(const std::string& what) { Label += " / " + what; }
};

Draft Start(const Route& r, Rng& g, Pools& p) {
    // Making the valid request may already take a refresh token out of the pools. About three in
    // ten requests get an Idempotency-Key on the routes that take one, so a case about keys has to
    // call DropKey before adding its own.
    Body b = r.Valid(g, p);
    Draft d;
    d.R = &r;
    d.Label = r.Label;
    d.Path = r.Path;
    d.Method = r.Method;
    d.Members = std::move(b.Members);
    d.Allowed = b.Allowed.empty() ? r.Allowed : b.Allowed;
    d.Gold = b.Gold;
    if (r.Idempotent && Chance(g, 0.3)) d.Headers.push_back("Idempotency-Key: " + RandomText(g, static_cast<size_t>(Between(g, 1, 64)), KEY_CHARS));
    return d;
}

// Names are escaped here but values are not: they are JSON text already, right or wrong, and go in
// as they stand. A name that comes twice is written twice, which the duplicate key cases need.
std::string RenderObject(const std::vector<std::pair<std::string, std::string>>& members) {
    std::string o = "{";
    for (size_t i = 0; i < members.size(); ++i) o += (i ? "," : "") + J(members[i].first) + ":" + members[i].second;
    return o + "}";
}

Case Finish(const Draft& d) {
    // Settles what the draft leaves open. On a query route the members are encoded into the
    // address; on the others they become a JSON object, unless RawBody takes its place. What Judge
    // needs is copied from the draft or from its route.
    Case c;
    c.Label = d.Label;
    c.Want = d.Want;
    c.Allowed = d.Allowed;
    c.Auth = d.R->Auth && !d.NoToken;
    c.JsonAnswer = d.R->JsonAnswer;
    c.Harvest = d.R->Harvest;
    c.Streamed = d.Streamed;
    c.Head = d.Head;
    c.Gold = d.Want == Intent::Invalid ? 0 : d.Gold; // what it may add, taken or not
    // The script's name is expected back only if the path was left alone. "/v1/scripts/" is 12
    // characters, so "/v1/scripts/addGold" gives "addGold".
    if (d.R->Path.rfind("/v1/scripts/", 0) == 0 && d.Path == d.R->Path) c.Script = d.R->Path.substr(12);
    c.Req.Method = d.Method;
    c.Req.Headers = d.Headers;
    std::string target = d.Path;
    if (d.R->Query) {
        std::string q;
        for (const auto& [k, v] : d.Members) q += (q.empty() ? "" : "&") + Encode(k) + "=" + Encode(v);
        if (!d.ExtraQuery.empty()) q += (q.empty() ? "" : "&") + d.ExtraQuery;
        if (!q.empty()) target += "?" + q;
        if (d.RawBody) c.Req.Body = *d.RawBody;
    } else {
        if (!d.ExtraQuery.empty()) target += "?" + d.ExtraQuery;
        // A script without an argument is sent an empty body rather than {}, unless a case has
        // added a member.
        c.Req.Body = d.RawBody ? *d.RawBody : (d.R->NoArgument && d.Members.empty() ? std::string() : RenderObject(d.Members));
        // A type the draft has set is kept and found in any letter case; a second Content-Type
        // line would leave open which of the two counts.
        if (std::none_of(d.Headers.begin(), d.Headers.end(), [](const std::string& h) { return Lower(h).rfind("content-type:", 0) == 0; }))
            c.Req.Headers.push_back("Content-Type: application/json");
    }
    c.Req.Target = target;
    return c;
}

void DropKey(Draft& d) {
    d.Headers.erase(std::remove_if(d.Headers.begin(), d.Headers.end(), [](auto& h) { return h.rfind("Idempotency-Key", 0) == 0; }),
                    d.Headers.end());
}

const Field* FieldNamed(const Route& r, const std::string& name) {
    for (const Field& f : r.Fields)
        if (f.Name == name) return &f;
    return nullptr;
}

// A number in a query is text: "1" is the number 1, and an empty one is the default.
bool QueryTextValid(const Field& f, const std::string& text) {
    // Only a whole number can be valid as text here; for the other kinds the caller treats the
    // text as wrong. More than six digits are turned away before stoll, which therefore cannot
    // overflow. For a limit of 1 to 100, "100" passes, while "0", "101" and "+1" do not.
    if (f.K != Kind::Whole) return false;
    if (text.empty()) return true;
    if (text.size() > 6 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    const int64_t n = std::stoll(text);
    return n >= f.Lo && n <= f.Hi;
}

void SetMember(Draft& d, const std::string& name, const std::string& raw) {
    // Replaces the first member of that name where it stands, or adds one at the end, so the order
    // of the others is kept. `raw` is JSON text for a body and plain text for a query.
    for (auto& [k, v] : d.Members)
        if (k == name) {
            v = raw;
            return;
        }
    d.Members.push_back({name, raw});
}

// A JSON text that is not a JSON value (or not one nlohmann takes), of many kinds.
std::vector<std::pair<std::string, std::string>> BrokenJson(const std::string& valid) {
    // `valid` has to be a rendered object, as several cases add to it or cut it. The trailing
    // comma goes in before the last brace: {"a":1} becomes {"a":1,} and {} becomes {,}. The two
    // deep ones are built apart, being far over the limit for a body.
    std::string unbalanced(100000, '[');
    std::string objects;
    for (int i = 0; i < 20000; ++i) objects += "{\"a\":";
    // The UTF-16 BOM has to stay last: RandomCase leaves out the last entry, and Systematic knows
    // it by its label as the one case that may also be served.
    std::vector<std::pair<std::string, std::string>> v = {
        {"100,000 [", unbalanced},
        {"20,000 open objects", objects},
        {"NaN", "{\"x\":NaN}"},
        {"Infinity", "{\"x\":Infinity}"},
        {"-Infinity", "{\"x\":-Infinity}"},
        {"nan", "{\"x\":nan}"},
        {"undefined", "{\"x\":undefined}"},
        {"trailing comma", valid.size() > 2 ? valid.substr(0, valid.size() - 1) + ",}" : "{,}"},
        {"comment", "/* a comment */" + valid},
        {"line comment", "// hello\n" + valid},
        {"single quotes", "{'customId':'x'}"},
        {"unquoted key", "{customId:\"x\"}"},
        {"two objects", valid + valid},
        {"trailing garbage", valid + " x"},
        {"leading zero", "{\"amount\":01}"},
        {"plus sign", "{\"amount\":+1}"},
        {"hex number", "{\"amount\":0x10}"},
        {"bare minus", "{\"amount\":-}"},
        {"exponent without digits", "{\"amount\":1e}"},
        {"raw NUL", Lit("{\"a\":1,\0}")},
        {"raw control in string", "{\"customId\":\"a\x01" "b\"}"},
        {"raw newline in string", "{\"customId\":\"a\nb\"}"},
        {"bad escape", "{\"customId\":\"\\q\"}"},
        {"short unicode escape", "{\"customId\":\"\\u12\"}"},
        {"lone high surrogate", "{\"customId\":\"\\ud800\"}"},
        {"lone low surrogate", "{\"customId\":\"\\udc00x\"}"},
        {"surrogate then letter", "{\"customId\":\"\\ud800\\u0041\"}"},
        {"0xff byte", "{\"customId\":\"\xff\"}"},
        {"overlong slash", "{\"customId\":\"\xc0\xaf\"}"},
        {"encoded surrogate", "{\"customId\":\"\xed\xa0\x80\"}"},
        {"truncated sequence", "{\"customId\":\"\xe2\x82\"}"},
        {"beyond U+10FFFF", "{\"customId\":\"\xf4\x90\x80\x80\"}"},
        {"lone continuation", "{\"customId\":\"\x80\"}"},
        {"0xff in a key", "{\"\xff\":1}"},
        {"unclosed string", "{\"customId\":\"abc"},
        {"unclosed object", "{\"customId\":\"abc\""},
        {"only a brace", "{"},
        {"only a closing brace", "}"},
        {"closers first", std::string(40, ']') + std::string(40, '[')},
        {"UTF-16 BOM", Lit("\xff\xfe{\x00}\x00")},
    };
    return v;
}

// Values a body may hold instead of an object.
std::vector<std::pair<std::string, std::string>> NotObjects(const std::string& valid) {
    return {{"null", "null"}, {"an empty array", "[]"}, {"a number", "1"}, {"a string", "\"{}\""}, {"true", "true"},
            {"the object in an array", "[" + valid + "]"}, {"a negative", "-5"}, {"a float", "2.5"}};
}

// Every systematic case of one route: each field's wrong types, refused contents, out-of-range
// numbers and nasties, each field missing, and each way of breaking the body.
std::vector<Case> Systematic(const Route& r, Rng& g, Pools& p) {
    // Each case starts from a fresh base() and makes one change to it, so the label of a failure
    // names the cause. The cases are only collected here and sent later, so none can depend on the
    // answer to another.
    std::vector<Case> out;
    // A password is hashed only once the rest of the body passed, and a hash takes a worker for
    // a third of a second: on the routes that hash, the cases for the rest carry a short one.
    auto base = [&](bool hashed = false) {
        Draft d = Start(r, g, p);
        // The short password makes the draft invalid before the caller's change. On these routes
        // the other cases therefore show that a 4xx comes back, and not which of the two faults
        // brought it.
        if (r.Costly && !hashed) {
            SetMember(d, "password", "\"short\"");
            d.Refuse("a short password");
        }
        return d;
    };
    auto add = [&](Draft d) { out.push_back(Finish(d)); };
    // The valid request itself, several times.
    for (int i = 0; i < (r.Costly ? 1 : 3); ++i) add(base(true));

    for (const Field& f : r.Fields) {
        for (const std::string& v : WrongTypes(f.K)) {
            Draft d = base();
            if (r.Query) {
                // A query holds only text: the wrong type is that text.
                const std::string text = v.size() >= 2 && v.front() == '"' ? v.substr(1, v.size() - 2) : v;
                SetMember(d, f.Name, text);
                if (QueryTextValid(f, text)) d.Note(f.Name + " = " + text);
                else d.Refuse(f.Name + " = " + text);
            } else {
                SetMember(d, f.Name, v);
                d.Refuse(f.Name + " as " + v);
            }
            add(d);
        }
        for (const std::string& v : BadContent(f)) {
            Draft d = base();
            if (r.Query) {
                // The contents are listed as JSON text. For a query the quotes and escapes have to
                // be undone, or the server would get the quotes as a part of the value.
                std::string text = v.size() >= 2 && v.front() == '"' ? json::parse(v).get<std::string>() : v;
                SetMember(d, f.Name, text);
            } else SetMember(d, f.Name, v);
            d.Refuse(f.Name + " = " + Show(v, 40));
            add(d);
        }
        if (f.K == Kind::Ident || f.K == Kind::Choice || f.K == Kind::Text || f.K == Kind::Email || f.K == Kind::Password)
            for (size_t k = 0; k < Nasties().size(); ++k) {
                const std::string& n = Nasties()[k];
                if (f.K == Kind::Password && k % 4 != 0) continue; // each one hashed
                Draft d = base(f.K == Kind::Password);
                SetMember(d, f.Name, r.Query ? n : J(n));
                const Intent want = NastyIntent(f, n);
                if (want == Intent::Invalid) d.Refuse(f.Name + " = " + Show(n, 40));
                else d.Note(f.Name + " = " + Show(n, 40));
                // As a refresh token, a nasty string of allowed length is well formed but was
                // never given out, so the answer has to be 401 and never 200.
                if (want == Intent::Valid && f.K == Kind::Text && r.Path == "/v1/auth/refresh") d.Allowed = {401};
                add(d);
            }
        {
            Draft d = base();
            d.Members.erase(std::remove_if(d.Members.begin(), d.Members.end(), [&](auto& m) { return m.first == f.Name; }), d.Members.end());
            // A request without an optional field stays valid and has to be served with the
            // default.
            if (f.Required) d.Refuse("no " + f.Name);
            else d.Note("no " + f.Name);
            add(d);
        }
        if (!r.Query) {
            // Duplicate keys: RFC 8259 leaves the meaning open.
            for (const std::string& bad : {WrongTypes(f.K).front()}) {
                Draft d = base();
                auto valid = std::find_if(d.Members.begin(), d.Members.end(), [&](auto& m) { return m.first == f.Name; });
                // An optional member may be absent from this draw, and without the valid one there
                // is no duplicate to make.
                if (valid == d.Members.end()) continue;
                d.Members.push_back({f.Name, bad});
                d.Unsure("duplicate " + f.Name + " (valid first)");
                add(d);
                Draft e = base();
                auto it = std::find_if(e.Members.begin(), e.Members.end(), [&](auto& m) { return m.first == f.Name; });
                e.Members.insert(it, {f.Name, bad});
                e.Unsure("duplicate " + f.Name + " (valid last)");
                add(e);
            }
        }
    }

    if (!r.Query) {
        // One rendered object is the base of the broken, wrapped, cut and marked bodies below. On
        // the routes that hash a password it carries the short one.
        const std::string valid = RenderObject(base().Members);
        for (const auto& [label, text] : BrokenJson(valid)) {
            Draft d = base();
            d.RawBody = text;
            if (label == "UTF-16 BOM") d.Unsure(label);
            else d.Refuse(label);
            add(d);
        }
        for (const auto& [label, text] : NotObjects(valid)) {
            Draft d = base();
            d.RawBody = text;
            if (r.NoArgument) d.Unsure(label + " as the argument");
            else d.Refuse(label);
            add(d);
        }
        for (const char* empty : {"", " \r\n\t "}) {
            Draft d = base();
            d.RawBody = empty;
            if (r.NoArgument) d.Note("an empty argument");
            else d.Refuse("an empty body");
            add(d);
        }
        for (size_t cut : {size_t{1}, valid.size() / 2, valid.size() - 1}) {
            // A cut at 0 would be the empty body, which is tested above, and the full length is no
            // cut at all. For {} the three cuts all fall on 1, and the same text is sent three
            // times.
            if (cut == 0 || cut >= valid.size()) continue;
            Draft d = base();
            d.RawBody = valid.substr(0, cut);
            d.Refuse("cut at " + std::to_string(cut));
            add(d);
        }
        {
            // A UTF-8 byte order mark: nlohmann skips it, RFC 8259 lets a parser refuse it.
            Draft d = base();
            d.RawBody = "\xef\xbb\xbf" + valid;
            d.Unsure("UTF-8 BOM");
            add(d);
        }
        // Nesting in an extra member: shallow is plain JSON, deep is refused or taken.
        for (int depth : {4, 8, 31, 40, 20000}) {
            Draft d = base();
            // Every bracket opened is closed, so the text is proper JSON at any depth and only the
            // depth itself can be refused.
            d.Members.push_back({"zz_deep", std::string(static_cast<size_t>(depth), '[') + std::string(static_cast<size_t>(depth), ']')});
            if (depth <= 8) d.Note("nested " + std::to_string(depth));
            else d.Unsure("nested " + std::to_string(depth));
            add(d);
        }
        for (const std::string& huge : {std::string("1e400"), "1" + std::string(400, '0'), std::string("18446744073709551616"),
                                        std::string("-1e-400"), std::string("0.") + std::string(500, '1')}) {
            Draft d = base();
            // In a member that is none of the route's fields, so only the number is in question: a
            // parser may take it, round it or refuse it.
            d.Members.push_back({"zz_number", huge});
            d.Unsure("extra number " + Show(huge, 20));
            add(d);
        }
        for (const std::string& extra : {std::string("customid"), std::string("__proto__"), std::string("constructor"),
                                         std::string("zz\\u0000"), std::string("")}) {
            Draft d = base();
            d.Members.push_back({extra, J(Pick(g, Nasties()))});
            d.Note("extra member " + Show(extra, 20));
            add(d);
        }
        {
            // A megabyte string: over the 64 KiB of a JSON body.
            Draft d = base();
            d.Members.push_back({"zz_huge", J(std::string(1 << 20, 'x'))});
            d.Refuse("a 1 MiB string");
            // Sent from a thread of its own, because the server may refuse the request and stop
            // reading long before the MiB is through; sending it all before reading could block or
            // lose the answer.
            d.Streamed = true;
            add(d);
        }
        {
            // At the limit and one byte over: whitespace pads the object.
            Draft at = base();
            // For an object of n bytes the parts are the brace, 65,536 - n blanks and the n - 1
            // bytes after the brace, together 65,536. One blank more makes the case that is
            // refused.
            const std::string body = RenderObject(at.Members);
            at.RawBody = "{" + std::string(64 * 1024 - body.size(), ' ') + body.substr(1);
            at.Note("exactly 64 KiB");
            add(at);
            Draft over = base();
            over.RawBody = "{" + std::string(64 * 1024 + 1 - body.size(), ' ') + body.substr(1);
            over.Refuse("64 KiB + 1");
            add(over);
        }
        for (const char* type : {"text/plain", "application/x-www-form-urlencoded", "application/json; charset=latin1", "image/gif"}) {
            Draft d = base();
            d.Headers.push_back(std::string("Content-Type: ") + type);
            d.Unsure(std::string("Content-Type ") + type);
            add(d);
        }
    } else {
        for (const std::string& junk : {std::string("zz=") + Encode("' OR 1=1 --"), std::string("&&&"), std::string("board"),
                                         std::string("=x"), std::string("%zz=1"), std::string("a[]=1&a[]=2")}) {
            Draft d = base();
            // Sent as it stands, without encoding. On routes with fields, a second board without a
            // value or a value without a name may be refused or not; on the routes without fields
            // the whole query has to be ignored.
            d.ExtraQuery = junk;
            if (!r.Fields.empty() && (junk == "board" || junk == "=x")) d.Unsure("query " + junk);
            else d.Note("query " + junk);
            add(d);
        }
        if (FieldNamed(r, "board")) {
            for (const std::string& raw : {std::string("%"), std::string("%zz"), std::string("%0"), std::string("%ff%fe"), std::string("%00"),
                                           std::string("%2e%2e%2f%2e%2e%2fetc%2fpasswd"), std::string("..%2f..%2fvalkyn.db")}) {
                Draft d = base();
                // The valid board is taken out first, so that the raw one is the only board the
                // server sees.
                d.Members.erase(std::remove_if(d.Members.begin(), d.Members.end(), [](auto& m) { return m.first == "board"; }), d.Members.end());
                d.ExtraQuery = "board=" + raw;
                d.Refuse("board=" + raw);
                add(d);
            }
            Draft dup = base();
            dup.ExtraQuery = "board=" + Encode("' OR 1=1 --");
            dup.Unsure("a second board");
            add(dup);
        }
        for (const Field& f : r.Fields)
            if (f.K == Kind::Whole)
                for (const std::string& n : Nasties()) {
                    Draft d = base();
                    SetMember(d, f.Name, n);
                    // Of the nasty strings only the empty one passes for a number, as it stands
                    // for the default.
                    if (QueryTextValid(f, n)) d.Note(f.Name + " empty");
                    else d.Refuse(f.Name + " = " + Show(n, 40));
                    add(d);
                }
        for (const Field& f : r.Fields)
            if (f.K == Kind::Whole)
                for (const std::string& text : {std::string(" 1"), std::string("1 "), std::string("+1"), std::string("1.0"), std::string("0x10"),
                                                std::string("1e2"), std::string("-0")}) {
                    Draft d = base();
                    SetMember(d, f.Name, text);
                    d.Refuse(f.Name + "=" + text);
                    add(d);
                }
    }

    if (r.Idempotent)
        for (const std::string& key : {std::string(""), std::string(65, 'k'), std::string("a b"), std::string("a/b"), std::string("' OR 1=1 --"),
                                       std::string("\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87"), std::string("key;drop"), std::string("%00")}) {
            Draft d = base();
            // Without this a random key from Start could stand before the one under test, and the
            // server might judge that one.
            DropKey(d);
            d.Headers.push_back("Idempotency-Key: " + key);
            // A header without a value counts as none: the request then has no key.
            if (key.empty()) d.Unsure("an empty Idempotency-Key");
            else d.Refuse("Idempotency-Key " + Show(key, 20));
            add(d);
        }
    if (r.Auth) {
        Draft d = base();
        d.NoToken = true;
        d.Refuse("no token");
        add(d);
    }
    // Paths beside the route's own.
    for (const std::string& path : {r.Path + "/", "/" + r.Path, r.Path + "/..", r.Path + "%00", Lower(r.Path) == r.Path ? r.Path + "X" : Lower(r.Path),
                                    r.Path + ".json", "/v1/../" + r.Path.substr(1)}) {
        // Token and members stay as the route wants them, so only the address can be at fault. A
        // path with capitals is sent in lower case, /v1/scripts/addgold for addGold; one without
        // gets an X at its end, as in /v1/purchaseX.
        Draft d = base();
        d.Path = path;
        d.Refuse("path " + path);
        add(d);
    }
    for (const char* method : {"GET", "POST", "PUT", "DELETE", "PATCH"}) {
        if (method == r.Method) continue;
        if (std::string(method) == "POST" && r.Path == "/v1/leaderboards/score") continue; // both methods exist
        if (std::string(method) == "GET" && r.Path == "/v1/leaderboards/score") continue;
        Draft d = base();
        d.Method = method;
        if (std::string(method) != "GET" && r.Query) d.RawBody = "{}";
        d.Refuse(std::string("method ") + method);
        add(d);
    }
    {
        Draft d = base();
        d.Method = "HEAD";
        // Tells ReadAnswer not to wait for a body and Judge not to parse one. HEAD has to be
        // served wherever GET is and refused elsewhere.
        d.Head = true;
        if (r.Method == "GET") d.Note("HEAD");
        else d.Refuse("HEAD");
        add(d);
    }
    return out;
}

// A random case of one route: the valid request with at most one fault of one kind.
Case RandomCase(const Route& r, Rng& g, Pools& p) {
    // With at most one fault in a request, no fault can hide another. Where the drawn fault does
    // not apply to the drawn field, the function calls itself for a new case; the draft made so
    // far is dropped, and with it any refresh token it had taken.
    Draft d = Start(r, g, p);
    // Requests that hash a password are mostly made invalid, so that they stay cheap.
    const bool keepValid = r.Costly ? Chance(g, 0.05) : Chance(g, 0.3);
    if (keepValid) {
        if (!r.Query && Chance(g, 0.3)) {
            // Members the route does not know must be ignored, whatever they hold, so the request
            // stays valid.
            for (size_t i = 0, n = 1 + Below(g, 3); i < n; ++i) d.Members.push_back({"zz_" + RandomText(g, 5, KEY_CHARS), RandomJson(g)});
            d.Note("extra members");
        }
        if (!r.Query && Chance(g, 0.2)) {
            std::shuffle(d.Members.begin(), d.Members.end(), g);
            d.Note("members shuffled");
        }
        if (r.Query && Chance(g, 0.3)) {
            d.ExtraQuery = "zz=" + Encode(Pick(g, Nasties()));
            d.Note("extra parameter");
        }
        return Finish(d);
    }
    // 0 to 3 are faults of a single field, the numbers above them faults of the request as a
    // whole, which makes four in nine for a JSON route. A query route draws only the first four,
    // so it reaches its own faults further down only when it has no fields.
    const size_t pick = Below(g, r.Query ? 4 : 9);
    if (!r.Fields.empty() && pick < 4) {
        const Field& f = Pick(g, r.Fields);
        switch (pick) {
        case 0: {
            const auto wrong = WrongTypes(f.K);
            const std::string v = Pick(g, wrong);
            if (r.Query) {
                const std::string text = v.size() >= 2 && v.front() == '"' ? v.substr(1, v.size() - 2) : v;
                SetMember(d, f.Name, text);
                if (QueryTextValid(f, text)) d.Note(f.Name + " = " + text);
                else d.Refuse(f.Name + " = " + text);
            } else {
                SetMember(d, f.Name, v);
                d.Refuse(f.Name + " as " + v);
            }
            break;
        }
        case 1: {
            const auto bad = BadContent(f);
            if (bad.empty()) return RandomCase(r, g, p);
            const std::string v = Pick(g, bad);
            SetMember(d, f.Name, r.Query && v.front() == '"' ? json::parse(v).get<std::string>() : v);
            d.Refuse(f.Name + " = " + Show(v, 40));
            break;
        }
        case 2: {
            if (f.K != Kind::Ident && f.K != Kind::Choice && f.K != Kind::Text && f.K != Kind::Email && f.K != Kind::Password)
                return RandomCase(r, g, p);
            // A nasty password of allowed length would be hashed, so these are left to Systematic,
            // which sends a few of them.
            if (f.K == Kind::Password) return RandomCase(r, g, p);
            const std::string& n = Pick(g, Nasties());
            SetMember(d, f.Name, r.Query ? n : J(n));
            const Intent want = NastyIntent(f, n);
            if (want == Intent::Invalid) d.Refuse(f.Name + " = " + Show(n, 40));
            else d.Note(f.Name + " = " + Show(n, 40));
            if (want == Intent::Valid && r.Path == "/v1/auth/refresh") d.Allowed = {401};
            break;
        }
        default:
            d.Members.erase(std::remove_if(d.Members.begin(), d.Members.end(), [&](auto& m) { return m.first == f.Name; }), d.Members.end());
            if (f.Required) d.Refuse("no " + f.Name);
            else d.Note("no " + f.Name);
            break;
        }
        return Finish(d);
    }
    if (r.Query) {
        if (r.Auth && Chance(g, 0.5)) {
            d.NoToken = true;
            d.Refuse("no token");
        } else {
            d.Path = r.Path + Pick(g, std::vector<std::string>{"/", "%00", "/../x", "//"});
            d.Refuse("path " + d.Path);
        }
        return Finish(d);
    }
    const std::string valid = RenderObject(d.Members);
    switch (Below(g, 6)) {
    case 0: {
        const auto broken = BrokenJson(valid);
        const auto& [label, text] = broken[Below(g, broken.size() - 1)]; // not the UTF-16 BOM, the last
        d.RawBody = text;
        d.Refuse(label);
        break;
    }
    case 1: {
        const auto shapes = NotObjects(valid);
        const auto& [label, text] = Pick(g, shapes);
        d.RawBody = text;
        if (r.NoArgument) d.Unsure(label + " as the argument");
        else d.Refuse(label);
        break;
    }
    case 2: {
        // From 1 to size - 1, so the text is never empty and never whole. Even {} has one such
        // cut, at 1.
        const size_t cut = 1 + Below(g, valid.size() - 1);
        d.RawBody = valid.substr(0, cut);
        d.Refuse("cut at " + std::to_string(cut));
        break;
    }
    case 3: {
        // An invalid UTF-8 sequence in a string of its own.
        static const std::vector<std::string> bad = {"\xff", "\xc0\xaf", "\xed\xa0\x80", "\xe2\x82", "\xf4\x90\x80\x80", "\x80", "\xfe\xfe"};
        // Put together by hand, since J throws on such bytes. They stand in a member of their own,
        // so that the route's fields stay right and the encoding is the only fault.
        d.Members.push_back({"zz_text", "\"a" + Pick(g, bad) + "b\""});
        d.Refuse("invalid UTF-8");
        break;
    }
    case 4:
        if (r.Auth) {
            d.NoToken = true;
            d.Refuse("no token");
        } else {
            d.Members.push_back({"zz_deep", std::string(40, '[') + std::string(40, ']')});
            d.Unsure("nested 40");
        }
        break;
    default:
        if (r.Idempotent) {
            DropKey(d);
            d.Headers.push_back("Idempotency-Key: " + RandomText(g, 65 + Below(g, 10), KEY_CHARS));
            d.Refuse("a long Idempotency-Key");
        } else if (Chance(g, 0.02)) {
            d.Members.push_back({"zz_huge", J(std::string(1 << 20, 'x'))});
            d.Streamed = true;
            d.Refuse("a 1 MiB string");
        } else {
            // Blanks after the opening brace keep the body proper JSON. Its length is 65,536 plus
            // the object's own size and up to 999 bytes more, so it is over the limit in every
            // draw.
            d.RawBody = "{" + std::string(64 * 1024 + Below(g, 1000), ' ') + valid.substr(1);
            d.Refuse("over 64 KiB");
        }
        break;
    }
    return Finish(d);
}

// Script names that are not scripts, in the path.
std::vector<Case> BadScriptNames() {
    std::vector<Case> out;
    std::vector<std::string> targets = {"/v1/scripts/", "/v1/scripts/getgeneraldata", "/v1/scripts/GETGENERALDATA",
                                        "/v1/scripts/" + std::string(64, 'a'), "/v1/scripts/" + std::string(65, 'a'),
                                        "/v1/scripts/../../etc/passwd", "/v1/scripts/..%2f..%2fetc%2fpasswd",
                                        "/v1/scripts/addGold/", "/v1/scripts/addGold%00", "/v1/scripts/%2e%2e",
                                        "/v1/scripts/addGold;drop", "/v1/scripts/add%47old"};
    for (const std::string& n : Nasties()) targets.push_back("/v1/scripts/" + Encode(n));
    for (const std::string& t : targets) {
        Case c;
        c.Label = "script name " + Show(t, 60);
        // A body that addGold would take, and a token from RunFuzz, so that only the name in the
        // path can be the reason for the refusal.
        c.Req = {"POST", t, {"Content-Type: application/json"}, "{\"amount\":1}"};
        c.Auth = true;
        // %47 is G: the decoded path names addGold itself.
        c.Want = t == "/v1/scripts/add%47old" ? Intent::Either : Intent::Invalid;
        out.push_back(c);
    }
    return out;
}

// A GIF of one pixel.
const std::string GIF = Lit("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b");

// Clip uploads and the public pages. This tree's server answers none of them yet (404): what is
// documented as served is taken either way, and what must be refused must be refused already.
std::vector<Case> ClipCases() {
    std::vector<Case> out;
    auto upload = [&](const std::string& label, const std::string& query, const std::string& type, const std::string& body, Intent want,
                      bool auth = true) {
        // JsonAnswer keeps its default of true here, so a refused upload has to answer with the
        // API's JSON error. The pages below switch that off, as only their status is judged.
        Case c;
        c.Label = "clip upload / " + label;
        c.Req = {"POST", "/v1/clips" + query, {"Content-Type: " + type}, body};
        c.Want = want;
        c.Auth = auth;
        out.push_back(c);
    };
    upload("a GIF", "?tags=Valkyn,%20Tallowick", "image/gif", GIF, Intent::Either);
    upload("no tags", "", "image/gif", GIF, Intent::Either);
    std::string eleven;
    for (int i = 0; i < 11; ++i) eleven += (i ? "," : "") + std::string("t") + std::to_string(i);
    upload("eleven tags", "?tags=" + eleven, "image/gif", GIF, Intent::Either);
    upload("a tag of 33", "?tags=" + std::string(33, 't'), "image/gif", GIF, Intent::Either);
    for (const std::string& n : Nasties()) upload("tag " + Show(n, 30), "?tags=" + Encode(n), "image/gif", GIF, Intent::Either);
    upload("JSON", "", "image/gif", "{\"customId\":\"x\"}", Intent::Invalid);
    upload("an empty body", "", "image/gif", "", Intent::Invalid);
    upload("a PNG", "", "image/png", Lit("\x89PNG\r\n\x1a\n\x00\x00\x00\x0dIHDR"), Intent::Invalid);
    upload("the GIF signature alone", "", "image/gif", "GIF89a", Intent::Invalid);
    upload("a GIF cut short", "", "image/gif", GIF.substr(0, 20), Intent::Invalid);
    upload("a GIF as JSON", "", "application/json", GIF, Intent::Either);
    upload("no token", "", "image/gif", GIF, Intent::Invalid, false);
    auto page = [&](const std::string& target, Intent want) {
        Case c;
        c.Label = "page " + Show(target, 60);
        c.Req = {"GET", target, {}, ""};
        c.Want = want;
        c.JsonAnswer = false;
        out.push_back(c);
    };
    page("/leaderboards", Intent::Either);
    page("/leaderboards?board=" + Encode("' OR 1=1 --"), Intent::Either);
    for (const std::string& n : Nasties()) {
        page("/clips/" + Encode(n), Intent::Invalid);
        page("/clips/" + Encode(n) + ".gif", Intent::Invalid);
    }
    page("/clips/", Intent::Invalid);
    page("/clips/.gif", Intent::Invalid);
    page("/clips/" + std::string(200, 'c') + ".gif", Intent::Invalid);
    return out;
}

// ---- running cases over keep-alive connections -------------------------------------------------

// What a run checks beyond the intent of each case: an observer sees every answer.
using Observer = std::function<std::optional<std::string>(const Case&, const Answer&)>;

struct Worker {
    // A worker's generator, pools and queue are used by its own thread alone while RunFuzz runs.
    // With a generator for each, the draws of one thread do not depend on how the threads take
    // turns.
    Rng Gen;
    Pools P;
    std::vector<Case> Queue; // the systematic cases first, then random ones
};

// The tokens a login answered join the thread's pools: the fuzz goes on as those heroes too.
void Harvest(const Case& c, const Answer& a, Worker& w) {
    // The pool stays small: the thread's own hero and up to eleven others, after which a new token
    // replaces a random one but never slot 0. Refresh tokens beyond 32 are dropped. RunFuzz calls
    // this for refused cases too, and the test on the status lets only a 200 through.
    if (!c.Harvest || a.Status != 200) return;
    const json b = json::parse(a.Body, nullptr, false);
    if (!b.is_object()) return;
    if (b.contains("sessionToken") && b["sessionToken"].is_string()) {
        if (w.P.Sessions.size() < 12) w.P.Sessions.push_back(b["sessionToken"]);
        else if (w.P.Sessions.size() > 1) w.P.Sessions[1 + Below(w.Gen, w.P.Sessions.size() - 1)] = b["sessionToken"];
    }
    if (b.contains("refreshToken") && b["refreshToken"].is_string() && w.P.Refresh.size() < 32) w.P.Refresh.push_back(b["refreshToken"]);
}

const Route& RandomRoute(Rng& g) {
    // Running sums of the weights: 10, 20 and 23 for the first three routes. x runs from 0 to the
    // total less one, and upper_bound finds the first sum above it: 9 gives the first route, 10
    // the second and 20 the third.
    static const std::vector<size_t> cumulative = [] {
        std::vector<size_t> c;
        size_t sum = 0;
        for (const Route& r : Routes()) c.push_back(sum += static_cast<size_t>(r.Weight));
        return c;
    }();
    const size_t x = Below(g, cumulative.back());
    return Routes()[static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), x) - cumulative.begin())];
}

// Thread and index, together with the printed seed, lead back to the case. Show escapes the
// request and cuts it at 400 bytes, so one with a long body still fits in a message.
std::string Where(size_t thread, size_t index, const Case& c, const Request& req, const Answer& a, const std::string& why) {
    return "[thread " + std::to_string(thread) + " case " + std::to_string(index) + "] " + c.Label + ": " + why + "\n      request: " +
           Show(req.Bytes(), 400) + "\n      answer: " + a.Describe();
}

// Each worker runs its queue, then `randomPerThread` random cases, on a keep-alive connection of
// its own; every answer is judged and shown to the observer.
void RunFuzz(int port, std::vector<Worker>& workers, size_t randomPerThread, Tally& tally, const Observer& observe = {}) {
    // Each thread holds a reference into `workers`, so the vector must not grow while they run.
    // `tally` does its own locking; `observe` is called from all the threads at once and has to
    // allow for that.
    std::vector<std::thread> threads;
    for (size_t t = 0; t < workers.size(); ++t)
        threads.emplace_back([&, t] {
            Worker& w = workers[t];
            Client client(port);
            const size_t total = w.Queue.size() + randomPerThread;
            for (size_t i = 0; i < total; ++i) {
                // Queued cases are moved out, so a queue can be run only once.
                Case c = i < w.Queue.size() ? std::move(w.Queue[i]) : RandomCase(RandomRoute(w.Gen), w.Gen, w.P);
                Request req = c.Req;
                // Half the time the thread's own hero, otherwise one the fuzz made.
                if (c.Auth && !w.P.Sessions.empty())
                    req.Headers.push_back(Bearer(Chance(w.Gen, 0.5) ? w.P.Sessions.front() : Pick(w.Gen, w.P.Sessions)));
                // Added before the request goes out and whatever the answer is, so a write whose
                // answer got lost is counted too.
                w.P.GoldAdded += c.Gold;
                Answer a;
                if (c.Streamed) {
                    const std::string bytes = req.Bytes();
                    // The body is the end of the bytes, so taking it off leaves the head with its
                    // blank line. Such a case has a connection of its own, and the worker's
                    // keep-alive one is left as it was.
                    const std::string head = bytes.substr(0, bytes.size() - req.Body.size());
                    a = ExchangeStreaming(port, head, [&](Socket& s) { s.Send(req.Body); });
                } else a = client.Exchange(req.Bytes(), c.Head);
                tally.Count(c.Want, a.Complete ? a.Status : 0);
                // The observer sees only the answers that passed Judge, so one case is reported at
                // most once.
                if (auto why = Judge(c, a)) tally.Fail(Where(t, i, c, req, a, *why));
                else if (observe) {
                    if (auto leak = observe(c, a)) tally.Fail(Where(t, i, c, req, a, *leak));
                }
                Harvest(c, a, w);
            }
        });
    for (auto& t : threads) t.join();
}

std::string Join(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// ---- the raw HTTP cases ------------------------------------------------------------------------

enum class Expect {
    Refused,         // an answer, a 4xx
    Served,          // an answer, a 2xx
    Answered,        // an answer, a 2xx or a 4xx
    RefusedOrClosed, // a 4xx, or the connection closed without one
};

struct RawCase {
    std::string Label, Bytes;
    Expect Want;
    bool Head = false;
};

std::optional<std::string> JudgeRaw(const RawCase& c, const Answer& a) {
    // A 5xx fails whatever was expected. Without a whole answer only RefusedOrClosed can pass, and
    // only if Why says that the server closed the connection: a timeout means it left the request
    // hanging.
    if (a.Complete && a.Status >= 500) return "status " + std::to_string(a.Status);
    if (!a.Complete) {
        if (c.Want == Expect::RefusedOrClosed && a.Why.find("closed") != std::string::npos) return std::nullopt;
        return "no answer (" + a.Why + ")";
    }
    const bool ok2 = a.Status >= 200 && a.Status < 300, ok4 = a.Status >= 400 && a.Status < 500;
    switch (c.Want) {
    case Expect::Refused:
    case Expect::RefusedOrClosed:
        if (!ok4) return "status " + std::to_string(a.Status) + ", not a 4xx";
        break;
    case Expect::Served:
        if (!ok2) return "status " + std::to_string(a.Status) + ", not a 2xx";
        break;
    case Expect::Answered:
        if (!ok2 && !ok4) return "status " + std::to_string(a.Status);
        break;
    }
    return std::nullopt;
}

// One raw case on a connection of its own.
std::optional<std::string> SendRaw(int port, const RawCase& c) {
    // The 15 s here are longer than the 10 s the server may wait for the rest of a request, so a
    // late refusal is still seen. Where a close is allowed, a send that breaks off is no failure,
    // and the answer is read all the same.
    Socket s;
    if (!s.Open(port, 15000)) return "cannot connect";
    if (!s.Send(c.Bytes) && c.Want != Expect::RefusedOrClosed) return "the request could not be sent";
    const Answer a = ReadAnswer(s, c.Head);
    if (auto why = JudgeRaw(c, a)) return c.Label + ": " + *why + "\n      request: " + Show(c.Bytes, 300) + "\n      answer: " + a.Describe();
    return std::nullopt;
}

// Ends with the blank line. A body, if there is one, is added by the caller, who also has to pass
// the Content-Length for it.
std::string Head(const std::string& method, const std::string& target, const std::vector<std::string>& headers = {}) {
    std::string r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const std::string& h : headers) r += h + "\r\n";
    return r + "\r\n";
}

uint32_t Adler32(std::string_view data) {
    // a is 1 plus the sum of the bytes, b the sum of the values a goes through, both modulo 65521.
    // The single byte 'a' (97) makes both 98, and the result is 0x00620062.
    uint32_t a = 1, b = 0;
    for (unsigned char c : data) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

uint32_t Crc32(std::string_view data) {
    // Takes one bit at a time from the low end. Unsigned 0 - 1 is all ones, so the constant is
    // applied only when the bit shifted out was 1. Simple rather than fast, which is enough for
    // the short texts given to it.
    uint32_t crc = 0xffffffffu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::string& out, uint32_t v) {
    // The highest byte goes first, as zlib wants its checksum: 0x00620062 gives 00 62 00 62.
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xff);
}

// A zlib stream holding `data` in one stored (uncompressed) block; data under 64 KiB.
std::string ZlibStored(std::string_view data) {
    std::string out = "\x78\x01";
    out += '\x01'; // the last block, stored
    // The length and then its complement, each with the low byte first: the 28 bytes of LOGIN_BODY
    // give 1c 00 e3 ff. The field has 16 bits, which is why longer data does not fit.
    const uint16_t n = static_cast<uint16_t>(data.size());
    out += static_cast<char>(n & 0xff);
    out += static_cast<char>(n >> 8);
    out += static_cast<char>(~n & 0xff);
    out += static_cast<char>((~n >> 8) & 0xff);
    out += data;
    PutBigEndian(out, Adler32(data));
    return out;
}

// The same as gzip: its header, the stored block, CRC-32 and length (little-endian).
std::string GzipStored(std::string_view data, bool badCrc = false) {
    // The length is given because the header holds NUL bytes, at which a plain literal would end.
    std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    const std::string z = ZlibStored(data);
    // Takes the two header bytes and the four bytes of the Adler-32 off the zlib form. What is
    // left is the stored block, the same in both formats.
    out += z.substr(2, z.size() - 6);
    // badCrc flips one bit of the checksum, so that the data and its length stay right and only
    // the check can fail.
    const uint32_t crc = Crc32(data) ^ (badCrc ? 1u : 0u), len = static_cast<uint32_t>(data.size());
    for (int i = 0; i < 4; ++i) out += static_cast<char>((crc >> (8 * i)) & 0xff);
    for (int i = 0; i < 4; ++i) out += static_cast<char>((len >> (8 * i)) & 0xff);
    return out;
}

// A zlib stream of 1 + 258 k zero bytes made by hand: one fixed-Huffman block of a literal zero
// and k copies of 258 bytes at distance 1, 13 bits for every 258 bytes.
std::string ZerosDeflated(size_t k) {
    std::string out = "\x78\x01";
    // put fills acc from its low end and writes out each byte as soon as it is full, the bit order
    // deflate uses for everything but its Huffman codes.
    uint64_t acc = 0;
    int bits = 0;
    auto put = [&](uint32_t v, int n) {
        acc |= static_cast<uint64_t>(v) << bits;
        bits += n;
        while (bits >= 8) {
            out += static_cast<char>(acc & 0xff);
            acc >>= 8;
            bits -= 8;
        }
    };
    // Huffman codes go most significant bit first.
    auto code = [&](uint32_t c, int n) {
        // Turns the code round, so that put, which sends the lowest bit first, sends the code's
        // highest first: 0x30, or 00110000, goes in as 00001100.
        uint32_t r = 0;
        for (int i = 0; i < n; ++i) r |= ((c >> i) & 1u) << (n - 1 - i);
        put(r, n);
    };
    put(1, 1); // the last block
    put(1, 2); // fixed codes
    code(0x30, 8); // the literal 0
    // Each round turns 258 bytes into 13 bits, about 159 to 1. With k = 40,000 the whole stream
    // has 65,009 bytes and inflates to 10,320,001.
    for (size_t i = 0; i < k; ++i) {
        code(0xc5, 8); // length 258
        code(0, 5);    // distance 1
    }
    code(0, 7); // the end of the block
    // The checksum has to start on a whole byte, so the last one is filled up with zero bits.
    if (bits) put(0, 8 - bits);
    // Adler-32 of n zeros: a stays 1, b is n.
    const uint64_t n = 1 + 258ull * k;
    // With k = 1 there are 259 bytes, and the checksum is 0x01030001.
    PutBigEndian(out, static_cast<uint32_t>((n % 65521) << 16 | 1));
    return out;
}

// 28 bytes long. The raw cases write that length out as 28 and as the chunk size 1c, so a text of
// another length needs those changed as well.
const std::string LOGIN_BODY = "{\"customId\":\"raw-http-hero\"}";

std::vector<RawCase> RawCases() {
    // The requests are written out byte for byte, since Request would put right what these cases
    // get wrong. Where the outcome is open the case says Answered: a 2xx or a 4xx will do, but an
    // answer has to come.
    std::vector<RawCase> v;
    auto add = [&](std::string label, std::string bytes, Expect want, bool head = false) {
        v.push_back({std::move(label), std::move(bytes), want, head});
    };
    const std::string post = "POST /v1/auth/custom HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    // The length is plain text and is not held against the body, so that a case can give a wrong
    // one.
    auto withLength = [&](const std::string& cl, const std::string& body) { return post + "Content-Length: " + cl + "\r\n\r\n" + body; };

    // Request lines.
    add("a word", "garbage\r\n\r\n", Expect::Refused);
    add("a method alone", "GET\r\n\r\n", Expect::Refused);
    add("HTTP/0.9", "GET /\r\n\r\n", Expect::Refused);
    add("HTTP/0.9 health", "GET /healthz\r\n\r\n", Expect::Refused);
    add("four words", "GET /healthz HTTP/1.1 extra\r\nHost: x\r\n\r\n", Expect::Answered);
    add("two spaces", "GET  /healthz HTTP/1.1\r\nHost: x\r\n\r\n", Expect::Answered);
    add("tabs", "GET\t/healthz\tHTTP/1.1\r\nHost: x\r\n\r\n", Expect::Refused);
    add("lower-case method", "get /healthz HTTP/1.1\r\nHost: x\r\n\r\n", Expect::Refused);
    add("HTTP/9.9", "GET /healthz HTTP/9.9\r\nHost: x\r\n\r\n", Expect::Refused);
    add("HTTP/2.0", "GET /healthz HTTP/2.0\r\nHost: x\r\n\r\n", Expect::Refused);
    add("the HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", Expect::Refused);
    add("LF alone", "GET /healthz HTTP/1.1\nHost: x\n\n", Expect::Answered);
    add("an empty line", "\r\n\r\n", Expect::RefusedOrClosed);
    add("NUL bytes", Lit("\0\0\0\0\r\n\r\n"), Expect::RefusedOrClosed);
    add("absolute form", "GET http://127.0.0.1/healthz HTTP/1.1\r\nHost: x\r\n\r\n", Expect::Answered);
    add("asterisk", "GET * HTTP/1.1\r\nHost: x\r\n\r\n", Expect::Refused);
    add("CONNECT", "CONNECT 127.0.0.1:443 HTTP/1.1\r\nHost: x\r\n\r\n", Expect::Refused);
    add("TRACE", Head("TRACE", "/healthz"), Expect::Refused);
    add("an unknown method", Head("BREW", "/healthz"), Expect::Refused);
    add("a long method", std::string(8000, 'G') + " /healthz HTTP/1.1\r\n\r\n", Expect::Refused);
    add("HEAD", Head("HEAD", "/healthz"), Expect::Served, true);
    add("OPTIONS *", Head("OPTIONS", "*"), Expect::Answered);
    add("DELETE", Head("DELETE", "/v1/inventory", {"Content-Length: 0"}), Expect::Refused);
    add("PUT", "PUT /v1/auth/custom HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(LOGIN_BODY.size()) + "\r\n\r\n" + LOGIN_BODY,
        Expect::Refused);
    add("HTTP/1.0 without a host", "GET /healthz HTTP/1.0\r\n\r\n", Expect::Served);
    add("HTTP/1.1 without a host", "GET /healthz HTTP/1.1\r\n\r\n", Expect::Answered);
    add("a raw NUL in the path", Lit("GET /heal\0thz HTTP/1.1\r\nHost: x\r\n\r\n"), Expect::Refused);
    add("an encoded NUL script", Head("POST", "/v1/scripts/%00", {"Content-Length: 0"}), Expect::Refused);
    add("an encoded parent script", Head("POST", "/v1/scripts/..%2f..%2fetc%2fpasswd", {"Content-Length: 0"}), Expect::Refused);
    add("a parent path", Head("GET", "/../../../../etc/passwd"), Expect::Refused);
    add("an encoded parent path", Head("GET", "/%2e%2e/%2e%2e/etc/passwd"), Expect::Refused);
    add("a clip outside the folder", Head("GET", "/clips/..%2f..%2fvalkyn.db"), Expect::Refused);
    add("a clip gif outside the folder", Head("GET", "/clips/..%2f..%2ftoken.key.gif"), Expect::Refused);
    add("a clip of SQL", Head("GET", "/clips/" + Encode("' OR 1=1 --")), Expect::Refused);
    add("a clip of a NUL", Head("GET", "/clips/%00.gif"), Expect::Refused);

    // Lengths of the address.
    add("a URI of 9,000", Head("GET", "/" + std::string(9000, 'a')), Expect::Refused);
    add("a URI of 100,000", Head("GET", "/" + std::string(100000, 'a')), Expect::Refused);
    add("a query of 8,000", Head("GET", "/v1/leaderboards/top?board=" + std::string(8000, 'a')), Expect::Refused);
    add("10,000 parameters", Head("GET", "/v1/leaderboards/top?board=total_stars" + [] {
            std::string q;
            for (int i = 0; i < 1500; ++i) q += "&x=" + std::to_string(i);
            return q;
        }()),
        Expect::Answered);

    // Headers.
    add("a header of 100 KB", Head("GET", "/healthz", {"X-Big: " + std::string(100000, 'h')}), Expect::Refused);
    add("an Authorization of 100 KB", Head("GET", "/v1/inventory", {"Authorization: Bearer " + std::string(100000, 'A')}), Expect::Refused);
    add("10,000 small headers", Head("GET", "/healthz", [] {
            std::vector<std::string> h;
            for (int i = 0; i < 10000; ++i) h.push_back("X-Fuzz-" + std::to_string(i) + ": v");
            return h;
        }()),
        Expect::Answered);
    add("a header without a colon", Head("GET", "/healthz", {"NoColonHere"}), Expect::Answered);
    add("a space before the colon", Head("GET", "/healthz", {"X-Space : v"}), Expect::Answered);
    add("a folded header", "GET /healthz HTTP/1.1\r\nHost: x\r\nX-Fold: a\r\n b\r\n\r\n", Expect::Answered);
    add("a NUL in a header", Lit("GET /healthz HTTP/1.1\r\nX-Nul: a\0b\r\n\r\n"), Expect::Answered);
    add("a header of bytes over 0x7f", Head("GET", "/healthz", {"X-High: \xff\xfe\x80"}), Expect::Answered);
    add("an empty header name", Head("GET", "/healthz", {": v"}), Expect::Answered);
    add("a bad Range", Head("GET", "/healthz", {"Range: bytes=zz"}), Expect::Refused);
    add("a Range past the end", Head("GET", "/healthz", {"Range: bytes=9999-"}), Expect::Answered);
    add("a Range", Head("GET", "/healthz", {"Range: bytes=0-3"}), Expect::Served);
    add("many Ranges", Head("GET", "/v1/catalogue", {"Range: bytes=" + [] {
                                                          std::string r;
                                                          for (int i = 0; i < 500; ++i) r += (i ? "," : "") + std::to_string(i) + "-" + std::to_string(i);
                                                          return r;
                                                      }()}),
        Expect::Answered);
    add("Expect: 100-continue", post + "Expect: 100-continue\r\nContent-Length: " + std::to_string(LOGIN_BODY.size()) + "\r\n\r\n" + LOGIN_BODY,
        Expect::Served);
    add("an unknown Expect", post + "Expect: 200-ok\r\nContent-Length: " + std::to_string(LOGIN_BODY.size()) + "\r\n\r\n" + LOGIN_BODY,
        Expect::Answered);
    add("an X-Forwarded-For of SQL", Head("GET", "/healthz", {"X-Forwarded-For: ' OR 1=1 --, 127.0.0.1"}), Expect::Served);

    // Content-Length.
    add("the login itself", withLength(std::to_string(LOGIN_BODY.size()), LOGIN_BODY), Expect::Served);
    for (const char* cl : {"abc", "-1", "1.5", "0x1c", "+28", "99999999999999999999", "18446744073709551616", "1e2", "28 28", "٢٨"})
        add(std::string("Content-Length \"") + cl + "\"", withLength(cl, LOGIN_BODY), Expect::Refused);
    add("Content-Length with spaces", withLength("  28  ", LOGIN_BODY), Expect::Answered);
    add("two Content-Lengths", post + "Content-Length: 28\r\nContent-Length: 5\r\n\r\n" + LOGIN_BODY, Expect::Answered);
    // With a length of 0 the login has no body and must be refused. SendRaw reads only the first
    // answer, so what becomes of the bytes left over is not judged here.
    add("Content-Length 0 before a body", withLength("0", LOGIN_BODY), Expect::Refused);
    add("a body longer than its length", withLength("5", LOGIN_BODY), Expect::Refused);
    add("a body far past its length", withLength("2", "{}" + std::string(5000, 'x')), Expect::Refused);
    // No body is sent at all: the announced length alone has to bring the refusal, without the
    // server waiting for the bytes. The two clip lengths after it work the same way.
    add("a JSON length over 64 KiB", withLength("70000", ""), Expect::Refused);
    add("a clip length over 16 MiB", Head("POST", "/v1/clips?tags=Valkyn", {"Content-Type: image/gif", "Content-Length: 16777217"}),
        Expect::Refused);
    add("a clip length of 10^18", Head("POST", "/v1/clips", {"Content-Type: image/gif", "Content-Length: 999999999999999999"}), Expect::Refused);

    // Transfer-Encoding: bodies come with a length, so every chunked one is refused (411).
    auto chunked = [&](const std::string& te, const std::string& body) { return post + "Transfer-Encoding: " + te + "\r\n\r\n" + body; };
    // 1c is 28, the size of LOGIN_BODY, and the chunk of size 0 ends the body.
    const std::string oneChunk = "1c\r\n" + LOGIN_BODY + "\r\n0\r\n\r\n";
    add("a chunked login", chunked("chunked", oneChunk), Expect::Refused);
    add("chunks of one byte", chunked("chunked", [] {
            std::string b;
            for (char c : LOGIN_BODY) b += "1\r\n" + std::string(1, c) + "\r\n";
            return b + "0\r\n\r\n";
        }()),
        Expect::Refused);
    add("a chunk extension", chunked("chunked", "1c;name=value\r\n" + LOGIN_BODY + "\r\n0\r\n\r\n"), Expect::Answered);
    add("a trailer", chunked("chunked", "1c\r\n" + LOGIN_BODY + "\r\n0\r\nX-Trailer: 1\r\n\r\n"), Expect::Answered);
    add("a chunk size of letters", chunked("chunked", "zz\r\n" + LOGIN_BODY + "\r\n0\r\n\r\n"), Expect::Refused);
    add("a chunk shorter than its size", chunked("chunked", "10\r\n" + LOGIN_BODY + "\r\n0\r\n\r\n"), Expect::Refused);
    add("Chunked in capitals", chunked("CHUNKED", oneChunk), Expect::Answered);
    add("chunked and a Content-Length", post + "Transfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\n" + oneChunk, Expect::Answered);
    add("identity and a Content-Length", post + "Transfer-Encoding: identity\r\nContent-Length: 28\r\n\r\n" + LOGIN_BODY, Expect::Answered);

    // Content-Encoding: bodies come uncompressed, so every encoded one is refused (415).
    auto encoded = [&](const std::string& ce, const std::string& body) {
        return post + "Content-Encoding: " + ce + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    add("a deflated login", encoded("deflate", ZlibStored(LOGIN_BODY)), Expect::Refused);
    add("a gzipped login", encoded("gzip", GzipStored(LOGIN_BODY)), Expect::Refused);
    add("gzip with a wrong CRC", encoded("gzip", GzipStored(LOGIN_BODY, true)), Expect::Refused);
    add("gzip of garbage", encoded("gzip", "not gzip at all"), Expect::Refused);
    add("deflate of garbage", encoded("deflate", std::string("\x78\x01\xff\xff\xff\xff", 6)), Expect::Refused);
    add("brotli of garbage", encoded("br", "\xff\xff\xff\xff"), Expect::Refused);
    add("an unknown encoding", encoded("x-fuzz", LOGIN_BODY), Expect::Answered);
    add("a truncated gzip", encoded("gzip", GzipStored(LOGIN_BODY).substr(0, 20)), Expect::Refused);
    {
        // Inflates to 10 MiB from under 64 KiB.
        const std::string zeros = ZerosDeflated(40000);
        // 65,009 bytes as sent, just within the 65,536 of a JSON body, and far beyond them once
        // inflated, so the length that is announced gives no reason to refuse it.
        add("a deflated body of 10 MiB", encoded("deflate", zeros), Expect::Refused);
    }

    // A GET with a body: the body is not the next request.
    add("a GET with a body", Head("GET", "/v1/catalogue", {"Content-Length: 2"}) + "{}", Expect::Served);
    return v;
}

// Requests whose body has no length the server can know: it may wait for its read timeout
// (10 s) on each, so they run beside the rest of a test.
std::vector<RawCase> UnknownLengths() {
    // The framing test calls this once for the size and again in each thread for one entry, so the
    // list has to be the same at every call.
    const std::string post = "POST /v1/auth/custom HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    const std::string oneChunk = "1c\r\n" + LOGIN_BODY + "\r\n0\r\n\r\n";
    return {
        {"a POST without a length", post + "\r\n" + LOGIN_BODY, Expect::RefusedOrClosed},
        {"an empty Content-Length", post + "Content-Length:\r\n\r\n" + LOGIN_BODY, Expect::RefusedOrClosed},
        {"a negative chunk size", post + "Transfer-Encoding: chunked\r\n\r\n-1c\r\n" + LOGIN_BODY + "\r\n0\r\n\r\n", Expect::RefusedOrClosed},
        // RFC 9112, 6.3: chunked not last, or twice, is a 400.
        {"gzip, chunked", post + "Transfer-Encoding: gzip, chunked\r\n\r\n" + oneChunk, Expect::RefusedOrClosed},
        {"chunked twice", post + "Transfer-Encoding: chunked, chunked\r\n\r\n" + oneChunk, Expect::RefusedOrClosed},
    };
}

// Random bytes, each ending a head, so the server has something whole to judge.
std::vector<RawCase> RandomRaw(Rng& g, size_t n) {
    // 1 to 1,500 bytes of any value, at times after the start of a real request line. The blank
    // line put at the end closes the head, so the server has no reason to wait for more.
    std::vector<RawCase> v;
    for (size_t i = 0; i < n; ++i) {
        std::string bytes;
        if (Chance(g, 0.3)) bytes = Pick(g, std::vector<std::string>{"GET ", "POST ", "HEAD ", "GET /", "POST /v1/"});
        const size_t len = 1 + Below(g, 1500);
        for (size_t k = 0; k < len; ++k) bytes += static_cast<char>(Below(g, 256));
        // An answer to HEAD has no body, whatever its Content-Length says.
        v.push_back({"random bytes " + std::to_string(i), bytes + "\r\n\r\n", Expect::RefusedOrClosed, bytes.rfind("HEAD ", 0) == 0});
    }
    return v;
}

// Well-formed requests with one to three bytes of their address or of a header's value changed,
// put in or taken out: always a whole head, so always an answer.
std::vector<RawCase> MutatedHeads(Rng& g, size_t n) {
    struct Base {
        std::string Before, Target, Middle, Value, After;
    };
    const std::vector<Base> bases = {
        {"GET ", "/v1/leaderboards/top?board=total_stars&limit=5", " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: ", "valkyn-fuzz/1.0",
         "\r\nAccept: */*\r\n\r\n"},
        {"GET ", "/healthz", " HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Trace: ", "abc-123", "\r\n\r\n"},
        {"GET ", "/v1/catalogue", " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: ", "Bearer v1.AAAA.BBBB", "\r\n\r\n"},
        {"POST ", "/v1/auth/custom", " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 28\r\nX-Trace: ", "xyz",
         "\r\n\r\n" + LOGIN_BODY},
    };
    std::vector<RawCase> v;
    for (size_t i = 0; i < n; ++i) {
        // A copy, so that the changes of one case do not carry over into the next. Only Target and
        // Value are changed; the line ends, the Content-Length and the body stay right.
        Base b = Pick(g, bases);
        for (size_t m = 0, count = 1 + Below(g, 3); m < count; ++m) {
            std::string& piece = Chance(g, 0.6) ? b.Target : b.Value;
            char c;
            // A CR or LF could split the header in two or end the head early, and an answer to the
            // whole would then not be certain.
            do c = static_cast<char>(Below(g, 256));
            while (c == '\r' || c == '\n');
            // One past the end is a place to insert at, but replacing or erasing there does
            // nothing, so a case may carry fewer changes than drawn, or none. Erasing never
            // empties a piece, so an address is always left.
            const size_t at = Below(g, piece.size() + 1);
            switch (Below(g, 3)) {
            case 0:
                if (at < piece.size()) piece[at] = c;
                break;
            case 1: piece.insert(piece.begin() + static_cast<std::ptrdiff_t>(at), c); break;
            default:
                if (at < piece.size() && piece.size() > 1) piece.erase(at, 1);
                break;
            }
        }
        v.push_back({"mutated head " + std::to_string(i), b.Before + b.Target + b.Middle + b.Value + b.After, Expect::Answered});
    }
    return v;
}

// ---- what one hero may never see of another ----------------------------------------------------

struct Secrets {
    // What gives one hero away in an answer to another. Texts are searched for anywhere and
    // Numbers as whole numbers, so both have to be values that do not turn up by chance. BoardName
    // and Score describe the one board entry that everyone may see.
    int64_t Account = 0;
    std::vector<std::string> Texts;
    std::vector<int64_t> Numbers;
    std::string BoardName;
    int64_t Score = 0;
};

// Whether `n` stands in the text as a number of its own.
bool HasNumber(const std::string& text, int64_t n) {
    // 200739 is found in {"GC":200739} but not in 1200739, 200739.5 or -200739: a digit, point or
    // minus before it, or a digit, point or exponent after it, makes it a part of another number.
    // The search goes on after such a hit, as the number may still stand elsewhere.
    const std::string s = std::to_string(n);
    for (size_t at = text.find(s); at != std::string::npos; at = text.find(s, at + 1)) {
        const size_t end = at + s.size();
        const bool before = at > 0 && (std::isdigit(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '.' || text[at - 1] == '-');
        const bool after = end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.' ||
                                                 text[end] == 'e' || text[end] == 'E');
        if (!before && !after) return true;
    }
    return false;
}

std::optional<std::string> Leak(const Secrets& s, const Answer& a) {
    // Gives the first thing found, or nothing. The parsed body is written out again without
    // blanks, so that the searches can count on one form; an answer that is not JSON is searched
    // as it came.
    json body = json::parse(a.Body, nullptr, false);
    const std::string hero = "Hero " + std::to_string(s.Account);
    // The boards show every hero as "Hero N" with the best score: that one entry is public.
    if (body.is_object() && body.contains("entries") && body["entries"].is_array() && body.value("board", "") == s.BoardName) {
        // Only an entry with both this hero's name and this very score is taken out. The name with
        // any other score stays in and is reported further down.
        json kept = json::array();
        for (const json& e : body["entries"])
            if (!(e.is_object() && e.value("player", "") == hero && e.value("score", int64_t{-1}) == s.Score)) kept.push_back(e);
        body["entries"] = kept;
    }
    const std::string text = body.is_discarded() ? a.Body : body.dump(-1, ' ', false, json::error_handler_t::replace);
    for (const std::string& t : s.Texts)
        if (text.find(t) != std::string::npos) return "the answer holds the other hero's " + Show(t, 60);
    // The quotes belong to the search: without them "Hero 12" would be found in "Hero 123".
    if (text.find("\"" + hero + "\"") != std::string::npos) return "the answer names " + hero;
    // The member name with its quotes and colon is 12 characters, so the number starts at at + 12.
    // The look at the character after it tells account 17 from 170.
    for (size_t at = text.find("\"accountId\":"); at != std::string::npos; at = text.find("\"accountId\":", at + 1))
        if (text.compare(at + 12, std::to_string(s.Account).size(), std::to_string(s.Account)) == 0 &&
            !std::isdigit(static_cast<unsigned char>(text[at + 12 + std::to_string(s.Account).size()])))
            return "the answer holds the other hero's account id";
    for (int64_t n : s.Numbers)
        if (HasNumber(text, n)) return "the answer holds the other hero's " + std::to_string(n);
    return std::nullopt;
}

// ---- the suite: one server for all of its tests ------------------------------------------------

class ServerFuzz : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::cout << "[ fuzz     ] seed " << SEED << std::endl;
        // One server for the whole suite: its data, log and counters carry over from test to test,
        // so each test makes heroes of its own and does not count on a fresh state.
        s_server = new ServerProcess();
    }
    static void TearDownTestSuite() {
        if (!s_server) return;
        // Asked before Stop, as Alive is false in any case afterwards. Faults comes after Stop,
        // because the sanitizer reports leaks only when the process exits.
        const bool alive = s_server->Alive();
        const int code = s_server->Stop();
        EXPECT_TRUE(alive) << "the server died during the suite:\n" << s_server->LogTail(80);
        if (alive) {
            EXPECT_EQ(code, 0) << "the exit after SIGTERM:\n" << s_server->LogTail(80);
        }
        const auto faults = s_server->Faults();
        EXPECT_TRUE(faults.empty()) << "the server's log:\n" << Join(faults);
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(s_server, nullptr);
        // A server that did not start, or that an earlier test brought down, fails every later
        // test here with its reason, and the test's own body is not run.
        ASSERT_TRUE(s_server->Ready()) << s_server->Why();
        ASSERT_TRUE(s_server->Alive()) << s_server->LogTail(80);
        RecordProperty("seed", std::to_string(SEED));
    }

    static int Port() { return s_server->Port; }

    // Alive, answering /healthz, and no sanitizer report, fault or 5xx in its log.
    static void ExpectServerWell(ServerProcess& server) {
        // A failed ASSERT leaves only this function, so the test that called it goes on.
        ASSERT_TRUE(server.Alive()) << "the server died:\n" << server.LogTail(80);
        Client c(server.Port);
        const Reply health = Call(c, "GET", "/healthz");
        EXPECT_EQ(health.Status, 200) << Describe(health);
        EXPECT_EQ(health.Body, json({{"status", "ok"}})) << Describe(health);
        const auto faults = server.Faults();
        EXPECT_TRUE(faults.empty()) << "the server's log:\n" << Join(faults);
    }

    static ServerProcess* s_server;
};

ServerProcess* ServerFuzz::s_server = nullptr;

std::string Tag(Rng& g) {
    char b[20];
    // 16 hexadecimal digits from the test's generator: the same seed gives the same names again,
    // and tests whose generators start differently get different ones.
    std::snprintf(b, sizeof b, "%016llx", static_cast<unsigned long long>(g()));
    return b;
}

std::vector<Worker> Workers(size_t n, uint64_t seed, Client& setup, const std::string& prefix) {
    std::vector<Worker> w(n);
    for (size_t t = 0; t < n; ++t) {
        // Each thread needs a seed of its own, or they would all send the same random cases. The
        // hero is made here, before the threads start, and goes into slot 0 of the pool. A login
        // that fails is reported, but the worker is kept.
        w[t].Gen.seed(seed + 7919 * t);
        const Hero h = Login(setup, prefix + "-" + std::to_string(t) + "-" + std::to_string(seed));
        if (h.Session.empty()) ADD_FAILURE() << "no hero for worker " << t;
        w[t].P.Sessions = {h.Session};
    }
    return w;
}

// Every systematic case of every route and the bad script names, dealt over the workers.
void DealSystematic(std::vector<Worker>& workers, uint64_t seed) {
    // A generator apart from those of the workers makes the cases, before any thread starts.
    // scratch holds no refresh tokens, so the refresh cases made here count on a 401. Dealing in
    // turn spreads the slow cases of one route over all the threads.
    Rng g(seed);
    Pools scratch;
    size_t i = 0;
    for (const Route& r : Routes())
        for (Case& c : Systematic(r, g, scratch)) workers[i++ % workers.size()].Queue.push_back(std::move(c));
    for (Case& c : BadScriptNames()) workers[i++ % workers.size()].Queue.push_back(std::move(c));
    for (Case& c : ClipCases()) workers[i++ % workers.size()].Queue.push_back(std::move(c));
}

size_t Queued(const std::vector<Worker>& workers) {
    size_t n = 0;
    for (const Worker& w : workers) n += w.Queue.size();
    return n;
}

// ---- the tests ---------------------------------------------------------------------------------

TEST_F(ServerFuzz, JsonOfEveryRouteIsRefusedWithA4xxAndValidJsonServed) {
    constexpr size_t THREADS = 8, TARGET = 11000;
    Client setup(Port());
    std::vector<Worker> workers = Workers(THREADS, SEED, setup, "fuzz-json");
    DealSystematic(workers, SEED ^ 0x51);
    // TARGET is the whole number of requests: what the systematic cases leave of 11,000 is shared
    // out as random ones. The comparison before the subtraction is needed, as the unsigned result
    // would wrap round if there were more systematic cases than that.
    const size_t systematic = Queued(workers);
    Tally tally;
    RunFuzz(Port(), workers, TARGET > systematic ? (TARGET - systematic) / THREADS : 0, tally);
    std::cout << "[ fuzz     ] JSON: " << tally.Summary() << std::endl;
    EXPECT_TRUE(tally.Clean()) << tally.Failures();

    // SQL and path characters in an identifier are the identifier: the same hero again, another
    // hero for another string.
    for (const std::string& n : Nasties()) {
        if (n.empty() || n.size() > 120 || !PrintableAscii(n)) continue;
        for (const char* route : {"/v1/auth/custom", "/v1/auth/device"}) {
            const std::string key = std::string(route) == "/v1/auth/custom" ? "customId" : "deviceId";
            // Three calls: the first makes the hero, the second has to find it without leave to
            // create one, and the third differs by one character at the end. A server that took
            // '%' or '_' for wildcards, or cut the text at a quote, would mix these up.
            const std::string id = n + "#literal";
            const Reply first = Call(setup, "POST", route, "", json{{key, id}}.dump());
            const Reply again = Call(setup, "POST", route, "", json{{key, id}, {"createAccount", false}}.dump());
            const Reply other = Call(setup, "POST", route, "", json{{key, id + "2"}}.dump());
            ASSERT_EQ(first.Status, 200) << route << " " << Show(id) << ": " << Describe(first);
            ASSERT_EQ(again.Status, 200) << route << " " << Show(id) << ": " << Describe(again);
            ASSERT_EQ(other.Status, 200) << route << " " << Show(id) << ": " << Describe(other);
            EXPECT_EQ(again.Body["accountId"], first.Body["accountId"]) << route << " " << Show(id);
            EXPECT_EQ(again.Body["newlyCreated"], false) << route << " " << Show(id);
            EXPECT_NE(other.Body["accountId"], first.Body["accountId"]) << route << " " << Show(id);
        }
    }

    // An Idempotency-Key of any allowed shape: the repeat is the first answer, the write made once.
    const Hero h = Login(setup, "fuzz-json-keys-" + std::to_string(SEED));
    for (const std::string& key : {std::string("k"), std::string(64, 'Z'), std::string("-"), std::string("_"), std::string("aZ0_-")}) {
        // One key, three times: 3 is added, the repeat gives the stored answer, and another amount
        // under the same key is a 409. The balance has to grow by 3, not by 6 or 10.
        int s1 = 0, s2 = 0, s3 = 0;
        const json before = Call(setup, "GET", "/v1/inventory", h.Session).Body;
        const json first = Script(setup, h, "addGold", "{\"amount\":3}", &s1, {"Idempotency-Key: " + key});
        const json again = Script(setup, h, "addGold", "{\"amount\":3}", &s2, {"Idempotency-Key: " + key});
        const json other = Script(setup, h, "addGold", "{\"amount\":4}", &s3, {"Idempotency-Key: " + key});
        const json after = Call(setup, "GET", "/v1/inventory", h.Session).Body;
        EXPECT_EQ(s1, 200) << key;
        EXPECT_EQ(s2, 200) << key;
        EXPECT_EQ(first, again) << key;
        EXPECT_EQ(s3, 409) << key << ": " << other.dump();
        EXPECT_EQ(other.value("error", ""), "idempotency_mismatch") << key;
        // The defaults differ so that two answers without a GC do not pass for equal: -1 against
        // -9 + 3 = -6.
        EXPECT_EQ(after.value("GC", int64_t{-1}), before.value("GC", int64_t{-9}) + 3) << key;
    }
    ExpectServerWell(*s_server);
}

TEST_F(ServerFuzz, MalformedHttpIsRefusedAndTheServerLivesOn) {
    Rng g(SEED ^ 0x477);
    std::vector<RawCase> cases = RawCases();
    for (RawCase& c : RandomRaw(g, 800)) cases.push_back(std::move(c));
    for (RawCase& c : MutatedHeads(g, 1200)) cases.push_back(std::move(c));
    const std::string post = "POST /v1/auth/custom HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";

    std::mutex mutex;
    std::vector<std::string> failures;
    // Several threads report here, so the list is locked. It is turned into one gtest failure
    // after they have been joined.
    auto fail = [&](const std::string& f) {
        std::lock_guard lock(mutex);
        failures.push_back(f);
    };

    // Bodies over the limits, sent while the answer is read.
    struct Big {
        std::string Label, Head;
        std::function<void(Socket&)> Body;
    };
    // Each body is over its limit: 70,000 against 65,536 bytes, and 6 + 16,777,211 = 16,777,217,
    // one more than 16 MiB. The chunked ones announce no size, so the server cannot go by a
    // length.
    const std::vector<Big> bigs = {
        {"a JSON body of 70,000 bytes", Head("POST", "/v1/auth/custom", {"Content-Type: application/json", "Content-Length: 70000"}),
         [](Socket& s) { s.Send(std::string(70000, ' ')); }},
        {"a clip of 16 MiB + 1", Head("POST", "/v1/clips?tags=Valkyn", {"Content-Type: image/gif", "Content-Length: 16777217"}),
         [](Socket& s) { s.Send("GIF89a" + std::string(16777211, '\0')); }},
        {"a chunked JSON body of 1 MiB", Head("POST", "/v1/auth/custom", {"Content-Type: application/json", "Transfer-Encoding: chunked"}),
         [](Socket& s) { SendChunked(s, std::string(1 << 20, ' ')); }},
        {"a chunked clip of 17 MiB", Head("POST", "/v1/clips", {"Content-Type: image/gif", "Transfer-Encoding: chunked"}),
         [](Socket& s) { SendChunked(s, "GIF89a" + std::string(17 << 20, '\0')); }},
    };
    for (const Big& b : bigs) {
        const Answer a = ExchangeStreaming(Port(), b.Head, b.Body);
        if (!a.Complete || a.Status < 400 || a.Status >= 500) fail(b.Label + ": " + a.Describe());
    }

    // A few clients that send their requests a byte at a time, and a few that stop half way: the
    // server answers others meanwhile, and then the slow ones.
    std::vector<std::thread> slow;
    for (int i = 0; i < 4; ++i)
        slow.emplace_back([&, i] {
            Socket s;
            if (!s.Open(Port())) return fail("a slow client cannot connect");
            const std::string body = json{{"customId", "slow-hero-" + std::to_string(i)}}.dump();
            const std::string req = post + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
            // The request is 128 bytes, so at 2 ms for each it takes at least a quarter of a
            // second, during which the health checks below can run.
            for (char c : req) {
                if (!s.Send(std::string_view(&c, 1))) return fail("a slow client's connection was closed");
                std::this_thread::sleep_for(2ms);
            }
            const Answer a = ReadAnswer(s);
            if (!a.Complete || a.Status != 200 || !json::parse(a.Body, nullptr, false).contains("accountId"))
                fail("a login sent a byte at a time: " + a.Describe());
        });
    std::vector<std::unique_ptr<Socket>> partial;
    for (int i = 0; i < 6; ++i) {
        auto s = std::make_unique<Socket>();
        ASSERT_TRUE(s->Open(Port()));
        // Three ways to stop half way, two clients for each: inside the head, inside a body of
        // known length and inside a chunk. The sockets stay open in `partial` until the slow
        // clients are done.
        const std::string bytes = i % 3 == 0   ? "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                  : i % 3 == 1 ? post + "Content-Length: 100\r\n\r\n{\"custom"
                                               : post + "Transfer-Encoding: chunked\r\n\r\n40\r\n{\"customId\"";
        ASSERT_TRUE(s->Send(bytes));
        partial.push_back(std::move(s));
    }
    for (int i = 0; i < 5; ++i) {
        // A new connection each time, so that the server has to accept and answer another client
        // while the ten above may still hold theirs.
        Client c(Port());
        const Reply r = Call(c, "GET", "/healthz");
        EXPECT_EQ(r.Status, 200) << "while slow and partial clients hold connections: " << Describe(r);
        std::this_thread::sleep_for(20ms);
    }
    for (auto& t : slow) t.join();
    partial.clear();

    // The table, random bytes and mutated heads, each on a connection of its own.
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // next++ hands each index to one thread only, so every case is sent once, and the list
            // itself is just read and needs no lock.
            for (size_t i; (i = next++) < cases.size();)
                if (auto why = SendRaw(Port(), cases[i])) fail(*why);
        });
    for (auto& t : threads) t.join();
    std::cout << "[ fuzz     ] HTTP: " << cases.size() + bigs.size() + 4 + 6 + 5 + 1 << " raw requests" << std::endl;
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed (seed " << SEED << "):\n"
                                  << Join(std::vector<std::string>(failures.begin(), failures.begin() + std::min<size_t>(failures.size(), 40)));
    ExpectServerWell(*s_server);
}

// What HTTP/1.1 says of a connection: an announced close is a close, and a body the server refuses
// is neither held in memory nor read as further requests.
TEST_F(ServerFuzz, HttpFramingHoldsOnEveryConnection) {
    // One request without a length, as clients that know no better send it: the server may read
    // its body to the end of the connection's read timeout (10 s) but must answer or close. It
    // waits beside the rest of this test.
    std::vector<std::optional<std::string>> unknownFailures(UnknownLengths().size());
    // Each thread writes to a slot of its own in a vector whose size no longer changes, so no lock
    // is needed. The slots are read after the join.
    std::vector<std::thread> unknown;
    for (size_t i = 0; i < unknownFailures.size(); ++i)
        unknown.emplace_back([&, i] { unknownFailures[i] = SendRaw(Port(), UnknownLengths()[i]); });
    // An announced close runs beside the rest too. Pipelined and half-closed requests have
    // tests of their own (ServerLimitsTest).
    std::string closeKept;
    std::thread close([&] {
        // The refused body holds requests; a server that closes as it says reads none of them.
        Socket s;
        if (!s.Open(Port(), 12000)) return;
        // Whole GET requests of 47 bytes, as many as fit with a little room to spare, then line
        // ends up to exactly the announced 70,000. If the server took the refused body for
        // requests, each of them would bring an answer.
        std::string body;
        while (body.size() + 64 < 70000) body += Head("GET", "/v1/catalogue");
        while (body.size() < 70000) body += "\n";
        s.Send(Head("POST", "/v1/auth/custom", {"Content-Type: application/json", "Content-Length: 70000"}) + body);
        const Answer a = ReadAnswer(s);
        if (!a.Complete || a.Status != 413 || !a.Closes()) {
            closeKept = "a 70,000-byte JSON body: " + a.Describe() + " (Connection: " + a.Header("connection") + ")";
            return;
        }
        // Reads until the server closes or the 12 s are over. ReadAnswer has taken the 413 out of
        // Buffer, so whatever stands there now is an answer nobody asked for.
        while (s.Fill()) {}
        if (!s.Buffer.empty()) {
            size_t answers = 0, served = 0;
            for (size_t at = s.Buffer.find("HTTP/1.1 "); at != std::string::npos; at = s.Buffer.find("HTTP/1.1 ", at + 1)) {
                ++answers;
                if (s.Buffer.compare(at, 12, "HTTP/1.1 200") == 0) ++served;
            }
            closeKept = "after a 413 with Connection: close the server kept the connection and read the refused body as requests: " +
                        std::to_string(answers) + " more answers, " + std::to_string(served) + " of them 200 (" + Show(s.Buffer, 200) + ")";
        }
    });
    // A POST without Content-Length or Transfer-Encoding is refused at once with 411 rather than
    // served as bodiless: the HTTP library would otherwise wait for a body to the read timeout.
    Answer bodiless;
    std::thread noBody([&] {
        // This thread alone writes bodiless, and the test reads it only after joining the thread.
        Client c(Port());
        const Hero h = Login(c, "framing-bodiless-" + std::to_string(SEED));
        bodiless = c.Exchange(Head("POST", "/v1/scripts/getGeneralData", {Bearer(h.Session)}));
    });
    {
        // Reset first, so that the growth is measured from what the server holds now and not from
        // the peak of an earlier test. The threads started above may still be running, and their
        // small requests count in the figure too.
        ASSERT_TRUE(s_server->ResetPeak());
        const long before = s_server->PeakKb();
        const Answer a = ExchangeStreaming(Port(), Head("POST", "/v1/auth/custom", {"Content-Type: application/json", "Transfer-Encoding: chunked"}),
                                           [](Socket& s) { SendChunked(s, std::string(96 << 20, ' ')); });
        // In KiB. The bound of 48 * 1024 is 48 MiB, half of the 96 MiB offered, so a server that
        // held the whole body in memory could not stay below it.
        const long grown = s_server->PeakKb() - before;
        // Chunked bodies are refused before a byte of them is read, and the connection closed:
        // the answer may be lost to the reset of the bytes still coming, but never be a 2xx.
        EXPECT_TRUE(!a.Complete || a.Status == 411) << a.Describe();
        EXPECT_LT(grown, 48 * 1024) << "a chunked body of 96 MiB to a JSON route (limit 64 KiB) made the server's memory grow by "
                                    << grown / 1024 << " MiB: it reads a chunked body whole before the limit is checked";
    }
    {
        // 256 MiB / 258 makes 1,040,447 copies, which are about 1.6 MiB as sent. A server that
        // inflated them whole would go far over the same bound of 48 MiB.
        const std::string zeros = ZerosDeflated((256u << 20) / 258);
        ASSERT_TRUE(s_server->ResetPeak());
        const long before = s_server->PeakKb();
        const Answer a = ExchangeStreaming(
            Port(), Head("POST", "/v1/auth/custom", {"Content-Type: application/json", "Content-Encoding: deflate", "Transfer-Encoding: chunked"}),
            [&](Socket& s) { SendChunked(s, zeros); });
        const long grown = s_server->PeakKb() - before;
        EXPECT_TRUE(a.Complete && a.Status >= 400 && a.Status < 500) << a.Describe();
        EXPECT_LT(grown, 48 * 1024) << "a deflated body of " << zeros.size() / 1024 << " KiB inflating to 256 MiB made the server's memory grow by "
                                    << grown / 1024 << " MiB: it inflates a body whole before the limit is checked";
    }

    // Chunk data ends with CRLF (RFC 9112, 7.1); bytes in its place are a framing error, not
    // something to skip: a proxy in front may frame the same bytes otherwise.
    {
        const std::string head = "POST /v1/auth/custom HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (const std::string& after : {std::string("XY\r\n"), std::string("0\r\n")}) {
            // The chunk's size is right and only the two bytes after its data are not a CRLF. A
            // 4xx is wanted here: a connection closed without an answer does not pass.
            const auto why = SendRaw(Port(), {"chunk data followed by " + Show(after) + " instead of CRLF",
                                              head + "1c\r\n" + LOGIN_BODY + after + "0\r\n\r\n", Expect::Refused});
            EXPECT_FALSE(why) << *why;
        }
    }

    // The results are looked at only after their threads have been joined, since nothing else
    // keeps them from being read while they are written.
    close.join();
    EXPECT_TRUE(closeKept.empty()) << closeKept;
    for (auto& t : unknown) t.join();
    for (const auto& f : unknownFailures) EXPECT_FALSE(f) << *f;
    noBody.join();
    EXPECT_TRUE(bodiless.Complete && bodiless.Status == 411) << "a POST without a length or a body to a script without an argument: "
                                                             << bodiless.Describe();

    // A request the server cannot read is its own in the log and the metrics, not the one before
    // it on the same connection.
    {
        Client c(Port());
        const Hero h = Login(c, "framing-" + std::to_string(SEED));
        const std::string inventory = Request{"GET", "/v1/inventory", {Bearer(h.Session)}, ""}.Bytes();
        ASSERT_EQ(c.Exchange(inventory).Status, 200);
        // The word comes back in the log as the method of the unreadable request, and that is how
        // its line is found among those of the whole suite. The seed makes it a word no other case
        // sends.
        const std::string marker = "UNREADABLE" + std::to_string(SEED);
        const Answer garbage = c.Exchange(marker + "\r\n\r\n");
        EXPECT_EQ(garbage.Status, 400) << garbage.Describe();
        // A good request once more, so that /v1/inventory is the last route served before the
        // overlong address as well.
        ASSERT_EQ(c.Exchange(inventory).Status, 200);
        const Answer tooLong = c.Exchange(Head("GET", "/" + std::string(9000, 'u')));
        EXPECT_EQ(tooLong.Status, 414) << tooLong.Describe();
        // The log line comes after the answer: wait for it (and the metrics recorded with it).
        std::optional<json> line;
        bool after414 = false;
        // Waits up to 2 s. A 414 counts only if it stands after the marker's line, because the
        // other tests send overlong addresses too and their lines are in the same log.
        for (int i = 0; i < 200 && !(line && after414); ++i) {
            bool seenMarker = false;
            for (const json& l : s_server->RequestLines()) {
                if (l.value("method", "") == marker) line = l, seenMarker = true;
                else if (seenMarker && l.value("status", 0) == 414) after414 = true;
            }
            if (!(line && after414)) std::this_thread::sleep_for(10ms);
        }
        ASSERT_TRUE(line) << "no log line for the unreadable request";
        EXPECT_FALSE(line->contains("account")) << "the unreadable request is logged as the previous request's hero: " << line->dump();
        // The library has not read the peer's address for a request it could not parse: none or ours.
        EXPECT_TRUE(!line->contains("address") || line->value("address", "") == "127.0.0.1") << line->dump();
        Client m(Port());
        const Answer metrics = m.Exchange(Head("GET", "/metrics"));
        ASSERT_EQ(metrics.Status, 200);
        for (const char* status : {"400", "414"})
            EXPECT_EQ(metrics.Body.find(std::string("valkyn_requests_total{endpoint=\"/v1/inventory\",status=\"") + status + "\"}"),
                      std::string::npos)
                << "an unreadable request (" << status << ") was counted as one of /v1/inventory, the route before it on its connection";
    }
    ExpectServerWell(*s_server);
}

// An authenticated request of each kind, valid but for what the token test changes.
struct Probe {
    std::string Label, Method, Target, Body;
    std::set<int> Allowed;
};

const std::vector<Probe>& Probes() {
    // Each of these gives one of its listed statuses however often it is sent, so the token test
    // can run them all at its start and again at its end. The purchase may succeed or not,
    // depending on the gold the hero has by then.
    static const std::vector<Probe> all = {
        {"inventory", "GET", "/v1/inventory", "", {200}},
        {"achievements", "GET", "/v1/achievements", "", {200}},
        {"general data", "POST", "/v1/scripts/getGeneralData", "{}", {200}},
        {"statistics", "POST", "/v1/scripts/getStatistics", "", {200}},
        {"add gold", "POST", "/v1/scripts/addGold", "{\"amount\":1}", {200}},
        {"completed level", "POST", "/v1/scripts/completedLevel", "{\"name\":\"quest\",\"levels\":[1]}", {200}},
        {"streak", "POST", "/v1/scripts/addToStreak", "{\"reset\":false,\"dailyId\":1}", {200}},
        {"statistic", "POST", "/v1/scripts/updateStatistic", "{\"name\":\"kills\",\"amount\":1}", {200}},
        {"event", "POST", "/v1/events", "{\"name\":\"StartedGame\"}", {200}},
        {"purchase", "POST", "/v1/purchase", "{\"itemId\":\"DragonMaster\",\"price\":400,\"currency\":\"GC\"}", {200, 402, 409}},
        {"unlock", "POST", "/v1/achievements/unlock", "{\"name\":\"victory\"}", {200}},
        {"progress", "POST", "/v1/achievements/progress", "{\"name\":\"relic_hunter\",\"steps\":1}", {200}},
        {"score", "POST", "/v1/leaderboards/score", "{\"board\":\"total_stars\",\"score\":5}", {200}},
        {"own score", "GET", "/v1/leaderboards/score?board=total_stars", "", {200}},
        {"around", "GET", "/v1/leaderboards/around?board=total_stars&count=2", "", {200}},
        {"link device", "POST", "/v1/account/link-device", "{\"deviceId\":\"probe-device\"}", {200, 409}},
    };
    return all;
}

// The probe with these Authorization headers (none for an empty list).
Answer Probe(Client& c, const struct Probe& p, const std::vector<std::string>& auth) {
    // This function hides the struct of the same name, which is why the type is written "struct
    // Probe" from here on. The token is passed as whole header lines, so a test can send none, two
    // or malformed ones.
    Request r{p.Method, p.Target, auth, p.Body};
    if (p.Method == "POST") r.Headers.push_back("Content-Type: application/json");
    return c.Exchange(r.Bytes());
}

std::optional<std::string> RefusedAsUnauthorized(const Answer& a) {
    // Nothing means that the answer is the right refusal. Both the 401 and the error
    // "unauthorized" are needed, so a 400 or a 404 does not pass for one.
    if (!a.Complete) return "no answer (" + a.Why + ")";
    if (a.Status != 401) return "status " + std::to_string(a.Status) + ", not 401";
    const json b = json::parse(a.Body, nullptr, false);
    if (!b.is_object() || b.value("error", "") != "unauthorized") return "the error is not \"unauthorized\": " + Show(a.Body);
    return std::nullopt;
}

std::string Base64Url(std::string_view bytes) {
    static const char* abc = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // acc takes in a byte at a time and gives out six bits as long as it has them. The bits left
    // at the end are filled up with zeros, and no padding follows: the single byte 0x4d gives
    // "TQ". What is pushed out at the top of acc has been written already.
    uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : bytes) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) out += abc[(acc >> (bits -= 6)) & 63];
    }
    if (bits) out += abc[(acc << (6 - bits)) & 63];
    return out;
}

TEST_F(ServerFuzz, ForgedStaleRevokedAndForeignTokensAreRefused) {
    Client c(Port());
    Rng g(SEED ^ 0x70c);
    const std::string tag = Tag(g);
    // The first hero's token is the one that gets varied; the other's lends parts that are genuine
    // but belong to someone else.
    const Hero a = Login(c, "tokens-A-" + tag), other = Login(c, "tokens-C-" + tag);
    ASSERT_FALSE(a.Session.empty());
    ASSERT_FALSE(other.Session.empty());
    const std::string& t = a.Session;
    std::atomic<size_t> sent{0};
    std::mutex mutex;
    std::vector<std::string> failures;
    // Called before and after all the refusals. The second run shows that none of the bad tokens
    // ended the hero's own session.
    auto expectServed = [&](const std::string& when) {
        for (const struct Probe& p : Probes()) {
            const Answer ans = Probe(c, p, {Bearer(t)});
            ++sent;
            if (!ans.Complete || !p.Allowed.count(ans.Status)) {
                std::lock_guard lock(mutex);
                failures.push_back(when + ", " + p.Label + " with the hero's own token: " + ans.Describe());
            }
        }
    };
    expectServed("at first");

    // Headers and tokens that are not the hero's session: each on every probe or on one in turn.
    struct Variant {
        std::string Label;
        std::vector<std::string> Headers;
        bool Strict = true; // 401 "unauthorized"; otherwise any 4xx
        bool Either = false; // the contract leaves it open: 2xx or 401
    };
    // Offset 3 skips "v1.", so this is the dot between the claims and the signature.
    const size_t dot = t.find('.', 3);
    ASSERT_NE(dot, std::string::npos) << t;
    const std::string payload = t.substr(3, dot - 3), mac = t.substr(dot + 1);
    const size_t otherDot = other.Session.find('.', 3);
    const std::string otherPayload = other.Session.substr(3, otherDot - 3), otherMac = other.Session.substr(otherDot + 1);
    std::vector<Variant> everywhere = {
        {"no Authorization", {}},
        {"an empty Authorization", {"Authorization:"}},
        {"Bearer alone", {"Authorization: Bearer"}},
        {"Bearer and a space", {"Authorization: Bearer "}},
        {"Basic", {"Authorization: Basic " + Base64Url("hero:" + t)}},
        {"Token", {"Authorization: Token " + t}},
        {"the token alone", {"Authorization: " + t}},
        {"a byte more", {Bearer(t + "x")}},
        {"a byte before", {Bearer("x" + t)}},
        {"another version", {Bearer("v2." + t.substr(3))}},
        {"the version in capitals", {Bearer("V1." + t.substr(3))}},
        {"no version", {Bearer(t.substr(3))}},
        {"no signature", {Bearer("v1." + payload)}},
        {"an empty signature", {Bearer("v1." + payload + ".")}},
        {"a third segment", {Bearer(t + ".AAAA")}},
        {"claims and signature swapped", {Bearer("v1." + mac + "." + payload)}},
        {"padding", {Bearer("v1." + payload + "=." + mac + "=")}},
        {"over 200 characters", {Bearer(t + std::string(201, 'A'))}},
        {"a NUL", {Bearer(t.substr(0, 10) + std::string(1, '\0') + t.substr(10))}, false},
        {"the hero's claims, another's signature", {Bearer("v1." + payload + "." + otherMac)}},
        {"another's claims, the hero's signature", {Bearer("v1." + otherPayload + "." + mac)}},
        {"the refresh token", {Bearer(a.Refresh)}},
        {"SQL", {Bearer("' OR 1=1 --")}},
        {"a path", {Bearer("../../etc/passwd")}},
        {"bearer in lower case", {"Authorization: bearer " + t}, true, true},
        {"two spaces", {"Authorization: Bearer  " + t}, true, true},
        {"a space after", {Bearer(t) + " "}, true, true},
        {"a bad token, then the good one", {Bearer("v1.x.y"), Bearer(t)}, true, true},
        {"the good token, then a bad one", {Bearer(t), Bearer("v1.x.y")}, true, true},
    };
    std::vector<Variant> inTurn;
    // Every proper beginning of the token, the empty one included, so that a server comparing only
    // a part of it would be noticed.
    for (size_t n = 0; n < t.size(); ++n) inTurn.push_back({"cut to " + std::to_string(n), {Bearer(t.substr(0, n))}});
    for (size_t i = 0; i < t.size(); ++i)
        for (int bit = 0; bit < 8; ++bit) {
            std::string f = t;
            f[i] = static_cast<char>(f[i] ^ (1 << bit));
            if (f[i] == '\r' || f[i] == '\n') continue; // no longer a header but two
            // A flip may give a blank, a control character or a byte over 0x7f, which the HTTP
            // layer can refuse before the token is looked at. The exact 401 is therefore asked
            // only for bytes from 0x21 to 0x7e, and for the others any 4xx will do.
            const unsigned char u = static_cast<unsigned char>(f[i]);
            inTurn.push_back({"bit " + std::to_string(bit) + " of byte " + std::to_string(i) + " flipped", {Bearer(f)}, u >= 0x21 && u < 0x7f});
        }
    for (int i = 0; i < 150; ++i) {
        // Three shapes in turn: random text in the form of a token, random text of any length up
        // to 300, and made-up claims under the hero's own signature.
        const std::string random = i % 3 == 0 ? "v1." + RandomText(g, 32, KEY_CHARS) + "." + RandomText(g, 43, KEY_CHARS)
                                   : i % 3 == 1 ? RandomText(g, 1 + Below(g, 300), KEY_CHARS)
                                                : "v1." + Base64Url(RandomText(g, 24, PRINTABLE)) + "." + mac;
        inTurn.push_back({"random " + std::to_string(i), {Bearer(random)}});
    }

    auto judge = [&](const Variant& v, const struct Probe& p, const Answer& ans) {
        // Runs on the four pool threads as well as on the main one, hence the atomic counter and
        // the lock. An open variant may be served as its probe allows or get a 401; a strict one
        // has to get the proper refusal.
        ++sent;
        std::optional<std::string> why;
        if (v.Either) {
            if (!ans.Complete || !(p.Allowed.count(ans.Status) || ans.Status == 401)) why = ans.Describe();
        } else if (v.Strict) why = RefusedAsUnauthorized(ans);
        else if (!ans.Complete || ans.Status < 400 || ans.Status >= 500) why = ans.Describe();
        if (why) {
            std::lock_guard lock(mutex);
            failures.push_back(v.Label + " on " + p.Label + ": " + *why);
        }
    };
    // Each variant of the first list on every probe, each of the second on one probe in turn,
    // over four connections.
    std::vector<std::pair<const Variant*, size_t>> work;
    // The pairs hold pointers into `everywhere` and `inTurn`, so neither list may grow from here
    // on.
    for (const Variant& v : everywhere)
        for (size_t p = 0; p < Probes().size(); ++p) work.push_back({&v, p});
    for (size_t i = 0; i < inTurn.size(); ++i) work.push_back({&inTurn[i], i % Probes().size()});
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int k = 0; k < 4; ++k)
        pool.emplace_back([&] {
            Client own(Port());
            for (size_t i; (i = next++) < work.size();) {
                const struct Probe& p = Probes()[work[i].second];
                judge(*work[i].first, p, Probe(own, p, work[i].first->Headers));
            }
        });
    for (auto& th : pool) th.join();
    // A byte over 0x7f in place of a '_' of the token: not base64url, so not a token.
    {
        // Whether a token holds a '_' is a matter of chance, so up to 60 heroes are made, each
        // under a new name, until one does.
        Hero u;
        for (int i = 0; i < 60 && u.Session.find('_') == std::string::npos; ++i) u = Login(c, "tokens-U" + std::to_string(i) + "-" + tag);
        const size_t at = u.Session.find('_');
        ASSERT_NE(at, std::string::npos) << "no token with a '_' in 60 logins";
        for (unsigned char high : {0x80, 0xaa, 0xdf, 0xff}) {
            std::string f = u.Session;
            f[at] = static_cast<char>(high);
            const struct Probe& p = Probes()[high % Probes().size()];
            char label[64];
            std::snprintf(label, sizeof label, "byte 0x%02x for the '_' at %zu", high, at);
            judge({label, {Bearer(f)}}, p, Probe(c, p, {Bearer(f)}));
        }
    }
    // Routes without a session take no notice of a bad one.
    for (const char* target : {"/v1/catalogue", "/healthz", "/v1/leaderboards/top?board=total_stars"}) {
        const Answer ans = c.Exchange(Head("GET", target, {"Authorization: Bearer v1.forged.token"}));
        ++sent;
        if (ans.Status != 200) failures.push_back(std::string(target) + " with a forged token: " + ans.Describe());
    }

    // A session that ended: its token and its refresh token are refused.
    {
        const Hero r = Login(c, "tokens-R-" + tag);
        const Reply out = Call(c, "POST", "/v1/auth/logout", "", json{{"refreshToken", r.Refresh}}.dump());
        EXPECT_EQ(out.Status, 200) << Describe(out);
        EXPECT_EQ(out.Body, json::object()) << Describe(out);
        // The session token is the one the login gave, unchanged, so the refusal on every probe
        // has to come from the logout.
        for (const struct Probe& p : Probes()) judge({"a logged-out session", {Bearer(r.Session)}}, p, Probe(c, p, {Bearer(r.Session)}));
        const Reply again = Call(c, "POST", "/v1/auth/refresh", "", json{{"refreshToken", r.Refresh}}.dump());
        EXPECT_EQ(again.Status, 401) << "the refresh token of a logged-out session: " << Describe(again);
    }
    // A rotated refresh token is refused; its successor works once.
    {
        const Hero q = Login(c, "tokens-Q-" + tag);
        const Reply first = Call(c, "POST", "/v1/auth/refresh", "", json{{"refreshToken", q.Refresh}}.dump());
        ASSERT_EQ(first.Status, 200) << Describe(first);
        EXPECT_EQ(first.Body.value("accountId", int64_t{0}), q.Id);
        const Reply old = Call(c, "POST", "/v1/auth/refresh", "", json{{"refreshToken", q.Refresh}}.dump());
        EXPECT_EQ(old.Status, 401) << "a rotated refresh token: " << Describe(old);
        const Reply session = Call(c, "POST", "/v1/auth/refresh", "", json{{"refreshToken", q.Session}}.dump());
        EXPECT_EQ(session.Status, 401) << "a session token as a refresh token: " << Describe(session);
        // The successor still works after its predecessor was presented a second time, so using an
        // old token does not end the session that replaced it.
        const Reply next = Call(c, "POST", "/v1/auth/refresh", "", json{{"refreshToken", first.Body.value("refreshToken", "")}}.dump());
        EXPECT_EQ(next.Status, 200) << Describe(next);
        sent += 4;
    }
    // Another hero's token speaks for that hero only: a fresh record, and its gold is its own.
    {
        // The whole record is compared and not single fields, so a value that came from another
        // hero would show wherever it stood.
        const json fresh = {{"CompletedQuests", json::array()}, {"CompletedTutorials", json::array()}, {"DailyQuestStreak", 0},
                            {"LastDailyId", 0}, {"QuestAmount", QUEST_AMOUNT}, {"GoldCoins", 0}, {"Characters", json::array()}};
        const json aBefore = Call(c, "GET", "/v1/inventory", t).Body;
        for (int i = 0; i < 4; ++i) {
            const Hero h = Login(c, "tokens-F" + std::to_string(i) + "-" + tag);
            int status = 0;
            const json general = Script(c, h, "getGeneralData", "{}", &status);
            EXPECT_EQ(general.value("functionResult", json()), fresh) << "hero " << h.Id << ": " << general.dump();
            EXPECT_EQ(Call(c, "GET", "/v1/inventory", h.Session).Body, json({{"GC", 0}, {"items", json::array()}}));
            const json own = Call(c, "GET", "/v1/leaderboards/score?board=tome_stage", h.Session).Body;
            // The default of 1 makes an absent field fail: for a hero without a score the server
            // has to answer with null in both.
            EXPECT_TRUE(own.value("score", json(1)).is_null() && own.value("rank", json(1)).is_null()) << own.dump();
            const json gold = Script(c, h, "addGold", "{\"amount\":7}", &status);
            EXPECT_EQ(gold.value("functionResult", json()), json({{"GoldCoins", 7}})) << gold.dump();
            EXPECT_EQ(Call(c, "GET", "/v1/inventory", h.Session).Body.value("GC", -1), 7);
            sent += 6;
        }
        EXPECT_EQ(Call(c, "GET", "/v1/inventory", t).Body, aBefore) << "other heroes' gold reached the hero's";
    }
    // Expired tokens: a server whose sessions live one second, and its tokens on this one.
    {
        // A second process with a folder of its own, so that the short life applies only to its
        // sessions and the heroes of the suite's server keep theirs.
        ServerProcess brief({"--session-ttl", "1"});
        ASSERT_TRUE(brief.Ready()) << brief.Why();
        Client b(brief.Port);
        std::vector<Hero> heroes;
        for (int i = 0; i < 3; ++i) heroes.push_back(Login(b, "tokens-E" + std::to_string(i) + "-" + tag));
        for (const Hero& h : heroes) {
            ASSERT_FALSE(h.Session.empty());
            // Signed with another key.
            for (size_t i = 0; i < 4; ++i) judge({"a token of another server", {Bearer(h.Session)}}, Probes()[i], Probe(c, Probes()[i], {Bearer(h.Session)}));
        }
        for (size_t i = 0; i < 4; ++i) judge({"this server's token on another", {Bearer(t)}}, Probes()[i], Probe(b, Probes()[i], {Bearer(t)}));
        // Past the second the token was valid in, and one more.
        std::this_thread::sleep_for(2100ms);
        for (const Hero& h : heroes)
            for (const struct Probe& p : Probes()) judge({"an expired token", {Bearer(h.Session)}}, p, Probe(b, p, {Bearer(h.Session)}));
        // The refresh token outlives the session token, so the hero gets a new session, and it has
        // to be for the same account.
        const Reply renewed = Call(b, "POST", "/v1/auth/refresh", "", json{{"refreshToken", heroes[0].Refresh}}.dump());
        EXPECT_EQ(renewed.Status, 200) << "the refresh token of an expired session: " << Describe(renewed);
        EXPECT_EQ(renewed.Body.value("accountId", int64_t{0}), heroes[0].Id);
        ExpectServerWell(brief);
        b.Drop(); // an open keep-alive connection holds the server's stop for its keep-alive timeout
        const bool alive = brief.Alive();
        EXPECT_TRUE(alive);
        EXPECT_EQ(brief.Stop(), 0) << brief.LogTail(40);
        const auto faults = brief.Faults();
        EXPECT_TRUE(faults.empty()) << Join(faults);
    }
    expectServed("at the end");
    std::cout << "[ fuzz     ] tokens: " << sent << " requests" << std::endl;
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed:\n"
                                  << Join(std::vector<std::string>(failures.begin(), failures.begin() + std::min<size_t>(failures.size(), 40)));
    ExpectServerWell(*s_server);
}

TEST_F(ServerFuzz, OneHerosRecordStaysOutOfEveryAnswerToAnother) {
    Client c(Port());
    Rng g(SEED ^ 0xb0b);
    const std::string tag = Tag(g);
    const Hero b = Login(c, "hero-B-" + tag), a = Login(c, "hero-A-" + tag);
    ASSERT_FALSE(b.Session.empty());
    ASSERT_FALSE(a.Session.empty());

    // B's record, with values no one else reaches: more gold than the fuzz can add to anyone.
    int status = 0;
    // 200 x 1,000 make 200,000; 789 more and 50 spent on the purchase leave 200,739, the number
    // looked for in the answers to everyone else.
    for (int i = 0; i < 200; ++i) {
        Script(c, b, "addGold", "{\"amount\":1000}", &status);
        ASSERT_EQ(status, 200);
    }
    // Kept for later: A sends the same keys with the same requests and has to get answers of its
    // own.
    const std::string goldKey = "Idempotency-Key: B-gold-" + tag, buyKey = "Idempotency-Key: B-buy-" + tag;
    const std::string goldArg = "{\"amount\":789}", buyBody = "{\"itemId\":\"Spartan\",\"price\":50,\"currency\":\"GC\"}";
    ASSERT_EQ(Script(c, b, "addGold", goldArg, &status, {goldKey}).value("functionResult", json()), json({{"GoldCoins", 200789}}));
    ASSERT_EQ(Call(c, "POST", "/v1/purchase", b.Session, buyBody, {buyKey}).Status, 200);
    const int64_t bGold = 200739;
    // The record gives these back in order, 3, 141, 159, and the tutorials as -6, -2, which is how
    // the comparison below has them.
    Script(c, b, "completedLevel", "{\"name\":\"quest\",\"levels\":[159,3,141]}", &status);
    ASSERT_EQ(status, 200);
    Script(c, b, "completedLevel", "{\"name\":\"tutorial\",\"levels\":[-2,-6]}", &status);
    ASSERT_EQ(status, 200);
    Script(c, b, "addToStreak", "{\"reset\":false,\"dailyId\":77}", &status);
    ASSERT_EQ(status, 200);
    Script(c, b, "updateStatistic", "{\"name\":\"kills\",\"amount\":333}", &status);
    ASSERT_EQ(status, 200);
    Script(c, b, "updateStatistic", "{\"name\":\"gamesPlayed\",\"amount\":7}", &status);
    ASSERT_EQ(status, 200);
    const int64_t bScore = 987654321;
    ASSERT_EQ(Call(c, "POST", "/v1/leaderboards/score", b.Session, "{\"board\":\"tome_stage\",\"score\":987654321}").Status, 200);
    ASSERT_EQ(Call(c, "POST", "/v1/achievements/unlock", b.Session, "{\"name\":\"the_valkyn\"}").Status, 200);
    ASSERT_EQ(Call(c, "POST", "/v1/achievements/progress", b.Session, "{\"name\":\"leap_mastery\",\"steps\":7}").Status, 200);
    const std::string eventMarker = "B-event-" + tag, device = "B-device-" + tag;
    ASSERT_EQ(Call(c, "POST", "/v1/events", b.Session, json{{"name", "Defeat"}, {"body", {{"marker", eventMarker}}}}.dump()).Status, 200);
    ASSERT_EQ(Call(c, "POST", "/v1/account/link-device", b.Session, json{{"deviceId", device}}.dump()).Status, 200);

    // Takes only what B alone can change: the score but not the rank beside it, and B's kills but
    // not the world's, since both of those move while others play.
    auto snapshot = [&] {
        json s;
        s["general"] = Script(c, b, "getGeneralData");
        s["inventory"] = Call(c, "GET", "/v1/inventory", b.Session).Body;
        s["achievements"] = Call(c, "GET", "/v1/achievements", b.Session).Body;
        s["score"] = Call(c, "GET", "/v1/leaderboards/score?board=tome_stage", b.Session).Body.value("score", json());
        s["kills"] = Script(c, b, "getStatistics").value("functionResult", json()).value("PlayerKills", json());
        return s;
    };
    const json before = snapshot();
    ASSERT_EQ(before["general"]["functionResult"],
              json({{"CompletedQuests", {3, 141, 159}}, {"CompletedTutorials", {-6, -2}}, {"DailyQuestStreak", 1}, {"LastDailyId", 77},
                    {"QuestAmount", QUEST_AMOUNT}, {"GoldCoins", bGold}, {"Characters", {"Spartan"}}}))
        << before.dump();
    ASSERT_EQ(before["inventory"], json({{"GC", bGold}, {"items", {"Spartan"}}}));
    ASSERT_EQ(before["score"], bScore);
    ASSERT_EQ(before["kills"], 333);

    // Only the gold and the score serve as numbers. The 333 kills or the streak of 1 could stand
    // in anyone's answer, and the search would report them for nothing.
    const Secrets secrets{b.Id, {b.CustomId, b.Session, b.Refresh, eventMarker, device}, {bGold, bScore},
                          "Highest stage returning the Tome of Knowledge", bScore};
    // The search finds B in B's own answers, and takes B's entry on the public board for public.
    {
        // Tries the search out before relying on it, since a Leak that never found anything would
        // let the whole run pass.
        const Answer own = c.Exchange(Request{"GET", "/v1/inventory", {Bearer(b.Session)}, ""}.Bytes());
        EXPECT_TRUE(Leak(secrets, own)) << "the search misses B's gold in " << own.Describe();
        Answer login;
        login.Complete = true;
        login.Status = 200;
        login.Body = Call(c, "POST", "/v1/auth/custom", "", json{{"customId", b.CustomId}, {"createAccount", false}}.dump()).Text;
        EXPECT_TRUE(Leak(secrets, login)) << "the search misses B's account id in " << login.Describe();
        const Answer top = c.Exchange(Head("GET", "/v1/leaderboards/top?board=tome_stage&limit=100"));
        EXPECT_NE(top.Body.find("\"Hero " + std::to_string(b.Id) + "\""), std::string::npos) << top.Describe();
        EXPECT_FALSE(Leak(secrets, top)) << *Leak(secrets, top);
        Answer forged = top;
        forged.Body = json({{"board", secrets.BoardName}, {"entries", {{{"rank", 1}, {"player", "Hero " + std::to_string(b.Id)}, {"score", 5}}}}}).dump();
        EXPECT_TRUE(Leak(secrets, forged)) << "the search takes B's name with another score for public";
    }

    Tally tally;
    auto watch = [&](const std::string& what, const Answer& ans) {
        if (auto leak = Leak(secrets, ans)) tally.Fail(what + ": " + *leak + "\n      answer: " + ans.Describe());
    };

    // B's idempotency keys with B's requests, sent by A: A's own answers, A's own writes.
    {
        // An idempotency key counts for one hero only: A has to get its own aGold + 789 and not
        // B's stored 200789. The purchase then takes 50, which leaves aGold + 739.
        const int64_t aGold = Call(c, "GET", "/v1/inventory", a.Session).Body.value("GC", int64_t{-1});
        Request gold{"POST", "/v1/scripts/addGold", {Bearer(a.Session), goldKey, "Content-Type: application/json"}, goldArg};
        const Answer g1 = c.Exchange(gold.Bytes());
        watch("B's gold key used by A", g1);
        EXPECT_EQ(json::parse(g1.Body, nullptr, false).value("functionResult", json()), json({{"GoldCoins", aGold + 789}})) << g1.Describe();
        Request buy{"POST", "/v1/purchase", {Bearer(a.Session), buyKey, "Content-Type: application/json"}, buyBody};
        const Answer b1 = c.Exchange(buy.Bytes());
        watch("B's purchase key used by A", b1);
        EXPECT_EQ(b1.Status, 200) << b1.Describe();
        EXPECT_EQ(json::parse(b1.Body, nullptr, false), json({{"itemId", "Spartan"}, {"GC", aGold + 789 - 50}})) << b1.Describe();
        EXPECT_EQ(Call(c, "GET", "/v1/inventory", a.Session).Body, json({{"GC", aGold + 739}, {"items", {"Spartan"}}}));
    }

    // The fuzz as A and as the heroes it makes; every answer is searched for B.
    constexpr size_t THREADS = 8, TARGET = 5000;
    // All eight threads start as A, so A's record changes under several requests at once. The run
    // therefore judges statuses and leaks, and no balances.
    std::vector<Worker> workers(THREADS);
    for (size_t t = 0; t < THREADS; ++t) {
        workers[t].Gen.seed(SEED + 104729 * (t + 1));
        workers[t].P.Sessions = {a.Session};
        // The valid amounts and scores drawn at random while the threads run leave these two out,
        // so that a hero's own value is not taken for B's.
        workers[t].P.AvoidNumbers = {bGold, bScore};
    }
    DealSystematic(workers, SEED ^ 0xa11ce);
    const size_t systematic = Queued(workers);
    RunFuzz(Port(), workers, TARGET > systematic ? (TARGET - systematic) / THREADS : 0, tally,
        [&](const Case&, const Answer& ans) { return Leak(secrets, ans); });
    // Each read of A's own record and of the boards is searched too.
    for (const struct Probe& p : Probes()) watch("A's " + p.Label, Probe(c, p, {Bearer(a.Session)}));
    for (const std::string& board : BOARDS) {
        watch("the top of " + board, c.Exchange(Head("GET", "/v1/leaderboards/top?board=" + Encode(board))));
        watch("around A on " + board, c.Exchange(Head("GET", "/v1/leaderboards/around?board=" + Encode(board) + "&count=25", {Bearer(a.Session)})));
    }
    std::cout << "[ fuzz     ] isolation: " << tally.Summary() << std::endl;
    EXPECT_TRUE(tally.Clean()) << tally.Failures();

    // B's gold is a marker only while nobody else's balance or the world's kills could reach it.
    int64_t added = 0;
    // Every amount sent counts, whether or not it was added. If the sum came near 200,739, another
    // hero could reach that balance by itself, and a hit of the search would prove nothing.
    for (const Worker& w : workers) added += w.P.GoldAdded;
    EXPECT_LT(added + 789 + 1675, bGold) << "the fuzz added so much gold that B's balance is no marker";
    std::cout << "[ fuzz     ] isolation: the fuzz could add " << added << " gold" << std::endl;
    // Anyone's statistics show the world's kills, so this number too has to stay below B's gold to
    // keep it a marker.
    const int64_t globalKills = Script(c, a, "getStatistics").value("functionResult", json()).value("GlobalKills", int64_t{0});
    EXPECT_LT(globalKills, bGold) << "the world's kills passed B's gold: the marker is ambiguous";
    std::cout << "[ fuzz     ] isolation: the world's kills " << globalKills << std::endl;

    // B is as B was, read with B's token; B's ids still lead to B.
    const json after = snapshot();
    // Read with the same token as the first snapshot, so this also shows that B's session has
    // outlived the fuzz.
    EXPECT_EQ(after, before) << "B's record changed while A was fuzzed";
    // createAccount is false, so an id that no longer led to B would bring an error or another
    // account, and not a new hero made on the spot.
    const Reply custom = Call(c, "POST", "/v1/auth/custom", "", json{{"customId", b.CustomId}, {"createAccount", false}}.dump());
    EXPECT_EQ(custom.Body.value("accountId", int64_t{0}), b.Id) << Describe(custom);
    const Reply byDevice = Call(c, "POST", "/v1/auth/device", "", json{{"deviceId", device}, {"createAccount", false}}.dump());
    EXPECT_EQ(byDevice.Body.value("accountId", int64_t{0}), b.Id) << Describe(byDevice);
    ExpectServerWell(*s_server);
}

} // namespace
