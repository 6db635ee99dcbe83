#pragma once
// Writes a save record as the standard binary formatter does: the same records, object ids and
// order, byte for byte. Reference objects are numbered when first met and written in that order
// after their owner; value types are written inside their owner under negative ids; a class is
// described once and later objects of it point back to that description. Lists are written as
// if built by appending one element at a time to an empty list: capacity 0, 4, 8, 16, ...,
// version equal to the count, and all empty lists of one element type share one empty array.
//
// The formatter spends an id on every reference it writes, even to an object it has already
// numbered, unless that object is the very one it referred to last. Only the shared objects
// (the empty string, the empty array of each element type) are referred to again here, so only
// they need that bookkeeping.
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "game/models/nrbf/TypeInfo.h"
#include "game/models/nrbf/Utf8.h"

namespace game::nrbf {

class Writer {
public:
    template <class Root> static void Write(const Root& root, std::string& out) {
        Writer w(out);
        w.WriteRoot(root);
    }

    template <class Root> static std::string Write(const Root& root) {
        std::string out;
        Write(root, out);
        return out;
    }

    // The capacity a list reaches when its elements are appended one at a time.
    static int32_t CapacityFor(size_t size) {
        if (size == 0) return 0;
        if (size > (size_t{1} << 30)) throw std::length_error("list too long to store");
        return static_cast<int32_t>(std::max<size_t>(4, std::bit_ceil(size)));
    }

private:
    static constexpr int32_t LIBRARY_ID = WRITTEN_LIBRARY_ID;

    explicit Writer(std::string& out) : _out(out) {
        _out.clear();
        _metaIds.fill(0);
        _emptyArrayIds.fill(0);
        _pending.reserve(32);
    }

    // ---- bytes ----
    void U8(uint8_t v) { _out.push_back(static_cast<char>(v)); }
    void Rec(RecordType t) { U8(static_cast<uint8_t>(t)); }
    void I32(int32_t v) {
        char b[4];
        std::memcpy(b, &v, 4); // the format is little-endian, as is every target we build for
        _out.append(b, 4);
    }
    void I16(int16_t v) {
        char b[2];
        std::memcpy(b, &v, 2);
        _out.append(b, 2);
    }
    void I64(int64_t v) {
        char b[8];
        std::memcpy(b, &v, 8);
        _out.append(b, 8);
    }
    static void AppendLength(std::string& out, size_t n) {
        while (n >= 0x80) {
            out.push_back(static_cast<char>((n & 0x7F) | 0x80));
            n >>= 7;
        }
        out.push_back(static_cast<char>(n));
    }
    static void AppendString(std::string& out, std::string_view s) {
        AppendLength(out, s.size());
        out.append(s);
    }
    static void AppendI32(std::string& out, int32_t v) {
        char b[4];
        std::memcpy(b, &v, 4);
        out.append(b, 4);
    }

    // The class record of a new object: the full description the first time, else a pointer back.
    template <class T> void ClassHeader(int32_t id) {
        int32_t& metaId = _metaIds[TypeSlot<T>()];
        if (metaId != 0) {
            Rec(RecordType::ClassWithId);
            I32(id);
            I32(metaId);
            return;
        }
        metaId = id;
        Rec(InGameLibrary<T>() ? RecordType::ClassWithMembersAndTypes
                               : RecordType::SystemClassWithMembersAndTypes);
        I32(id);
        _out.append(DescriptionBytes<T>());
    }

    // ---- objects ----
    struct Pending {
        void (*write)(Writer&, const void*, int32_t);
        const void* object;
        int32_t id;
    };

    template <class T> static void WriteQueuedObject(Writer& w, const void* p, int32_t id) {
        w.WriteObject(*static_cast<const T*>(p), id);
    }
    template <class E> static void WriteQueuedArray(Writer& w, const void* p, int32_t id) {
        w.WriteArray(*static_cast<const std::vector<E>*>(p), id);
    }

    template <class T> int32_t Enqueue(const T& object) {
        int32_t id = NewId();
        _pending.push_back({&WriteQueuedObject<T>, &object, id});
        return id;
    }

    // An id for an object met for the first time.
    int32_t NewId() {
        _previous = PREVIOUS_UNIQUE;
        return _nextId++;
    }

    // The id of a shared object: a reference to the object referred to last costs nothing,
    // any other reference spends an id. Returns the object's id and whether it was new.
    int32_t SharedId(int key, int32_t& known, bool& isNew) {
        isNew = false;
        if (_previous == key) return known;
        _previous = key;
        int32_t spent = _nextId++;
        if (known == 0) {
            known = spent;
            isNew = true;
        }
        return known;
    }

    void Reference(int32_t id) {
        Rec(RecordType::MemberReference);
        I32(id);
    }

    void Nulls(size_t count) {
        if (count == 0) return;
        if (count == 1) {
            Rec(RecordType::ObjectNull);
        } else if (count < 256) {
            Rec(RecordType::ObjectNullMultiple256);
            U8(static_cast<uint8_t>(count));
        } else {
            Rec(RecordType::ObjectNullMultiple);
            I32(static_cast<int32_t>(count));
        }
    }

    // Every empty string is the one shared empty string; other strings are objects of their own.
    void StringValue(std::string_view s) {
        int32_t id;
        if (s.empty()) {
            bool isNew;
            id = SharedId(PREVIOUS_EMPTY_STRING, _emptyStringId, isNew);
            if (!isNew) {
                Reference(id);
                return;
            }
        } else {
            id = NewId();
        }
        Rec(RecordType::BinaryObjectString);
        I32(id);
        if (IsValidUtf8(s)) {
            AppendString(_out, s);
        } else {
            AppendString(_out, RepairUtf8(s));
        }
    }

    template <class T> void Inline(const T& value) { WriteObject(value, -(_nextId++)); }

    struct ValueWriter {
        Writer& w;
        template <class F> void operator()(const char*, const F& field) { w.MemberValue(field); }
    };

    template <class F> void MemberValue(const F& field) {
        constexpr Kind k = KindOf<F>();
        if constexpr (k == Kind::Bool) {
            U8(field ? 1 : 0);
        } else if constexpr (k == Kind::Int32) {
            I32(field);
        } else if constexpr (IsOptional<F>::value) {
            if (!field)
                Rec(RecordType::ObjectNull);
            else
                MemberValue(*field);
        } else if constexpr (k == Kind::String) {
            StringValue(field);
        } else if constexpr (IsValueType<F>()) {
            Inline(field);
        } else {
            Reference(Enqueue(field));
        }
    }

    template <class T> void WriteObject(const T& object, int32_t id) {
        ClassHeader<T>(id);
        constexpr Kind k = KindOf<T>();
        if constexpr (k == Kind::Enum) {
            I32(static_cast<int32_t>(object));
        } else if constexpr (k == Kind::Date) {
            I64(object.UtcTicks()); // a time of unspecified kind: no kind bits
            I16(object.OffsetMinutes);
        } else if constexpr (k == Kind::List) {
            WriteListMembers(object);
        } else {
            ValueWriter vw{*this};
            T::Members(object, vw);
        }
    }

    template <class E> void WriteListMembers(const std::vector<E>& list) {
        if (list.empty()) {
            const int slot = TypeSlot<ArrayTag<E>>();
            bool isNew;
            int32_t id = SharedId(slot, _emptyArrayIds[slot], isNew);
            if (isNew) _pending.push_back({&WriteQueuedArray<E>, &list, id});
            Reference(id);
        } else {
            int32_t id = NewId();
            _pending.push_back({&WriteQueuedArray<E>, &list, id});
            Reference(id);
        }
        I32(static_cast<int32_t>(list.size()));
        I32(static_cast<int32_t>(list.size()));
    }

    template <class E> void WriteArray(const std::vector<E>& list, int32_t id) {
        const int32_t capacity = CapacityFor(list.size());
        const size_t unused = static_cast<size_t>(capacity) - list.size();
        constexpr Kind k = KindOf<E>();
        if constexpr (k == Kind::Int32) {
            Rec(RecordType::ArraySinglePrimitive);
            I32(id);
            I32(capacity);
            U8(static_cast<uint8_t>(PrimitiveType::Int32));
            size_t at = _out.size();
            _out.resize(at + 4 * static_cast<size_t>(capacity), '\0');
            if (!list.empty()) std::memcpy(&_out[at], list.data(), 4 * list.size());
        } else if constexpr (k == Kind::String) {
            Rec(RecordType::ArraySingleString);
            I32(id);
            I32(capacity);
            for (const std::string& s : list)
                StringValue(s);
            Nulls(unused);
        } else {
            Rec(RecordType::BinaryArray);
            I32(id);
            U8(static_cast<uint8_t>(BinaryArrayType::Single));
            I32(1);
            I32(capacity);
            if constexpr (InGameLibrary<E>()) {
                U8(static_cast<uint8_t>(BinaryType::Class));
                AppendString(_out, StoredName<E>());
                I32(LIBRARY_ID);
            } else {
                U8(static_cast<uint8_t>(BinaryType::SystemClass));
                AppendString(_out, StoredName<E>());
            }
            if constexpr (IsValueType<E>()) {
                for (const E& e : list)
                    Inline(e);
                const E blank{};
                for (size_t i = 0; i < unused; ++i)
                    Inline(blank);
            } else {
                for (const E& e : list)
                    Reference(Enqueue(e));
                Nulls(unused);
            }
        }
    }

    template <class Root> void WriteRoot(const Root& root) {
        _out.reserve(4096);
        Rec(RecordType::SerializedStreamHeader);
        I32(1);  // root id
        I32(-1); // header id
        I32(1);  // major version
        I32(0);  // minor version
        Rec(RecordType::BinaryLibrary);
        I32(LIBRARY_ID);
        AppendString(_out, GAME_LIBRARY);
        _nextId = 3;
        _pending.push_back({&WriteQueuedObject<Root>, &root, 1});
        for (size_t i = 0; i < _pending.size(); ++i) {
            Pending p = _pending[i];
            p.write(*this, p.object, p.id);
        }
        Rec(RecordType::MessageEnd);
    }

    static constexpr int PREVIOUS_UNIQUE = -1;
    static constexpr int PREVIOUS_EMPTY_STRING = -2;

    std::string& _out;
    int32_t _nextId = 1;
    int _previous = PREVIOUS_UNIQUE; // what the last reference was to: a type slot for empty arrays
    int32_t _emptyStringId = 0;
    std::array<int32_t, MAX_TYPE_SLOTS> _metaIds;
    std::array<int32_t, MAX_TYPE_SLOTS> _emptyArrayIds;
    std::vector<Pending> _pending;
};

} // namespace game::nrbf
