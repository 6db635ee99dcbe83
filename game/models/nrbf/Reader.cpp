/*
 * Turns the bytes of one stream into the flat lists of a Graph in a single forward pass, with a
 * short second step for references. Run checks the header and hands top-level object records to
 * ReadObject, which goes on to ReadMembers or ReadElements; both use ReadValue, and that calls
 * ReadObject again for an object written in place. An object gets its id table entry before its
 * contents are read, while references are kept as ids and noted in a fixup list. At the end
 * record, Resolve turns those ids into indices and finds the root. Tables holds the working
 * memory, which the Parser constructor resets before reading.
 */
#include "game/models/nrbf/Reader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "game/models/nrbf/Utf8.h"

namespace game::nrbf {

namespace {

// Has two uses: Find's answer for an id it does not hold, and the object field of a reference that
// still waits for Resolve. Real indices count up from 0, so they stay clear of it.
constexpr uint32_t UNRESOLVED = 0xFFFFFFFFu;

// Object ids to indices; open addressing, 0 marks a free slot (0 is never a valid id).
class IdTable {
public:
    // The size starts at 64 and doubles from there, so it stays a power of two. The masking with
    // size - 1 in Home and in the probe loops depends on that.
    IdTable() : _slots(64) {}

    void Clear() {
        // A table above 4096 slots goes back to 64, so that one large stream does not make the
        // clearing before later small ones sweep a huge array. A smaller table with no entries is
        // left alone, since its slots are already free.
        if (_slots.size() > 4096)
            _slots.assign(64, Slot{});
        else if (_count > 0)
            std::fill(_slots.begin(), _slots.end(), Slot{});
        _count = 0;
    }

    bool Insert(int32_t key, uint32_t value) {
        // Keeps at least half of the slots free, so the probe loops here and in Find are sure to
        // reach a free slot and stop. With 64 slots the 32nd entry still fits (64 > 64 is false);
        // the 33rd doubles the table to 128 first.
        if ((_count + 1) * 2 > _slots.size()) Grow();
        size_t i = Home(key);
        while (_slots[i].key != 0) {
            // The value stored first is kept. ReadLibrary and NewObject turn the false into a
            // "defined twice" error.
            if (_slots[i].key == key) return false;
            i = (i + 1) & (_slots.size() - 1);
        }
        _slots[i] = {key, value};
        ++_count;
        return true;
    }

    uint32_t Find(int32_t key) const {
        size_t i = Home(key);
        while (_slots[i].key != 0) {
            if (_slots[i].key == key) return _slots[i].value;
            i = (i + 1) & (_slots.size() - 1);
        }
        return UNRESOLVED;
    }

private:
    struct Slot {
        int32_t key = 0;
        uint32_t value = 0;
    };

    // The multiplier is odd, so ids that differ in the low bits kept by the mask get different
    // home slots: with 64 slots, ids 1 and 2 start at 49 and 34. Id 65 has the same low six bits
    // as id 1, so it also starts at 49 and probes onward. The unsigned cast lets negative ids take
    // part without signed overflow.
    size_t Home(int32_t key) const {
        return (static_cast<uint32_t>(key) * 2654435761u) & (_slots.size() - 1);
    }

    // A key's home slot depends on the table size, so the entries are inserted afresh rather than
    // copied. Insert counts them again, hence the reset of _count. The new table is at most a
    // quarter full afterwards, so these inserts do not grow it again.
    void Grow() {
        std::vector<Slot> old = std::move(_slots);
        _slots.assign(old.size() * 2, Slot{});
        _count = 0;
        for (const Slot& s : old)
            if (s.key != 0) Insert(s.key, s.value);
    }

    std::vector<Slot> _slots;
    size_t _count = 0;
};

const char* RecordName(uint8_t t) {
    switch (static_cast<RecordType>(t)) {
    case RecordType::SerializedStreamHeader:
        return "stream header";
    case RecordType::ClassWithId:
        return "class-with-id";
    case RecordType::SystemClassWithMembers:
        return "system class without member types";
    case RecordType::ClassWithMembers:
        return "class without member types";
    case RecordType::SystemClassWithMembersAndTypes:
        return "system class";
    case RecordType::ClassWithMembersAndTypes:
        return "class";
    case RecordType::BinaryObjectString:
        return "string";
    case RecordType::BinaryArray:
        return "array";
    case RecordType::MemberPrimitiveTyped:
        return "typed primitive";
    case RecordType::MemberReference:
        return "reference";
    case RecordType::ObjectNull:
        return "null";
    case RecordType::MessageEnd:
        return "end";
    case RecordType::BinaryLibrary:
        return "library";
    case RecordType::ObjectNullMultiple256:
    case RecordType::ObjectNullMultiple:
        return "null run";
    case RecordType::ArraySinglePrimitive:
        return "primitive array";
    case RecordType::ArraySingleObject:
        return "object array";
    case RecordType::ArraySingleString:
        return "string array";
    case RecordType::MethodCall:
        return "method call";
    case RecordType::MethodReturn:
        return "method return";
    }
    // Reached by bytes that match no known record type; DescribeRecord then puts the number in the
    // message instead of a name.
    return nullptr;
}

std::string DescribeRecord(uint8_t t) {
    const char* name = RecordName(t);
    if (name) return std::string(name) + " record";
    return "unknown record type " + std::to_string(t);
}

} // namespace

// Working memory that outlives a single parse. The Parser holds references to these lists, so one
// Reader must not run two parses at the same time. Depth is 1 in the outermost object and
// MAX_DEPTH in the innermost, which is why scratch needs MAX_DEPTH + 1 entries for direct
// indexing.
struct Reader::Tables {
    IdTable ids;
    IdTable libraries;
    // One scratch list per depth, made up front: growing the outer list later would move the
    // inner ones while shallower arrays still use theirs.
    std::vector<std::vector<Value>> scratch = std::vector<std::vector<Value>>(MAX_DEPTH + 1);
    // Where the references wait to be resolved once every object is known.
    std::vector<uint32_t> fixups;
};

namespace {

// Lists grown by a large stream are not kept for the next one.
template <class T> void Trim(std::vector<T>& v, size_t keep) {
    // clear() alone keeps the capacity; swapping with an empty temporary is what gives the memory
    // back. Lists at or below the limit keep theirs for reuse.
    if (v.capacity() > keep) std::vector<T>().swap(v);
    v.clear();
}

class Parser {
public:
    // Empties the graph as well as the tables, so whatever an earlier parse left in them is
    // dropped, even one that failed halfway. All indices start from 0 again.
    Parser(std::string_view data, Graph& graph, Reader::Tables& tables)
        : _data(reinterpret_cast<const uint8_t*>(data.data())), _size(data.size()), _g(graph),
          _ids(tables.ids), _libraries(tables.libraries), _scratch(tables.scratch), _fixups(tables.fixups) {
        _g.data = data;
        Trim(_g.classes, 4096);
        Trim(_g.members, 16384);
        Trim(_g.values, 65536);
        Trim(_g.objects, 16384);
        for (auto& s : _scratch)
            Trim(s, 16384);
        Trim(_fixups, 65536);
        _ids.Clear();
        _libraries.Clear();
        _g.root = 0;
        _g.objects.reserve(64);
        _g.values.reserve(256);
    }

    void Run() {
        ReadHeader();
        while (true) {
            size_t off = _pos;
            uint8_t t = U8("a record");
            switch (static_cast<RecordType>(t)) {
            case RecordType::MessageEnd:
                // The end record must be the last byte of the stream. Resolve waits until here
                // because a reference may come before the object it names.
                if (_pos != _size) Fail(_pos, std::to_string(_size - _pos) + " bytes follow the end record");
                Resolve();
                return;
            case RecordType::BinaryLibrary:
                ReadLibrary();
                break;
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
            case RecordType::BinaryObjectString:
            case RecordType::BinaryArray:
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString:
                ReadObject(t, off);
                break;
            default:
                // Nulls, references and null runs have a meaning inside an object only, and a
                // second header has none, so they are refused at the top level.
                Fail(off, DescribeRecord(t) + " where an object was expected");
            }
        }
    }

private:
    // The exception leaves the whole parse, so the graph may be half filled and hold unresolved
    // references; its contents must not be used after a throw. The noreturn mark is what lets
    // ReadObject end on a Fail without returning an index.
    [[noreturn]] void Fail(size_t off, const std::string& what) { throw FormatError(off, what); }

    size_t Remaining() const { return _size - _pos; }

    // Compares n with the bytes left instead of adding it to _pos, so no sum can wrap. This relies
    // on _pos staying at or below _size, which holds because the reads check before they advance.
    void Need(size_t n, const char* what) {
        if (Remaining() < n) Fail(_pos, std::string("the stream ends inside ") + what);
    }

    uint8_t U8(const char* what) {
        Need(1, what);
        return _data[_pos++];
    }

    int32_t I32(const char* what) {
        Need(4, what);
        int32_t v;
        // Copied rather than read through a cast pointer, because the value may start at any
        // alignment. The bytes are taken as they lie, so the host must be little-endian like the
        // stream.
        std::memcpy(&v, _data + _pos, 4);
        _pos += 4;
        return v;
    }

    // A non-negative count that cannot need more items than bytes remain (every item is a byte or more).
    uint32_t Count(const char* what, size_t bytesPerItem) {
        size_t off = _pos;
        int32_t n = I32(what);
        if (n < 0) Fail(off, std::string("negative ") + what + " " + std::to_string(n));
        // Multiplied in 64 bits so that a huge count cannot wrap to a small product. A count of 10
        // at 2 bytes each needs 20 bytes and is refused when 19 remain, before the caller sizes a
        // list by it.
        if (static_cast<uint64_t>(n) * bytesPerItem > Remaining())
            Fail(off, std::string(what) + " " + std::to_string(n) + " exceeds the " +
                          std::to_string(Remaining()) + " bytes that remain");
        return static_cast<uint32_t>(n);
    }

    // Names need no UTF-8 check of their own: they must equal the records' ASCII names to be
    // of any use, and messages that quote them are repaired. String values are checked.
    std::string_view Text(const char* what, bool checkUtf8 = false) {
        size_t off = _pos;
        uint32_t length = 0;
        // Lengths below 128 take a single byte and are handled here. Otherwise _pos has not moved,
        // so LongLength starts again at the same byte, and it also reports a stream that ends
        // here.
        if (_pos < _size && _data[_pos] < 0x80) {
            length = _data[_pos++];
        } else {
            length = LongLength(what, off);
        }
        if (length > Remaining())
            Fail(off, std::string("length ") + std::to_string(length) + " of " + what + " exceeds the " +
                          std::to_string(Remaining()) + " bytes that remain");
        std::string_view s(reinterpret_cast<const char*>(_data + _pos), length);
        if (checkUtf8 && !IsValidUtf8(s)) Fail(_pos, std::string(what) + " is not well-formed UTF-8");
        _pos += length;
        return s;
    }

    // Reads a length stored in groups of 7 bits, lowest first, where the high bit of a byte says
    // that another follows. The bytes 0x96 0x01 give 22 + (1 << 7) = 150. The off argument is the
    // position of the first length byte, so errors name the start of the length.
    uint32_t LongLength(const char* what, size_t off) {
        uint32_t length = 0;
        for (int i = 0;; ++i) {
            uint8_t b = U8(what);
            // Four bytes supply 28 bits, so the fifth may add just 3 more. The largest length is
            // therefore 0x7FFFFFFF, and the shift by 28 loses no bits.
            if (i == 4 && b > 0x07) Fail(off, std::string("length of ") + what + " is out of range");
            length |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
            if (!(b & 0x80)) break;
            if (i == 4) Fail(off, std::string("length of ") + what + " is out of range");
        }
        return length;
    }

    uint64_t Primitive(PrimitiveType t, size_t off) {
        int size = PrimitiveSize(t);
        if (size == 0) Fail(off, "unsupported primitive type " + std::to_string(static_cast<int>(t)));
        Need(static_cast<size_t>(size), "a primitive value");
        uint64_t v = 0;
        // v starts at zero and just the low bytes are filled, so nothing is sign-extended: an
        // Int16 of -1 becomes 0xFFFF. Whoever reads bits must narrow it to the stored type to get
        // the sign back.
        std::memcpy(&v, _data + _pos, static_cast<size_t>(size));
        if (t == PrimitiveType::Boolean && v > 1)
            Fail(_pos, "boolean byte " + std::to_string(v) + " is neither 0 nor 1");
        _pos += static_cast<size_t>(size);
        return v;
    }

    PrimitiveType PrimitiveCode(const char* what) {
        size_t off = _pos;
        uint8_t p = U8(what);
        auto t = static_cast<PrimitiveType>(p);
        if (PrimitiveSize(t) == 0) Fail(off, "unsupported primitive type " + std::to_string(p));
        return t;
    }

    void ReadHeader() {
        if (_size == 0) Fail(0, "the file is empty");
        if (_data[0] != static_cast<uint8_t>(RecordType::SerializedStreamHeader))
            Fail(0, "not a binary object stream: it starts with " + DescribeRecord(_data[0]));
        _pos = 1;
        // Kept for Resolve, since no object has been read yet and the root cannot be looked up.
        _rootId = I32("the stream header");
        I32("the stream header"); // header id: not used by readers
        size_t off = _pos;
        int32_t major = I32("the stream header");
        int32_t minor = I32("the stream header");
        if (major != 1 || minor != 0)
            Fail(off, "unsupported format version " + std::to_string(major) + "." + std::to_string(minor));
    }

    void ReadLibrary() {
        size_t off = _pos;
        int32_t id = I32("a library record");
        Text("a library name");
        // IdTable uses key 0 for free slots, so library id 0 is tracked by a flag. The first time,
        // exchange returns false and the id is fresh; a second time it returns true and the id is
        // reported as defined twice. For other ids the stored 0 is a mere placeholder, as
        // libraries are looked up for presence alone.
        bool fresh = id == 0 ? !std::exchange(_libraryZero, true) : _libraries.Insert(id, 0);
        if (!fresh) Fail(off, "library id " + std::to_string(id) + " is defined twice");
    }

    void RequireLibrary(size_t off, int32_t id) {
        bool known = id == 0 ? _libraryZero : _libraries.Find(id) != UNRESOLVED;
        if (!known) Fail(off, "library id " + std::to_string(id) + " is not defined before its use");
    }

    // Called before an object's contents are read, so nested records can already find its id and a
    // second use of the id is caught at once. It returns an index, not a reference, because nested
    // objects append to the same list and may move it.
    uint32_t NewObject(ObjectKind kind, uint8_t record, int32_t id, size_t off) {
        if (id == 0) Fail(off, "object id 0 is not valid");
        auto index = static_cast<uint32_t>(_g.objects.size());
        if (!_ids.Insert(id, index)) Fail(off, "object id " + std::to_string(id) + " is defined twice");
        Object& o = _g.objects.emplace_back();
        o.kind = kind;
        o.record = static_cast<RecordType>(record);
        o.id = id;
        o.offset = static_cast<uint32_t>(off);
        return index;
    }

    // Ties the nesting count to the scope of ReadObject, so its many returns need no matching
    // decrement. The 64th level is accepted and the 65th fails, which bounds the recursion and
    // keeps _depth a valid index into _scratch.
    struct DepthGuard {
        Parser& p;
        DepthGuard(Parser& parser, size_t off) : p(parser) {
            if (++p._depth > Reader::MAX_DEPTH)
                p.Fail(off, "objects nest deeper than " + std::to_string(Reader::MAX_DEPTH) + " levels");
        }
        ~DepthGuard() { --p._depth; }
    };

    // The caller has already consumed the type byte t, and off is that byte's position. The return
    // value is the object's index, with its nested objects read as well.
    uint32_t ReadObject(uint8_t t, size_t off) {
        DepthGuard guard(*this, off);
        switch (static_cast<RecordType>(t)) {
        case RecordType::ClassWithId: {
            int32_t id = I32("a class-with-id record");
            size_t metaOff = _pos;
            int32_t metaId = I32("a class-with-id record");
            uint32_t described = metaId == 0 ? UNRESOLVED : _ids.Find(metaId);
            if (described == UNRESOLVED || _g.objects[described].kind != ObjectKind::Class)
                Fail(metaOff, "class-with-id refers to object " + std::to_string(metaId) +
                                  ", which is not a class object defined before it");
            uint32_t info = _g.objects[described].classInfo;
            // The described class must be looked up before this object is registered. In the other
            // order a record naming its own id as the class would find itself, with a classInfo
            // that was not yet set.
            uint32_t index = NewObject(ObjectKind::Class, t, id, off);
            _g.objects[index].classInfo = info;
            ReadMembers(index);
            return index;
        }
        case RecordType::SystemClassWithMembersAndTypes:
        case RecordType::ClassWithMembersAndTypes: {
            int32_t id = I32("a class record");
            uint32_t index = NewObject(ObjectKind::Class, t, id, off);
            // Filled in place: a copy built on the stack costs more than the rest of the record.
            auto classIndex = static_cast<uint32_t>(_g.classes.size());
            // The reference holds while no other class is appended. Nothing up to ReadMembers does
            // that, but nested objects may, so info must not be used after that call.
            ClassInfo& info = _g.classes.emplace_back();
            info.offset = static_cast<uint32_t>(off);
            info.system = static_cast<RecordType>(t) == RecordType::SystemClassWithMembersAndTypes;
            info.descriptionBegin = static_cast<uint32_t>(_pos);
            info.name = Text("a class name");
            // A member needs at least two bytes here, one for the length of its name and one for
            // its type, which bounds the resize below.
            info.memberCount = Count("member count", 2);
            info.firstMember = static_cast<uint32_t>(_g.members.size());
            _g.members.resize(info.firstMember + info.memberCount);
            for (uint32_t i = 0; i < info.memberCount; ++i)
                _g.members[info.firstMember + i].name = Text("a member name");
            for (uint32_t i = 0; i < info.memberCount; ++i) {
                size_t at = _pos;
                uint8_t bt = U8("the member types");
                // The check takes PrimitiveArray as the highest type code, so the cast below
                // yields a known type.
                if (bt > static_cast<uint8_t>(BinaryType::PrimitiveArray))
                    Fail(at, "unknown member type " + std::to_string(bt));
                _g.members[info.firstMember + i].type = static_cast<BinaryType>(bt);
            }
            // The description comes in three passes: all names, all type codes, then extra details
            // for the types that need them. A class with an Int32 and a String member has two
            // names, two type codes and one primitive code, as String adds nothing.
            for (uint32_t i = 0; i < info.memberCount; ++i) {
                MemberInfo& m = _g.members[info.firstMember + i];
                switch (m.type) {
                case BinaryType::Primitive:
                case BinaryType::PrimitiveArray:
                    m.primitive = PrimitiveCode("the member types");
                    break;
                case BinaryType::SystemClass:
                    m.typeName = Text("a member type name");
                    break;
                case BinaryType::Class: {
                    std::string_view name = Text("a member type name");
                    _g.members[info.firstMember + i].typeName = name;
                    // Taken before the call because I32 moves _pos and C++ does not fix the order
                    // in which arguments are evaluated.
                    size_t at = _pos;
                    RequireLibrary(at, I32("a member type"));
                    break;
                }
                default:
                    break;
                }
            }
            if (!info.system) {
                size_t at = _pos;
                RequireLibrary(at, I32("a class record"));
            }
            info.descriptionEnd = static_cast<uint32_t>(_pos);
            // Must be set before ReadMembers, which finds the member list through it. A nested
            // class-with-id record may also name this object as its description while its members
            // are still being read.
            _g.objects[index].classInfo = classIndex;
            ReadMembers(index);
            return index;
        }
        case RecordType::BinaryObjectString: {
            int32_t id = I32("a string record");
            uint32_t index = NewObject(ObjectKind::String, t, id, off);
            std::string_view s = Text("a string", true);
            _g.objects[index].bytes = s;
            return index;
        }
        case RecordType::ArraySinglePrimitive: {
            int32_t id = I32("a primitive array");
            uint32_t index = NewObject(ObjectKind::PrimitiveArray, t, id, off);
            size_t lenOff = _pos;
            int32_t length = I32("a primitive array");
            PrimitiveType p = PrimitiveCode("a primitive array");
            ReadPrimitiveElements(index, lenOff, length, p);
            return index;
        }
        case RecordType::ArraySingleObject:
        case RecordType::ArraySingleString: {
            int32_t id = I32("an array record");
            uint32_t index = NewObject(ObjectKind::Array, t, id, off);
            size_t lenOff = _pos;
            int32_t length = I32("an array record");
            // The length is not compared with the bytes left, since a null run of a few bytes can
            // stand for a great many elements. Memory follows the values actually read, not this
            // number.
            if (length < 0) Fail(lenOff, "negative array length " + std::to_string(length));
            _g.objects[index].length = static_cast<uint32_t>(length);
            _g.objects[index].elementType = static_cast<RecordType>(t) == RecordType::ArraySingleString
                                                ? BinaryType::String
                                                : BinaryType::Object;
            ReadElements(index, static_cast<uint32_t>(length));
            return index;
        }
        case RecordType::BinaryArray: {
            int32_t id = I32("an array record");
            uint32_t index = NewObject(ObjectKind::Array, t, id, off);
            size_t at = _pos;
            uint8_t kind = U8("an array record");
            if (kind != static_cast<uint8_t>(BinaryArrayType::Single))
                Fail(at, "array kind " + std::to_string(kind) +
                             " is not supported (only single-dimension arrays)");
            at = _pos;
            int32_t rank = I32("an array record");
            if (rank != 1) Fail(at, "array rank " + std::to_string(rank) + " is not supported");
            size_t lenOff = _pos;
            int32_t length = I32("an array record");
            if (length < 0) Fail(lenOff, "negative array length " + std::to_string(length));
            at = _pos;
            uint8_t bt = U8("an array record");
            if (bt > static_cast<uint8_t>(BinaryType::PrimitiveArray))
                Fail(at, "unknown element type " + std::to_string(bt));
            auto et = static_cast<BinaryType>(bt);
            switch (et) {
            case BinaryType::Primitive: {
                PrimitiveType p = PrimitiveCode("an array record");
                // The object was registered as an Array before its element type was known.
                // Changing the kind gives primitive arrays one form in the graph whichever record
                // defined them; the record field still tells them apart.
                _g.objects[index].kind = ObjectKind::PrimitiveArray;
                ReadPrimitiveElements(index, lenOff, length, p);
                return index;
            }
            case BinaryType::PrimitiveArray:
                // Elements that are themselves primitive arrays are separate objects, so they are
                // read like other values by ReadElements. Just the declared inner type is noted
                // here.
                _g.objects[index].primitive = PrimitiveCode("an array record");
                break;
            case BinaryType::SystemClass:
                _g.objects[index].elementTypeName = Text("an element type name");
                break;
            case BinaryType::Class: {
                _g.objects[index].elementTypeName = Text("an element type name");
                size_t libOff = _pos;
                RequireLibrary(libOff, I32("an array record"));
                break;
            }
            default:
                break;
            }
            _g.objects[index].elementType = et;
            _g.objects[index].length = static_cast<uint32_t>(length);
            ReadElements(index, static_cast<uint32_t>(length));
            return index;
        }
        default:
            Fail(off, DescribeRecord(t) + " where an object was expected");
        }
    }

    void ReadPrimitiveElements(uint32_t index, size_t lenOff, int32_t length, PrimitiveType p) {
        if (length < 0) Fail(lenOff, "negative array length " + std::to_string(length));
        auto size = static_cast<uint64_t>(PrimitiveSize(p));
        // The product is 64 bits wide and cannot wrap. The elements are not copied: bytes becomes
        // a view of the stream, so a large array costs no extra memory.
        if (static_cast<uint64_t>(length) * size > Remaining())
            Fail(lenOff, "array of " + std::to_string(length) + " elements exceeds the " +
                             std::to_string(Remaining()) + " bytes that remain");
        Object& o = _g.objects[index];
        o.primitive = p;
        o.length = static_cast<uint32_t>(length);
        o.bytes =
            std::string_view(reinterpret_cast<const char*>(_data + _pos), static_cast<size_t>(length * size));
        if (p == PrimitiveType::Boolean)
            for (char c : o.bytes)
                if (static_cast<uint8_t>(c) > 1)
                    Fail(_pos, "boolean array holds a byte that is neither 0 nor 1");
        _pos += static_cast<size_t>(length * size);
    }

    // Class members go into slots reserved up front, so that nested objects can append theirs.
    void ReadMembers(uint32_t index) {
        const ClassInfo& info = _g.classes[_g.objects[index].classInfo];
        // Copied out because a nested object may add a class and move the list that info refers
        // to.
        uint32_t count = info.memberCount;
        uint32_t firstMember = info.firstMember;
        // Even a null takes one byte, so more members than bytes left cannot be read. This matters
        // for class-with-id records, where a few bytes reuse a member count that was checked much
        // earlier in the stream.
        if (count > Remaining()) Fail(_pos, "the stream ends inside the members of an object");
        auto first = static_cast<uint32_t>(_g.values.size());
        _g.values.resize(first + count);
        _g.objects[index].firstValue = first;
        _g.objects[index].valueCount = count;
        for (uint32_t i = 0; i < count; ++i) {
            const BinaryType type = _g.members[firstMember + i].type;
            const PrimitiveType primitive = _g.members[firstMember + i].primitive;
            size_t off = _pos;
            if (type == BinaryType::Primitive) {
                Value& v = _g.values[first + i];
                v.kind = ValueKind::Primitive;
                v.primitive = primitive;
                v.offset = static_cast<uint32_t>(off);
                // Shortcuts for two types. A truncated Int32 or a boolean byte above 1 fails these
                // conditions and falls through to Primitive, which raises the error.
                if (primitive == PrimitiveType::Int32 && Remaining() >= 4) {
                    uint32_t n;
                    std::memcpy(&n, _data + _pos, 4);
                    _pos += 4;
                    v.bits = n;
                } else if (primitive == PrimitiveType::Boolean && Remaining() >= 1 && _data[_pos] <= 1) {
                    v.bits = _data[_pos++];
                } else {
                    v.bits = Primitive(primitive, off);
                }
            } else {
                // Read into a local, because a nested object may grow the values list and move the
                // slot. The slot is looked up again by index once the value is complete.
                Value v;
                ReadValue(v, false);
                if (v.kind == ValueKind::Object && v.object == UNRESOLVED) _fixups.push_back(first + i);
                _g.values[first + i] = v;
            }
        }
    }

    // Array elements are gathered per depth, then appended in one piece after any nested objects.
    void ReadElements(uint32_t index, uint32_t length) {
        // An array nested in this one runs at a greater depth and uses another list, so the
        // reference v below stays valid while ReadValue recurses.
        std::vector<Value>& items = _scratch[static_cast<size_t>(_depth)];
        items.clear();
        uint32_t filled = 0;
        while (filled < length) {
            Value& v = items.emplace_back();
            ReadValue(v, true);
            if (v.kind == ValueKind::NullRun) {
                // The loop condition keeps filled below length, so the subtraction cannot wrap. In
                // an array of 5, one object and a run of 4 fill it exactly: length is 5 but
                // valueCount is 2, so positions in the value list are not element numbers.
                if (v.object > length - filled)
                    Fail(v.offset, "null run of " + std::to_string(v.object) + " overruns the array's " +
                                       std::to_string(length - filled) + " remaining elements");
                filled += v.object;
            } else {
                ++filled;
            }
        }
        auto first = static_cast<uint32_t>(_g.values.size());
        _g.objects[index].firstValue = first;
        _g.objects[index].valueCount = static_cast<uint32_t>(items.size());
        _g.values.insert(_g.values.end(), items.begin(), items.end());
        // Fixups are indices into the values list, so they can be recorded just after the elements
        // have their final place there.
        for (uint32_t k = 0; k < items.size(); ++k)
            if (items[k].kind == ValueKind::Object && items[k].object == UNRESOLVED)
                _fixups.push_back(first + k);
    }

    // Fills v in place (a slot that nested objects cannot move).
    void ReadValue(Value& v, bool inArray) {
        while (true) {
            size_t off = _pos;
            uint8_t t = U8("a member value");
            v = Value{};
            v.offset = static_cast<uint32_t>(off);
            switch (static_cast<RecordType>(t)) {
            case RecordType::BinaryLibrary:
                ReadLibrary();
                // A library may be defined right before the value that first needs it. The
                // definition is taken in and the loop reads on for the value itself.
                continue;
            case RecordType::ObjectNull:
                v.kind = ValueKind::Null;
                return;
            case RecordType::ObjectNullMultiple256:
            case RecordType::ObjectNullMultiple: {
                if (!inArray) Fail(off, "null run outside an array");
                uint32_t n = static_cast<RecordType>(t) == RecordType::ObjectNullMultiple256
                                 ? U8("a null run")
                                 : static_cast<uint32_t>(I32("a null run"));
                // A negative count turns into a number above 0x7FFFFFFF when cast, so this one
                // test refuses it; the message casts it back, and -1 is shown as -1. Zero is
                // refused too, so a run always fills at least one element.
                if (n == 0 || n > 0x7FFFFFFFu)
                    Fail(off, "null run of " + std::to_string(static_cast<int32_t>(n)) + " elements");
                v.kind = ValueKind::NullRun;
                v.object = n;
                return;
            }
            case RecordType::MemberReference: {
                int32_t id = I32("a reference");
                if (id == 0) Fail(off, "reference to object id 0");
                v.kind = ValueKind::Object;
                v.object = UNRESOLVED;
                // The id waits in bits until Resolve, even if its object is already known, so
                // backward and forward references take the same path.
                v.bits = static_cast<uint32_t>(id);
                return;
            }
            case RecordType::MemberPrimitiveTyped: {
                PrimitiveType p = PrimitiveCode("a typed primitive");
                v.kind = ValueKind::Primitive;
                v.primitive = p;
                v.bits = Primitive(p, _pos);
                return;
            }
            case RecordType::ClassWithId:
            case RecordType::SystemClassWithMembersAndTypes:
            case RecordType::ClassWithMembersAndTypes:
            case RecordType::BinaryObjectString:
            case RecordType::BinaryArray:
            case RecordType::ArraySinglePrimitive:
            case RecordType::ArraySingleObject:
            case RecordType::ArraySingleString:
                v.kind = ValueKind::Object;
                v.object = ReadObject(t, off);
                return;
            default:
                Fail(off, DescribeRecord(t) + " where a member value was expected");
            }
        }
    }

    void Resolve() {
        {
            for (uint32_t at : _fixups) {
                Value& v = _g.values[at];
                // Undoes the cast made when the reference was read, so a negative id such as -5
                // comes back unchanged. bits still holds the id afterwards; object is the field to
                // follow.
                auto id = static_cast<int32_t>(static_cast<uint32_t>(v.bits));
                uint32_t index = _ids.Find(id);
                if (index == UNRESOLVED)
                    Fail(v.offset,
                         "reference to object " + std::to_string(id) + ", which the stream never defines");
                v.object = index;
            }
        }
        uint32_t root = _rootId == 0 ? UNRESOLVED : _ids.Find(_rootId);
        // Offset 1 is where the header stores the root id, right after its type byte. A root id of
        // 0 ends here as well, because 0 is not a valid object id.
        if (root == UNRESOLVED)
            Fail(1, "the root object " + std::to_string(_rootId) + " is not in the stream");
        if (_g.objects[root].kind != ObjectKind::Class)
            Fail(_g.objects[root].offset, "the root object is not a class object");
        _g.root = root;
    }

    const uint8_t* _data;
    size_t _size;
    size_t _pos = 0;
    Graph& _g;
    IdTable& _ids;
    IdTable& _libraries;
    std::vector<std::vector<Value>>& _scratch;
    bool _libraryZero = false;
    int _depth = 0;
    int32_t _rootId = 0;
    std::vector<uint32_t>& _fixups;
};

} // namespace

Reader::Reader() : _tables(std::make_unique<Tables>()) {}
// Defined here because unique_ptr needs the full Tables type to delete it, and the header just
// declares that type.
Reader::~Reader() = default;

// The Parser is made anew for each call, so position, depth and root id start fresh, while the
// tables keep their memory between calls.
void Reader::Read(std::string_view data, Graph& graph) {
    Parser parser(data, graph, *_tables);
    parser.Run();
}

} // namespace game::nrbf
