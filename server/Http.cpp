/*
 * Accepts connections, reads one HTTP/1.x request at a time from each, hands the complete request
 * to a worker and writes the answer back. Loop 0 accepts and deals sockets out to the loops in
 * turn; after that a connection is handled on its own loop's thread, and a worker borrows just its
 * request. The path is NextRequest, ReadHeader, OnHeader, ReadBody, OnBody, a pool, then Answer
 * back on the loop, which starts over or lingers and closes. Pending handlers hold the shared
 * pointers that keep a connection alive. Bind comes before Serve, which returns once Stop has
 * released the loops and their last work is done.
 */
#include "server/Http.h"

#include <strings.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace vserver {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

// The sizes are compared first because strncasecmp reads up to a.size() bytes of both, and a
// string_view need not end in a zero byte.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The value of one hex digit, or -1 for another character, so that UrlDecode can test both digits
// before it combines them.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A fixed number of workers taking requests first come, first served. With more runnable
// threads than cores the scheduler, not the queue, would decide which request goes next.
class WorkPool {
public:
    // Zero or a negative count still starts one worker; with none, a posted job would wait
    // forever.
    explicit WorkPool(int workers) {
        for (int i = 0; i < std::max(1, workers); ++i) _threads.emplace_back([this] { Run(); });
    }
    // Jobs already queued are still run before the joins return. The flag is set under the mutex
    // so that a worker between testing its condition and going to sleep cannot miss the wake-up.
    ~WorkPool() {
        {
            std::lock_guard lock(_mutex);
            _stopping = true;
        }
        _wake.notify_all();
        for (auto& t : _threads) t.join();
    }
    void Post(std::function<void()> job) {
        {
            std::lock_guard lock(_mutex);
            _jobs.push_back(std::move(job));
        }
        _wake.notify_one();
    }

private:
    // The job runs with the mutex released, so others can post and take meanwhile. It is declared
    // inside the loop so that whatever it captured is gone before the worker waits again.
    void Run() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(_mutex);
                _wake.wait(lock, [&] { return _stopping || !_jobs.empty(); });
                // An empty queue after the wait means the pool is stopping; while jobs remain, the
                // stop flag alone does not end a worker.
                if (_jobs.empty()) return;
                job = std::move(_jobs.front());
                _jobs.pop_front();
            }
            job();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};

// The bytes broke HTTP's rules (as opposed to the connection ending or timing out).
bool IsParseError(const beast::error_code& ec) {
    // The excluded errors share the category of real syntax errors but mean that the stream ended
    // or ran short. The size limits are in that category too, so callers test for those first.
    return ec.category() == http::make_error_code(http::error::bad_method).category() && ec != http::error::end_of_stream &&
           ec != http::error::partial_message && ec != http::error::need_more;
}

// Lets a loop keep plain and TLS connections in one set and stop them without knowing their stream
// type.
struct ConnBase {
    virtual ~ConnBase() = default;
    virtual void Shutdown() = 0;
};

struct Loop {
    // Touched only on this loop's thread. Before the context, so that connections still held by
    // its handlers, destroyed with it, find the set.
    std::unordered_set<ConnBase*> Conns;
    asio::io_context Ctx{1};
    // Keeps run() from returning while the loop has nothing to do. Stop resets it, after which
    // run() ends with the last outstanding work.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> Guard{asio::make_work_guard(Ctx)};
};

// Builds the whole answer in one string, so that a single write sends it. For HEAD the
// Content-Length still gives the body's size while the body is left out. Handlers leave
// Content-Length to this function, which appends it without looking for one. The sort is stable,
// so headers of the same name keep their relative order.
std::string Serialize(const HttpResponse& res, bool head, bool close, int idleSeconds) {
    HeaderPairs headers = res.Headers;
    bool hasType = false;
    for (const auto& [name, value] : headers)
        if (SameName(name, "Content-Type")) hasType = true;
    if (!hasType && !res.Body.empty()) headers.emplace_back("Content-Type", "text/plain");
    headers.emplace_back("Content-Length", std::to_string(res.Body.size()));
    if (close) headers.emplace_back("Connection", "close");
    else headers.emplace_back("Keep-Alive", "timeout=" + std::to_string(idleSeconds));
    // In the order of their names, as the answers have always come.
    std::stable_sort(headers.begin(), headers.end(),
                     [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
    std::string out;
    out.reserve(128 + res.Body.size());
    out += "HTTP/1.1 ";
    out += std::to_string(res.Status);
    out += ' ';
    out += StatusText(res.Status);
    out += "\r\n";
    for (const auto& [name, value] : headers) {
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    out += "\r\n";
    if (!head) out += res.Body;
    return out;
}

} // namespace

// The members a connection uses come before the loops, and so outlive every connection.
struct HttpServer::Impl {
    HttpLimits Limits;
    Handlers H;
    // Guards PerAddress and Open: Accepted_ raises them on loop 0, Release lowers them on the loop
    // of the connection that ends, and RenderMetrics reads Open from a worker or another caller.
    std::mutex CountMutex;
    std::unordered_map<std::string, int> PerAddress;
    int Open = 0;
    // Atomic, so that RenderMetrics can read them without taking CountMutex.
    std::atomic<uint64_t> Accepted{0}, RefusedAddress{0}, RefusedTotal{0};
    // Empty for plain HTTP. It is set in the constructor, before a loop runs, and from then on
    // decides which kind of Conn is made.
    std::optional<asio::ssl::context> Tls;
    std::vector<std::unique_ptr<Loop>> Loops;
    std::unique_ptr<WorkPool> Pools[2];
    // This and the retry timer are bound to loop 0's context, and stand after Loops so that they
    // are destroyed before it.
    std::optional<tcp::acceptor> Acceptor;
    std::optional<asio::steady_timer> AcceptRetry;
    size_t NextLoop = 0;
    std::atomic<bool> Stopped{false};

    void Accept();
    void Accepted_(Loop& loop, tcp::socket socket);
    // Undoes the two increments of Accepted_, once for each connection, from its destructor. A
    // connection therefore counts until its last handler lets go, not just until its socket
    // closes. Erasing at zero keeps the map from growing with the addresses of clients long gone.
    void Release(const std::string& peer) {
        std::lock_guard lock(CountMutex);
        --Open;
        auto it = PerAddress.find(peer);
        if (it != PerAddress.end() && --it->second <= 0) PerAddress.erase(it);
    }
};

namespace {

// Shutdown reads this to tell what can be cut off at once from what must finish. Closed is final:
// a completion that arrives after it finds the state and does nothing more.
enum class State { Handshake, Idle, Head, Body, Busy, Writing, Closing, Closed };

// Stream is a bare socket or a TLS stream over one, and IsTls picks the branches at compile time.
// Reads and writes in progress hold a shared pointer to the connection, the timer just a weak one.
template <class Stream>
class Conn : public ConnBase, public std::enable_shared_from_this<Conn<Stream>> {
public:
    template <class... Args>
    Conn(HttpServer::Impl& srv, Loop& loop, std::string peer, Args&&... args)
        : _srv(srv), _loop(loop), _stream(std::forward<Args>(args)...), _timer(loop.Ctx),
          _buffer(srv.Limits.HeaderBytes + 48 * 1024), _peer(std::move(peer)) {}

    // Has to run on the loop's thread, since Conns has no lock; that is why a worker moves its
    // reference back to the loop instead of dropping it. Erasing here keeps dangling pointers out
    // of the set.
    ~Conn() override {
        _loop.Conns.erase(this);
        _srv.Release(_peer);
    }

    // Separate from the constructor because shared_from_this needs the shared pointer that
    // make_shared has not yet handed over at that time.
    void Start() {
        _loop.Conns.insert(this);
        // Accepted as the server began to stop: it serves nothing more.
        if (_srv.Stopped.load()) _stopping = true;
        if constexpr (IsTls()) {
            _state = State::Handshake;
            // The handshake gets the header deadline, so a client that connects and stays silent
            // does not hold its place.
            Arm(_srv.Limits.HeaderTimeoutMs);
            _stream.async_handshake(asio::ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec) return self->Close();
                self->NextRequest();
            });
        } else {
            NextRequest();
        }
    }

    // Shutting down: a connection between requests ends now, one with a request under way after
    // its answer.
    void Shutdown() override {
        _stopping = true;
        // In the other states Answer sees _stopping and closes after the reply; an answer already
        // being written as keep-alive ends in NextRequest instead.
        if (_state == State::Handshake || _state == State::Idle || _state == State::Head) Close();
    }

private:
    static constexpr bool IsTls() { return !std::is_same_v<Stream, tcp::socket>; }
    tcp::socket& Socket() {
        if constexpr (IsTls()) return _stream.next_layer();
        else return _stream;
    }

    // One timer serves all phases: a new expiry cancels the wait still pending, whose handler gets
    // an error and returns. The weak pointer keeps a running deadline from prolonging the life of
    // a connection that is otherwise finished.
    void Arm(int ms) {
        _timer.expires_after(std::chrono::milliseconds(ms));
        _timer.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
            if (ec) return;
            if (auto self = weak.lock()) self->Close();
        });
    }

    // May be called repeatedly. Closing the socket makes pending operations complete with an
    // error, and as their handlers go, so do the shared pointers; the object itself is destroyed
    // after the last of them.
    void Close() {
        if (_state == State::Closed) return;
        _state = State::Closed;
        _timer.cancel();
        beast::error_code ec;
        Socket().close(ec);
    }

    void NextRequest() {
        if (_stopping) return Close();
        // Bytes left from the last read may already hold the next request. Waiting on the socket
        // for them could last until the idle timeout.
        if (_buffer.size() > 0) return ReadHeader();
        _state = State::Idle;
        // The buffer is empty here, so this gives its memory back before a possibly long wait.
        _buffer.shrink_to_fit();
        Arm(_srv.Limits.IdleTimeoutMs);
        if constexpr (IsTls()) {
            // A TLS stream may hold decrypted bytes while its socket has nothing new, so waiting
            // for the socket could miss them; a small read asks the TLS layer itself.
            _stream.async_read_some(_buffer.prepare(2048), [self = this->shared_from_this()](beast::error_code ec, size_t n) {
                // The deadline can close the connection after the read succeeded but before this
                // handler ran, so a clear error code is not enough to go on.
                if (ec || self->_state == State::Closed) return self->Close();
                self->_buffer.commit(n);
                self->ReadHeader();
            });
        } else {
            // Waiting costs no buffer: an idle connection holds only its socket.
            _stream.async_wait(tcp::socket::wait_read, [self = this->shared_from_this()](beast::error_code ec) {
                if (ec || self->_state == State::Closed) return self->Close();
                self->ReadHeader();
            });
        }
    }

    void ReadHeader() {
        _state = State::Head;
        Arm(_srv.Limits.HeaderTimeoutMs);
        // A parser serves a single message, so each request gets a fresh one, with its limits set
        // before reading begins.
        _parser.emplace();
        _parser->header_limit(static_cast<uint32_t>(_srv.Limits.HeaderBytes));
        _parser->body_limit(_srv.Limits.BodyLimit);
        http::async_read_header(_stream, _buffer, *_parser, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            self->OnHeader(ec);
        });
    }

    // The request line's first word, for the log of a request that could not be read: the
    // method when the line was read, else its start in the buffer.
    std::string FirstWord() const {
        // At most 64 characters are kept, so a garbage line cannot swell the log. From the buffer,
        // "GET /a HTTP/1.1" gives "GET"; with no space or line end in sight the whole excerpt is
        // used.
        if (_parser && !_parser->get().target().empty()) return std::string(_parser->get().method_string().substr(0, 64));
        auto data = _buffer.data();
        std::string_view text(static_cast<const char*>(data.data()), std::min<size_t>(data.size(), 64));
        size_t end = text.find_first_of(" \r\n");
        return std::string(text.substr(0, end));
    }

    // The parser read the request line before the limit: the headers are what is too large.
    bool RequestLineTooLong() const { return !_parser || _parser->get().target().empty(); }

    // Ends the connection after the answer, since there is no telling where a next request would
    // begin. If the handler throws, a bare answer with the status goes out.
    void Unreadable(int status) {
        HttpResponse res;
        try {
            res = _srv.H.Unreadable(status, FirstWord(), _peer);
        } catch (...) {
            res.Status = status;
        }
        Answer(std::move(res), false, true);
    }

    void OnHeader(beast::error_code ec) {
        if (_state == State::Closed) return;
        if (ec) {
            // Either the parser's header limit or the buffer's own maximum can be reached first;
            // both mean too much was sent before the headers ended.
            if (ec == http::error::header_limit || ec == http::error::buffer_overflow)
                return Unreadable(RequestLineTooLong() ? 414 : 431);
            if (ec == http::error::body_limit) return Unreadable(413);
            if (IsParseError(ec)) return Unreadable(400);
            // What remains is a connection that ended or failed, with nobody left to answer.
            return Close();
        }
        auto& msg = _parser->get();
        HttpRequest& req = _request;
        // Clears what the previous request on this connection left behind, such as its body and
        // its Route.
        req = HttpRequest{};
        req.Method = std::string(msg.method_string());
        req.Target = std::string(msg.target());
        req.Version = static_cast<int>(msg.version());
        req.Peer = _peer;
        req.Start = std::chrono::steady_clock::now();
        int lines = 0;
        for (const auto& f : msg) {
            // A header without a value counts as none, as it always has.
            if (!f.value().empty()) req.Headers.emplace_back(std::string(f.name_string()), std::string(f.value()));
            ++lines;
        }
        // The 10 is the rest of the line: two spaces and the eight characters of "HTTP/1.1". With
        // the default 8192, GET and a target of 8179 characters just pass, and 8180 get 414.
        if (req.Method.size() + req.Target.size() + 10 > _srv.Limits.RequestLine) return Unreadable(414);
        // The count includes the valueless headers that were not stored, so those cannot be used
        // to exceed the limit.
        if (lines > _srv.Limits.HeaderLines) return Unreadable(431);
        if (req.Version != 10 && req.Version != 11) return Unreadable(400);
        const size_t q = req.Target.find('?');
        // The target is split before decoding, so an encoded question mark stays in the path.
        // "/a%20b?x=1" gives the path "/a b" and the query "x=1"; without a '?' the whole target
        // is the path.
        req.Path = UrlDecode(std::string_view(req.Target).substr(0, q), false);
        if (q != std::string::npos) req.Query = req.Target.substr(q + 1);
        // Both flags are copied out because the parser is gone by the time Answer needs them.
        _head = req.Method == "HEAD";
        _keepAlive = msg.keep_alive();

        std::optional<HttpResponse> refusal;
        try {
            refusal = _srv.H.Screen(req);
        } catch (...) {
            // An exception let out of a handler would leave run() and stop the loop with all its
            // connections.
            refusal = HttpResponse{500, {}, {}, true};
        }
        if (refusal) return Answer(std::move(*refusal), _head, true);

        // Such a client holds its body back until told to go on. HTTP/1.0 has no interim answers,
        // and a request without a body has nothing to wait for.
        if (req.Version == 11 && !_parser->is_done() && SameName(req.Header("Expect"), "100-continue")) {
            _state = State::Writing;
            Arm(_srv.Limits.WriteTimeoutMs);
            _out = "HTTP/1.1 100 Continue\r\n\r\n";
            return asio::async_write(_stream, asio::buffer(_out), [self = this->shared_from_this()](beast::error_code e, size_t) {
                if (e || self->_state == State::Closed) return self->Close();
                self->ReadBody();
            });
        }
        ReadBody();
    }

    void ReadBody() {
        _state = State::Body;
        Arm(_srv.Limits.BodyTimeoutMs);
        // Without a body the parser is finished after the headers, so the request goes on without
        // another read.
        if (_parser->is_done()) return OnBody({});
        http::async_read(_stream, _buffer, *_parser, [self = this->shared_from_this()](beast::error_code ec, size_t) {
            self->OnBody(ec);
        });
    }

    void OnBody(beast::error_code ec) {
        if (_state == State::Closed) return;
        if (ec) {
            if (ec == http::error::body_limit) return Unreadable(413);
            if (IsParseError(ec)) return Unreadable(400);
            return Close();
        }
        // Moved rather than copied, since a body can be many megabytes; the parser can be dropped
        // afterwards.
        _request.Body = std::move(_parser->get().body());
        _parser.reset();
        _state = State::Busy;
        // The deadline stops here: a worker takes as long as it needs, and Answer sets the next
        // one.
        _timer.cancel();
        // With the request at a worker, this connection has nothing pending on its loop. Without
        // the guard run() could return after Stop, and the answer posted later would go nowhere.
        auto guard = asio::make_work_guard(_loop.Ctx);
        int pool = 0;
        try {
            pool = _srv.H.PoolOf ? _srv.H.PoolOf(_request) : 0;
        } catch (...) {
        }
        // Any pool number but 1 means pool 0, as does a missing or throwing PoolOf. While the
        // state is Busy the loop leaves _request alone, which is why the worker can use it without
        // a lock.
        _srv.Pools[pool == 1 ? 1 : 0]->Post([self = this->shared_from_this(), guard = std::move(guard)]() mutable {
            HttpResponse res;
            try {
                res = self->_srv.H.Handle(self->_request);
            } catch (...) {
                res = HttpResponse{500, {}, {}, true};
            }
            // The reference is taken first because self is moved into the posted handler. Moving
            // it there also means the worker does not end up destroying the connection.
            Loop& loop = self->_loop;
            asio::post(loop.Ctx, [self = std::move(self), res = std::move(res)]() mutable {
                self->Answer(std::move(res), self->_head, false);
            });
        });
    }

    // Runs on the loop, for worker answers and refusals alike. The decision to close is fixed here
    // and captured, so that what the client was told in the headers matches what happens after the
    // write.
    void Answer(HttpResponse res, bool head, bool refused) {
        if (_state == State::Closed) return;
        const bool close = refused || res.Close || !_keepAlive || _stopping;
        _out = Serialize(res, head, close, _srv.Limits.IdleTimeoutMs / 1000);
        _state = State::Writing;
        Arm(_srv.Limits.WriteTimeoutMs);
        asio::async_write(_stream, asio::buffer(_out), [self = this->shared_from_this(), close](beast::error_code ec, size_t) {
            if (ec || self->_state == State::Closed) return self->Close();
            self->_out.clear();
            // clear() alone keeps the capacity; a large answer would otherwise occupy memory
            // through the idle wait.
            self->_out.shrink_to_fit();
            if (close) return self->Linger();
            self->NextRequest();
        });
    }

    // The answer is out: the client gets our end of the stream and a moment to read it while
    // what it still sends is read and dropped, so the close does not reset the answer away.
    void Linger() {
        _state = State::Closing;
        _parser.reset();
        // One deadline for the whole farewell. Drain does not renew it, so a client that keeps
        // sending is cut off after two seconds.
        Arm(2000);
        if constexpr (IsTls()) {
            _stream.async_shutdown([self = this->shared_from_this()](beast::error_code) { self->Close(); });
        } else {
            beast::error_code ec;
            _stream.shutdown(tcp::socket::shutdown_send, ec);
            Drain();
        }
    }

    // Clearing the buffer each round reuses the same space however much arrives. It ends when the
    // client closes, the read fails or the deadline set in Linger passes.
    void Drain() {
        _buffer.clear();
        _stream.async_read_some(_buffer.prepare(4096), [self = this->shared_from_this()](beast::error_code ec, size_t) {
            if (ec || self->_state == State::Closed) return self->Close();
            self->Drain();
        });
    }

    HttpServer::Impl& _srv;
    Loop& _loop;
    Stream _stream;
    asio::steady_timer _timer;
    beast::flat_buffer _buffer;
    std::optional<http::request_parser<http::string_body>> _parser;
    std::string _peer;
    HttpRequest _request;
    // A member because the bytes must stay in place until the asynchronous write is done.
    std::string _out;
    State _state = State::Idle;
    bool _stopping = false, _head = false, _keepAlive = true;
};

} // namespace

// One accept is pending at a time, and its completion starts the next. Loops are taken in turn:
// with three, connections go to 0, 1, 2, then 0 again. The socket belongs to the chosen loop's
// context, while the completion handler runs on loop 0.
void HttpServer::Impl::Accept() {
    if (Stopped.load() || !Acceptor) return;
    Loop& loop = *Loops[NextLoop++ % Loops.size()];
    Acceptor->async_accept(loop.Ctx, [this, &loop](beast::error_code ec, tcp::socket socket) {
        if (Stopped.load()) return;
        if (ec) {
            if (ec == asio::error::operation_aborted) return;
            // Out of descriptors, say: wait a moment rather than spin on the failing accept.
            AcceptRetry->expires_after(std::chrono::milliseconds(50));
            // An error here means that Stop cancelled the timer, so accepting does not resume.
            AcceptRetry->async_wait([this](beast::error_code e) {
                if (!e) Accept();
            });
            return;
        }
        Accepted_(loop, std::move(socket));
        Accept();
    });
}

// Both caps are checked and counted under one lock. After the increments a Conn must be made,
// because its destructor is what gives the place back.
void HttpServer::Impl::Accepted_(Loop& loop, tcp::socket socket) {
    beast::error_code ec;
    auto endpoint = socket.remote_endpoint(ec);
    if (ec) return;
    std::string peer = endpoint.address().to_string();
    {
        std::lock_guard lock(CountMutex);
        // The total comes first, so a refusal for it adds no entry to PerAddress.
        if (Open >= Limits.MaxConnections) {
            RefusedTotal++;
            socket.close(ec);
            return;
        }
        int& mine = PerAddress[peer];
        if (mine >= Limits.MaxPerAddress) {
            RefusedAddress++;
            socket.close(ec);
            return;
        }
        ++mine;
        ++Open;
    }
    Accepted++;
    socket.set_option(tcp::no_delay(true), ec);
    // The connection is created on its own loop's thread, because Start adds it to that loop's
    // unlocked set.
    asio::post(loop.Ctx, [this, &loop, socket = std::move(socket), peer = std::move(peer)]() mutable {
        if (Tls) {
            auto c = std::make_shared<Conn<asio::ssl::stream<tcp::socket>>>(*this, loop, std::move(peer), std::move(socket), *Tls);
            c->Start();
        } else {
            auto c = std::make_shared<Conn<tcp::socket>>(*this, loop, std::move(peer), std::move(socket));
            c->Start();
        }
    });
}

// Starts the workers but not the loops, which wait for Serve. Throws when a certificate is named
// and it or its key cannot be read.
HttpServer::HttpServer(HttpLimits limits, int loops, int workers, int slowWorkers, Handlers handlers, const std::string& certFile,
                       const std::string& keyFile)
    : _impl(std::make_unique<Impl>()) {
    _impl->Limits = limits;
    _impl->H = std::move(handlers);
    // At least one loop, since loop 0 also does the accepting.
    for (int i = 0; i < std::max(1, loops); ++i) _impl->Loops.push_back(std::make_unique<Loop>());
    _impl->Pools[0] = std::make_unique<WorkPool>(workers);
    _impl->Pools[1] = std::make_unique<WorkPool>(slowWorkers);
    if (!certFile.empty()) {
        _impl->Tls.emplace(asio::ssl::context::tls_server);
        auto& tls = *_impl->Tls;
        tls.set_options(asio::ssl::context::default_workarounds | asio::ssl::context::no_sslv2 |
                        asio::ssl::context::no_sslv3 | asio::ssl::context::no_tlsv1 | asio::ssl::context::no_tlsv1_1 |
                        asio::ssl::context::single_dh_use);
        beast::error_code ec;
        tls.use_certificate_chain_file(certFile, ec);
        if (!ec) tls.use_private_key_file(keyFile, asio::ssl::context::pem, ec);
        if (ec) throw std::runtime_error("cannot read the TLS certificate or key");
    }
}

// Serve must have returned by now, as the loops go with _impl. Answers the last workers post are
// no longer sent; they are destroyed with their loop's context.
HttpServer::~HttpServer() {
    Stop();
    // The workers finish what they hold before the loops they answer to go.
    _impl->Pools[0].reset();
    _impl->Pools[1].reset();
}

// Takes numeric addresses and the word "localhost"; other names are not looked up.
int HttpServer::Bind(const std::string& host, int port) {
    beast::error_code ec;
    auto address = asio::ip::make_address(host == "localhost" ? "127.0.0.1" : host, ec);
    if (ec) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": not an address");
    tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    auto& a = _impl->Acceptor.emplace(_impl->Loops[0]->Ctx);
    _impl->AcceptRetry.emplace(_impl->Loops[0]->Ctx);
    a.open(endpoint.protocol(), ec);
    // Each step runs only if the one before it succeeded, so ec still holds the first failure for
    // the message. Reusing the address lets a restarted server bind while old connections linger
    // in the system.
    if (!ec) a.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) a.bind(endpoint, ec);
    if (!ec) a.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port) + ": " + ec.message());
    return a.local_endpoint().port();
}

// Blocks the caller, whose thread runs loop 0; with four loops, three threads are added. Accept is
// posted so that it too runs on loop 0.
void HttpServer::Serve() {
    asio::post(_impl->Loops[0]->Ctx, [this] { _impl->Accept(); });
    std::vector<std::thread> threads;
    for (size_t i = 1; i < _impl->Loops.size(); ++i) threads.emplace_back([this, i] { _impl->Loops[i]->Ctx.run(); });
    _impl->Loops[0]->Ctx.run();
    for (auto& t : threads) t.join();
}

// Posts the work and returns without waiting; the exchange lets just the first call through. The
// sets and the acceptor have no locks, so each loop does its own part on its own thread.
void HttpServer::Stop() {
    if (_impl->Stopped.exchange(true)) return;
    for (auto& loop : _impl->Loops) {
        Loop* l = loop.get();
        asio::post(l->Ctx, [this, l] {
            if (l == _impl->Loops[0].get()) {
                beast::error_code ec;
                if (_impl->Acceptor) _impl->Acceptor->close(ec);
                if (_impl->AcceptRetry) _impl->AcceptRetry->cancel();
            }
            // Shutdown may end a connection, which takes itself out of the set.
            std::vector<ConnBase*> all(l->Conns.begin(), l->Conns.end());
            // The list is a copy, so a pointer in it may be dead by its turn; it is looked up in
            // the live set before use.
            for (ConnBase* c : all)
                if (l->Conns.count(c)) c->Shutdown();
            l->Guard.reset();
        });
    }
}

// The lock is held just to copy the count. The other counters are read one by one, so the figures
// need not belong to the same instant.
std::string HttpServer::RenderMetrics() const {
    int open = 0;
    {
        std::lock_guard lock(_impl->CountMutex);
        open = _impl->Open;
    }
    std::string o;
    o += "# HELP valkyn_connections_open Client connections open now.\n# TYPE valkyn_connections_open gauge\n";
    o += "valkyn_connections_open " + std::to_string(open) + "\n";
    o += "# HELP valkyn_connections_accepted_total Client connections accepted.\n"
         "# TYPE valkyn_connections_accepted_total counter\n";
    o += "valkyn_connections_accepted_total " + std::to_string(_impl->Accepted.load()) + "\n";
    o += "# HELP valkyn_connections_refused_total Connections closed at accept: over the per-address or the total cap.\n"
         "# TYPE valkyn_connections_refused_total counter\n";
    o += "valkyn_connections_refused_total{reason=\"address\"} " + std::to_string(_impl->RefusedAddress.load()) + "\n";
    o += "valkyn_connections_refused_total{reason=\"total\"} " + std::to_string(_impl->RefusedTotal.load()) + "\n";
    return o;
}

// OnHeader drops headers with an empty value, so for a received request those count as absent
// here.
bool HttpRequest::Has(std::string_view name) const {
    return std::any_of(Headers.begin(), Headers.end(), [&](const auto& h) { return SameName(h.first, name); });
}

std::string HttpRequest::Header(std::string_view name) const {
    for (const auto& [n, v] : Headers)
        if (SameName(n, name)) return v;
    return {};
}

// Names are decoded before comparing. In "a=1&b=x+y" the parameter b gives "x y"; a name without
// '=' gives an empty string, just as a missing one does.
std::string HttpRequest::Param(std::string_view name) const {
    std::string_view rest = Query;
    while (!rest.empty()) {
        size_t amp = rest.find('&');
        std::string_view pair = rest.substr(0, amp);
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
        size_t eq = pair.find('=');
        if (UrlDecode(pair.substr(0, eq), true) != name) continue;
        return eq == std::string_view::npos ? std::string() : UrlDecode(pair.substr(eq + 1), true);
    }
    return {};
}

// Replaces the first header of that name, whatever its case, or appends a new one. To send a name
// twice, add to Headers directly.
void HttpResponse::Set(std::string name, std::string value) {
    for (auto& h : Headers)
        if (SameName(h.first, name)) {
            h.second = std::move(value);
            return;
        }
    Headers.emplace_back(std::move(name), std::move(value));
}

std::string UrlDecode(std::string_view text, bool plusIsSpace) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A '%' without two hex digits after it stays as it is, so "100%" is unchanged. "%41"
        // gives 4 * 16 + 1 = 65, the letter A. Decoded text is not decoded again: "%2541" becomes
        // "%41".
        if (c == '%' && i + 2 < text.size() && Hex(text[i + 1]) >= 0 && Hex(text[i + 2]) >= 0) {
            out += static_cast<char>(Hex(text[i + 1]) * 16 + Hex(text[i + 2]));
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

const char* StatusText(int status) {
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Codes not listed get the phrase of their range: 302 gives "OK", 418 "Bad Request" and 502
    // "Internal Server Error".
    default: return status < 400 ? "OK" : status < 500 ? "Bad Request" : "Internal Server Error";
    }
}

} // namespace vserver
