#pragma once
// Multicast events for board-wide and turn-wide notifications.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace engine {

using EventToken = uint64_t;

template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;

    // Handlers run in subscription order. The token unsubscribes.
    EventToken Subscribe(Handler handler) {
        EventToken token = ++_nextToken;
        _handlers.push_back({token, std::move(handler)});
        return token;
    }

    void Unsubscribe(EventToken token) {
        for (auto& h : _handlers) {
            if (h.token == token) {
                h.token = 0;
                h.fn = nullptr;
                _dirty = true;
            }
        }
        if (_dispatching == 0) Compact();
    }

    // Handlers subscribed during an invocation are not called by it; handlers removed during it
    // are not called after their removal.
    void Invoke(Args... args) {
        if (_handlers.empty()) return;
        ++_dispatching;
        const size_t count = _handlers.size();
        for (size_t i = 0; i < count; ++i) {
            if (_handlers[i].token == 0) continue;
            Handler fn = _handlers[i].fn; // the handler may unsubscribe itself
            fn(args...);
        }
        --_dispatching;
        if (_dispatching == 0 && _dirty) Compact();
    }

    size_t SubscriberCount() const {
        size_t n = 0;
        for (auto& h : _handlers) n += h.token != 0;
        return n;
    }

    void Clear() {
        for (auto& h : _handlers) {
            h.token = 0;
            h.fn = nullptr;
        }
        _dirty = true;
        if (_dispatching == 0) Compact();
    }

private:
    struct Entry {
        EventToken token;
        Handler fn;
    };

    void Compact() {
        std::erase_if(_handlers, [](const Entry& e) { return e.token == 0; });
        _dirty = false;
    }

    std::vector<Entry> _handlers;
    EventToken _nextToken = 0;
    int _dispatching = 0;
    bool _dirty = false;
};

} // namespace engine
