#pragma once
// How each C++ type of the save records maps onto the stream: its kind, its stored class name
// and how a member of that type is declared. Writer, Binder and the JSON form share it.
#include <atomic>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "game/models/DateTimeOffset.h"
#include "game/models/Enums.h"
#include "game/models/nrbf/Format.h"

namespace game::nrbf {

enum class Kind { Bool, Int32, String, Enum, Record, Date, List };

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};

template <class T> struct IsVector : std::false_type {};
template <class T> struct IsVector<std::vector<T>> : std::true_type {};

template <class T>
concept StoredRecord = requires {
    { T::STORED_NAME } -> std::convertible_to<const char*>;
    { T::IS_VALUE_TYPE } -> std::convertible_to<bool>;
};

// The stored enumerations: the ones whose class name the stream carries.
template <class E> inline constexpr const char* ENUM_NAME = nullptr;
template <> inline constexpr const char* ENUM_NAME<SkillType> = "SkillType";
template <> inline constexpr const char* ENUM_NAME<GearSet> = "GearSet";
template <> inline constexpr const char* ENUM_NAME<AchievementType> = "AchievementType";
template <> inline constexpr const char* ENUM_NAME<HexInfoType> = "HexInfoType";
template <> inline constexpr const char* ENUM_NAME<EnemyType> = "EnemyType";

template <class T>
concept StoredEnum = std::is_enum_v<T> &&(ENUM_NAME<T> != nullptr);

// The type with optional<> taken off: an absent list or string is the stream's null.
template <class T> struct Bare { using type = T; };
template <class T> struct Bare<std::optional<T>> { using type = T; };
template <class T> using BareT = typename Bare<T>::type;

template <class T> constexpr Kind KindOf() {
    using B = BareT<T>;
    if constexpr (std::is_same_v<B, bool>)
        return Kind::Bool;
    else if constexpr (std::is_same_v<B, int32_t>)
        return Kind::Int32;
    else if constexpr (std::is_same_v<B, std::string>)
        return Kind::String;
    else if constexpr (StoredEnum<B>)
        return Kind::Enum;
    else if constexpr (std::is_same_v<B, DateTimeOffset>)
        return Kind::Date;
    else if constexpr (IsVector<B>::value)
        return Kind::List;
    else {
        static_assert(StoredRecord<B>, "not a type the save records store");
        return Kind::Record;
    }
}

// Types from the game's library (true) or the system library (false).
template <class T> constexpr bool InGameLibrary() {
    constexpr Kind k = KindOf<T>();
    return k == Kind::Enum || k == Kind::Record;
}

// Value types are written inside their owner; the others by reference.
template <class T> constexpr bool IsValueType() {
    constexpr Kind k = KindOf<T>();
    if constexpr (k == Kind::Record)
        return BareT<T>::IS_VALUE_TYPE;
    else
        return k != Kind::String && k != Kind::List;
}

template <class T> const std::string& StoredName();

// The name with its library, as generic arguments spell it.
template <class T> const std::string& QualifiedName() {
    static const std::string name = [] {
        constexpr Kind k = KindOf<T>();
        if constexpr (k == Kind::Int32)
            return std::string("System.Int32, ") + CORLIB;
        else if constexpr (k == Kind::Bool)
            return std::string("System.Boolean, ") + CORLIB;
        else if constexpr (k == Kind::String)
            return std::string("System.String, ") + CORLIB;
        else
            return StoredName<T>() + ", " + (InGameLibrary<T>() ? GAME_LIBRARY : CORLIB);
    }();
    return name;
}

template <class T> const std::string& StoredName() {
    static const std::string name = [] {
        using B = BareT<T>;
        constexpr Kind k = KindOf<T>();
        if constexpr (k == Kind::Enum)
            return std::string(ENUM_NAME<B>);
        else if constexpr (k == Kind::Record)
            return std::string(B::STORED_NAME);
        else if constexpr (k == Kind::Date)
            return std::string(DATE_TIME_OFFSET_CLASS);
        else if constexpr (k == Kind::List)
            return std::string(LIST_CLASS) + "[[" + QualifiedName<typename B::value_type>() + "]]";
        else
            return std::string();
    }();
    return name;
}

// How a member of type T is declared in its class's member list.
struct MemberDecl {
    BinaryType type;
    PrimitiveType primitive = PrimitiveType::None;
    const std::string* typeName = nullptr; // for Class and SystemClass
};

template <class T> MemberDecl DeclOf() {
    constexpr Kind k = KindOf<T>();
    if constexpr (k == Kind::Bool)
        return {BinaryType::Primitive, PrimitiveType::Boolean};
    else if constexpr (k == Kind::Int32)
        return {BinaryType::Primitive, PrimitiveType::Int32};
    else if constexpr (k == Kind::String)
        return {BinaryType::String};
    else if constexpr (k == Kind::Enum || k == Kind::Record)
        return {BinaryType::Class, PrimitiveType::None, &StoredName<T>()};
    else
        return {BinaryType::SystemClass, PrimitiveType::None, &StoredName<T>()};
}

// How a list's element array (_items) is declared: primitive and string arrays have their own
// kinds, the others name the array class.
template <class E> MemberDecl ArrayDeclOf() {
    constexpr Kind k = KindOf<E>();
    if constexpr (k == Kind::Int32)
        return {BinaryType::PrimitiveArray, PrimitiveType::Int32};
    else if constexpr (k == Kind::String)
        return {BinaryType::StringArray};
    else {
        static const std::string name = StoredName<E>() + "[]";
        return {InGameLibrary<E>() ? BinaryType::Class : BinaryType::SystemClass, PrimitiveType::None, &name};
    }
}

// One stored member of a class: its stored name and how it is declared.
struct FieldDesc {
    std::string_view name;
    MemberDecl decl;
};

template <class T> struct FieldCollector {
    std::vector<FieldDesc>& fields;
    template <class F> void operator()(const char* name, const F&) { fields.push_back({name, DeclOf<F>()}); }
};

// The stored members of a type in file order: a record's own list, or the fixed members the
// runtime gives enumerations, date-times with offset and lists.
template <class T> const std::vector<FieldDesc>& FieldsOf() {
    static const std::vector<FieldDesc> fields = [] {
        std::vector<FieldDesc> f;
        constexpr Kind k = KindOf<T>();
        if constexpr (k == Kind::Enum) {
            f = {{"value__", {BinaryType::Primitive, PrimitiveType::Int32}}};
        } else if constexpr (k == Kind::Date) {
            f = {{"DateTime", {BinaryType::Primitive, PrimitiveType::DateTime}},
                 {"OffsetMinutes", {BinaryType::Primitive, PrimitiveType::Int16}}};
        } else if constexpr (k == Kind::List) {
            f = {{"_items", ArrayDeclOf<typename BareT<T>::value_type>()},
                 {"_size", {BinaryType::Primitive, PrimitiveType::Int32}},
                 {"_version", {BinaryType::Primitive, PrimitiveType::Int32}}};
        } else if constexpr (k == Kind::Record) {
            BareT<T> probe{};
            FieldCollector<T> c{f};
            BareT<T>::Members(probe, c);
        }
        return f;
    }();
    return fields;
}

// The id our writer gives the game's library: the root is 1, its library is met next.
inline constexpr int32_t WRITTEN_LIBRARY_ID = 2;

namespace detail {
inline void AppendLength(std::string& out, size_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<char>((n & 0x7F) | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<char>(n));
}
inline void AppendText(std::string& out, std::string_view s) {
    AppendLength(out, s.size());
    out.append(s);
}
inline void AppendI32(std::string& out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}
} // namespace detail

// A class description as written after the object id: name, members, their types and, for the
// game's classes, the library id. Built once per type; the reader compares streams against it
// to skip the member-by-member checks when they match.
template <class T> const std::string& DescriptionBytes() {
    static const std::string blob = [] {
        const std::vector<FieldDesc>& fields = FieldsOf<T>();
        std::string b;
        detail::AppendText(b, StoredName<T>());
        detail::AppendI32(b, static_cast<int32_t>(fields.size()));
        for (const FieldDesc& f : fields)
            detail::AppendText(b, f.name);
        for (const FieldDesc& f : fields)
            b.push_back(static_cast<char>(f.decl.type));
        for (const FieldDesc& f : fields) {
            switch (f.decl.type) {
            case BinaryType::Primitive:
            case BinaryType::PrimitiveArray:
                b.push_back(static_cast<char>(f.decl.primitive));
                break;
            case BinaryType::SystemClass:
                detail::AppendText(b, *f.decl.typeName);
                break;
            case BinaryType::Class:
                detail::AppendText(b, *f.decl.typeName);
                detail::AppendI32(b, WRITTEN_LIBRARY_ID);
                break;
            default:
                break;
            }
        }
        if (InGameLibrary<T>()) detail::AppendI32(b, WRITTEN_LIBRARY_ID);
        return b;
    }();
    return blob;
}

// Type names compared without the library parts of generic arguments: "List`1[[HexInfo, Any]]"
// and "List`1[[HexInfo, Other]]" name the same list. Libraries differ between runtimes.
bool SameTypeName(std::string_view stored, std::string_view expected);

// A small number per type, for the per-stream tables of written class descriptions.
inline constexpr int MAX_TYPE_SLOTS = 64;
inline std::atomic<int> g_typeSlots{0};
template <class T> int TypeSlot() {
    static const int slot = [] {
        int s = g_typeSlots++;
        if (s >= MAX_TYPE_SLOTS) throw std::logic_error("too many stored types");
        return s;
    }();
    return slot;
}
template <class E> struct ArrayTag {};

} // namespace game::nrbf
