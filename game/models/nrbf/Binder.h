/*
 * Fills records from a parsed graph by walking the record's own member list. BindRoot checks the
 * root's class, then BindRecord gets a plan that maps record fields to stream members and hands
 * T::Members a FieldBinder; BindValue picks the conversion by the field's type and goes back into
 * BindRecord or BindList for nested data. The plans are cached per class description, and one
 * budget is shared by everything the binder reads. A mismatch throws FormatError, which can leave
 * the record partly filled.
 */
#pragma once
// Turns a parsed stream into save records. The records' member lists say what is expected:
// class names, member names and declared types must match, members are found by name, a member
// the stream lacks is left at zero or absent (as the runtime leaves a member an older file did
// not have), and anything the records cannot hold is refused with the offset and the reason.
// Shared objects are allowed, but the total of elements and text bound is capped by the size of
// the stream, so a small file cannot expand into a huge record.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/models/nrbf/FormatError.h"
#include "game/models/nrbf/Graph.h"
#include "game/models/nrbf/TypeInfo.h"

namespace game::nrbf {

class Binder {
public:
    // The graph is held by reference and must outlive the binder. The budget is four times the
    // stream's bytes plus 4096, so a 1000-byte stream may spend 8096; the fixed part leaves room
    // for very small streams. It is never refilled, so a second BindRoot draws on what the first
    // left.
    explicit Binder(const Graph& graph)
        : _g(graph), _budget(static_cast<int64_t>(graph.data.size()) * 4 + 4096),
          _classes(graph.classes.size()) {}

    std::string_view RootClassName() const { return _g.classes[RootObject().classInfo].name; }
    bool RootIsSystemClass() const { return _g.classes[RootObject().classInfo].system; }

    template <class T> void BindRoot(T& out) {
        const Object& root = RootObject();
        const ClassInfo& info = _g.classes[root.classInfo];
        if (info.system || info.name != T::STORED_NAME)
            Fail(root.offset, "the stream holds a " + std::string(info.name) + ", not a " + T::STORED_NAME);
        BindRecord(root, out);
    }

private:
    [[noreturn]] static void Fail(size_t off, const std::string& what) { throw FormatError(off, what); }

    const Object& RootObject() const { return _g.objects[_g.root]; }

    // The extra one makes empty strings and lists cost something too, so endless references to
    // them also run out. A ten-byte string costs 11. Callers spend before they copy or resize, so
    // the limit strikes before the memory is taken.
    void Spend(size_t n, size_t off) {
        _budget -= static_cast<int64_t>(n) + 1;
        if (_budget < 0) Fail(off, "the stream refers to its objects too often for its size");
    }

    static std::string Describe(const MemberInfo& m) {
        switch (m.type) {
        case BinaryType::Primitive:
            return "primitive " + std::to_string(static_cast<int>(m.primitive));
        case BinaryType::String:
            return "String";
        case BinaryType::Object:
            return "Object";
        case BinaryType::SystemClass:
        case BinaryType::Class:
            return std::string(m.typeName);
        case BinaryType::ObjectArray:
            return "Object[]";
        case BinaryType::StringArray:
            return "String[]";
        case BinaryType::PrimitiveArray:
            return "primitive array " + std::to_string(static_cast<int>(m.primitive));
        }
        return "?";
    }

    // The type tags must agree before the details are compared. For the two class types the
    // declaration must carry a typeName, as it is dereferenced without a test.
    static bool Matches(const MemberInfo& m, const MemberDecl& d) {
        if (m.type != d.type) return false;
        switch (m.type) {
        case BinaryType::Primitive:
        case BinaryType::PrimitiveArray:
            return m.primitive == d.primitive;
        case BinaryType::Class:
            return m.typeName == *d.typeName;
        case BinaryType::SystemClass:
            return SameTypeName(m.typeName, *d.typeName);
        default:
            return true;
        }
    }

    template <class T> static bool ClassMatches(const ClassInfo& info) {
        // A game type described as a system class, or a runtime type described as coming from a
        // library, is refused even when its name is right.
        if (info.system == InGameLibrary<T>()) return false;
        if constexpr (KindOf<T>() == Kind::List)
            return SameTypeName(info.name, StoredName<T>());
        else
            return info.name == StoredName<T>();
    }

    // Remembers the last plan made for one class description. A slot of -1 means none yet;
    // otherwise it tells which C++ type the plan was made for, since the same description may be
    // asked for as another type.
    struct ClassState {
        int slot = -1;
        uint32_t plan = 0;
    };

    // For each stored member of T, the index of the stream member that holds it, or -1. Worked
    // out once per class description and checked as it is made. Returns where the plan starts
    // in _plans (which later plans may move, so it is looked up by position).
    template <class T> uint32_t PlanFor(const Object& o) {
        if (o.kind != ObjectKind::Class)
            Fail(o.offset, "expected a " + StoredName<T>() + " object, found " +
                               (o.kind == ObjectKind::String ? "a string" : "an array"));
        ClassState& state = _classes[o.classInfo];
        const int slot = TypeSlot<T>();
        // A hit skips the name and member checks, which is sound because the state is stored only
        // after they have passed.
        if (state.slot == slot) return state.plan;
        const ClassInfo& info = _g.classes[o.classInfo];
        if (!ClassMatches<T>(info))
            Fail(o.offset, "expected a " + StoredName<T>() + " object, found a " + std::string(info.name));
        const std::vector<FieldDesc>& fields = FieldsOf<T>();
        auto at = static_cast<uint32_t>(_plans.size());
        _plans.resize(at + fields.size(), -1);
        // Most streams describe the class exactly as we would: then every member is where we
        // put it and of the type we expect.
        std::string_view description =
            _g.data.substr(info.descriptionBegin, info.descriptionEnd - info.descriptionBegin);
        // Equal bytes mean equal names, types and order, so the plan is simply 0, 1, 2 and so on,
        // and the member checks below are not needed.
        if (description == DescriptionBytes<T>()) {
            for (size_t i = 0; i < fields.size(); ++i)
                _plans[at + i] = static_cast<int32_t>(i);
            state.slot = slot;
            state.plan = at;
            return at;
        }
        // Otherwise members are matched one by one. If the record lists A, B, C and the stream A,
        // C, B, the plan becomes 0, 2, 1; if the stream has just A and C, it becomes 0, -1, 1.
        for (uint32_t j = 0; j < info.memberCount; ++j) {
            const MemberInfo& m = _g.members[info.firstMember + j];
            size_t i = fields.size();
            // The same position is tried first, as the order usually agrees; the search is for
            // members that have moved.
            if (j < fields.size() && m.name == fields[j].name) {
                i = j;
            } else {
                for (size_t k = 0; k < fields.size(); ++k)
                    if (m.name == fields[k].name) {
                        i = k;
                        break;
                    }
            }
            if (i == fields.size())
                Fail(info.offset, std::string(info.name) + " has a member '" + std::string(m.name) +
                                      "' the record does not know");
            // Without this test a repeated name would silently replace the earlier member.
            if (_plans[at + i] != -1)
                Fail(info.offset,
                     std::string(info.name) + " lists member '" + std::string(m.name) + "' twice");
            if (!Matches(m, fields[i].decl))
                Fail(info.offset, "member '" + std::string(m.name) + "' of " + std::string(info.name) +
                                      " is declared as " + Describe(m) + ", which the record cannot hold");
            _plans[at + i] = static_cast<int32_t>(j);
        }
        // Required members of the runtime's own types (records may lack members of newer versions).
        if constexpr (KindOf<T>() != Kind::Record) {
            // A list may lack its last field, which BindList does not read: with three fields, 0
            // and 1 are checked. The enum, date and list code uses its plan entries without
            // testing for -1 and depends on this loop.
            for (size_t i = 0; i + (KindOf<T>() == Kind::List ? 1 : 0) < fields.size(); ++i)
                if (_plans[at + i] == -1)
                    Fail(info.offset,
                         std::string(info.name) + " lacks its member '" + std::string(fields[i].name) + "'");
        }
        state.slot = slot;
        state.plan = at;
        return at;
    }

    int32_t Plan(uint32_t at, size_t i) const { return _plans[at + i]; }

    // j must not be -1, which the cast would turn into a huge index.
    const Value& Member(const Object& o, int32_t j) const {
        return _g.values[o.firstValue + static_cast<uint32_t>(j)];
    }

    const Object& ObjectOf(const Value& v, const char* what) const {
        if (v.kind == ValueKind::Object) return _g.objects[v.object];
        if (v.kind == ValueKind::Primitive)
            Fail(v.offset, std::string(what) + " holds a primitive where an object belongs");
        Fail(v.offset, std::string(what) + " is null");
    }

    // The visitor given to T::Members. It pairs the calls with plan entries by counting them, so
    // Members must visit the fields in the order of FieldsOf. The plan is kept as a position
    // because binding a nested field can make _plans grow and move.
    struct FieldBinder {
        Binder& b;
        const Object& o;
        uint32_t plan;
        size_t i = 0;
        template <class F> void operator()(const char* name, F& field) {
            int32_t j = b.Plan(plan, i++);
            if (j < 0)
                field = F{};
            else
                b.BindValue(b.Member(o, j), field, name);
        }
    };

    template <class T> void BindRecord(const Object& o, T& out) {
        // The plan is made before any field is touched, so an object of the wrong class leaves the
        // record as it was.
        FieldBinder fb{*this, o, PlanFor<T>(o)};
        T::Members(out, fb);
    }

    template <class F> void BindValue(const Value& v, F& field, const char* what) {
        constexpr Kind k = KindOf<F>();
        // Bools and integers are read straight from the bits; for record members, Matches has
        // already made sure of the declared primitive type.
        if constexpr (k == Kind::Bool) {
            field = v.bits != 0;
        } else if constexpr (k == Kind::Int32) {
            // Keeps the low 32 bits and reads them as signed, so 0xFFFFFFFF gives -1.
            field = static_cast<int32_t>(static_cast<uint32_t>(v.bits));
        } else if constexpr (IsOptional<F>::value) {
            if (v.kind == ValueKind::Null) {
                field.reset();
            } else {
                // The value is created first and then bound in place by the branch for its own
                // type. Null is accepted here alone; the other object kinds refuse it in ObjectOf.
                field.emplace();
                BindValue(v, *field, what);
            }
        } else if constexpr (k == Kind::String) {
            const Object& s = ObjectOf(v, what);
            if (s.kind != ObjectKind::String)
                Fail(v.offset, std::string(what) + " holds an object where a string belongs");
            Spend(s.bytes.size(), v.offset);
            field.assign(s.bytes.data(), s.bytes.size());
        } else if constexpr (k == Kind::Enum) {
            // An enum is stored as an object whose first member holds the number, not as a bare
            // primitive.
            const Object& e = ObjectOf(v, what);
            uint32_t plan = PlanFor<F>(e);
            auto n = static_cast<int32_t>(static_cast<uint32_t>(Member(e, Plan(plan, 0)).bits));
            field = static_cast<F>(n);
            if (!IsDefined(field))
                Fail(e.offset, std::to_string(n) + " is not a value of " + StoredName<F>());
        } else if constexpr (k == Kind::Date) {
            const Object& d = ObjectOf(v, what);
            uint32_t plan = PlanFor<F>(d);
            // The top two bits of a stored date-time are its kind, the rest its ticks.
            auto utc = static_cast<int64_t>(Member(d, Plan(plan, 0)).bits & 0x3FFF'FFFF'FFFF'FFFFull);
            // The low 16 bits are signed: 0xFFC4 gives -60.
            auto offset = static_cast<int16_t>(static_cast<uint16_t>(Member(d, Plan(plan, 1)).bits));
            auto value = DateTimeOffset::FromUtc(utc, offset);
            if (!value)
                Fail(d.offset, "date " + std::to_string(utc) + " with offset " + std::to_string(offset) +
                                   " is out of range");
            field = *value;
        } else if constexpr (k == Kind::List) {
            BindList(ObjectOf(v, what), field);
        } else {
            BindRecord(ObjectOf(v, what), field);
        }
    }

    // A stored list is an object with an element array and a separate size. The array may be
    // longer than the list, so the size decides how much is read.
    template <class E> void BindList(const Object& o, std::vector<E>& out) {
        uint32_t plan = PlanFor<std::vector<E>>(o);
        const Value& itemsValue = Member(o, Plan(plan, 0));
        const Value& sizeValue = Member(o, Plan(plan, 1));
        const Object& items = ObjectOf(itemsValue, "a list's element array");
        auto size = static_cast<int32_t>(static_cast<uint32_t>(sizeValue.bits));
        constexpr Kind k = KindOf<E>();
        bool fits;
        // The form of the array depends on the element type: raw bytes for integers, a string
        // array for strings, and a typed array naming the element class for the rest.
        if constexpr (k == Kind::Int32) {
            fits = items.kind == ObjectKind::PrimitiveArray && items.primitive == PrimitiveType::Int32;
        } else if constexpr (k == Kind::String) {
            fits = items.kind == ObjectKind::Array && items.record == RecordType::ArraySingleString;
        } else {
            fits = items.kind == ObjectKind::Array && items.record == RecordType::BinaryArray &&
                   items.elementType == (InGameLibrary<E>() ? BinaryType::Class : BinaryType::SystemClass) &&
                   SameTypeName(items.elementTypeName, StoredName<E>());
        }
        if (!fits)
            Fail(items.offset,
                 "the element array of a " + StoredName<std::vector<E>>() + " has the wrong type");
        // This bound keeps the copy below within the array. An array of 4 with size 3 is fine;
        // size 5 or -1 is refused.
        if (size < 0 || static_cast<uint32_t>(size) > items.length)
            Fail(sizeValue.offset, "list size " + std::to_string(size) + " does not fit its array of " +
                                       std::to_string(items.length));
        Spend(static_cast<size_t>(size), o.offset);
        out.clear();
        if constexpr (k == Kind::Int32) {
            out.resize(static_cast<size_t>(size));
            // The bytes are copied as they stand, which relies on the machine being little-endian
            // like the stream. Size 0 is skipped, as both pointers may then be null.
            if (size > 0) std::memcpy(out.data(), items.bytes.data(), 4 * static_cast<size_t>(size));
        } else {
            out.resize(static_cast<size_t>(size));
            size_t filled = 0;
            // Stops once the list is full, so nulls in the spare slots are never looked at: three
            // objects and a null with size 3 bind normally, but with size 4 the null is refused.
            for (uint32_t s = 0; filled < out.size() && s < items.valueCount; ++s) {
                const Value& e = _g.values[items.firstValue + s];
                // One NullRun value stands for several empty slots, so values and slots need not
                // correspond one to one.
                if (e.kind == ValueKind::Null || e.kind == ValueKind::NullRun)
                    Fail(e.offset, "element " + std::to_string(filled) + " of a " +
                                       StoredName<std::vector<E>>() + " is null");
                BindValue(e, out[filled], "a list element");
                ++filled;
            }
        }
    }

    const Graph& _g;
    int64_t _budget;
    std::vector<ClassState> _classes;
    // The plans of all classes, end to end. An entry is a member's position within its class in
    // the stream, or -1 when the stream lacks it.
    std::vector<int32_t> _plans;
};

} // namespace game::nrbf
