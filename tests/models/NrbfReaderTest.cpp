// The reader takes any stream of the records as a standard formatter may write it, and refuses
// everything else with the offset and the fault, without crashing or growing without bound.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "game/models/SaveFormat.h"
#include "game/models/SaveJson.h"
#include "tests/models/NrbfBytes.h"
#include "tests/models/SampleSaves.h"

using namespace game;
using namespace valkyn::test;

namespace {

const char* GENERAL = "Assets.Scripts.Models.GeneralSave";
const char* SETTINGS = "Assets.Scripts.Models.SettingsSave";
const char* GOLD = "<GoldCoins>k__BackingField";
const char* CHARACTERS = "<Characters>k__BackingField";

// Gives a list name that differs from INT_LIST or STRING_LIST in the library part, so the tests
// using it fail if the reader compares whole names.
std::string OldCorlibList(const char* element) {
    return std::string("System.Collections.Generic.List`1[[") + element +
           ", mscorlib, Version=2.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089]]";
}

TEST(NrbfReaderTest, ReadsWhatOtherWritersMayWrite) {
    // Another library name and id, members in another order and some missing, an older system
    // library in the list names, any capacity and version, a class-with-id for the second list,
    // a string referenced twice, a reference back to an earlier object and a long null run.
    NrbfBytes b;
    b.Header().Library(7, "Game, Version=1.2.3.4, Culture=neutral, PublicKeyToken=null");
    // The values follow in the order declared here: list 4, list 3, the int 57, list 9, then the
    // name. All three lists are forward references, so they can be resolved only after later
    // records are read.
    b.Class(1, GENERAL,
            {Sys(CHARACTERS, OldCorlibList("System.String")),
             Sys("CompletedQuests", OldCorlibList("System.Int32")), Prim(GOLD),
             Sys("CompletedTutorials", OldCorlibList("System.Int32")), Text(SaveBase::SAVE_NAME_MEMBER)},
            7)
        .Ref(4)
        .Ref(3)
        .I32(57)
        .Ref(9)
        .String(5, "general.valkyn");
    // Spelled out because IntList would write INT_LIST as the name. The list takes two of the five
    // elements of array 6, giving {3, 1}; its version of 99 must not affect the result.
    b.SystemClass(3, OldCorlibList("System.Int32"), {PrimArray("_items"), Prim("_size"), Prim("_version")})
        .Ref(6)
        .I32(2)
        .I32(99);
    b.StringList(4, 7, 4, 0);
    b.IntArray(6, {3, 1, 0, 0, 0});
    // Four elements and 296 nulls fill the 300 places, and the list's size of 4 keeps the nulls
    // out of the result. Ref(5) reaches the string that was defined inline as the SaveName member.
    b.StringArray(7, 300).String(8, "Witch").Ref(8).Ref(5).String(10, "Viking").Nulls(296);
    // List 9 borrows the description of list 3 and also shares array 6. With size 1 it yields {3},
    // so each list must apply its own size to the shared elements.
    b.ClassWithId(9, 3).Ref(6).I32(1).I32(0);
    b.End();

    GeneralSave g = SaveFormat::Decode<GeneralSave>(b.bytes);
    EXPECT_EQ(g.CompletedQuests, (std::vector<int32_t>{3, 1}));
    EXPECT_EQ(g.CompletedTutorials, (std::vector<int32_t>{3}));
    EXPECT_EQ(g.Characters, (std::vector<std::string>{"Witch", "Witch", "general.valkyn", "Viking"}));
    EXPECT_EQ(g.GoldCoins, 57);
    // The class description does not list this member, so zero is what an absent int decodes to.
    EXPECT_EQ(g.DailyQuestStreak, 0);
    EXPECT_EQ(g.SaveName, "general.valkyn");
}

TEST(NrbfReaderTest, MembersAnOlderFileLacksAreLeftAbsentOrZero) {
    // What a general record looked like before CompletedTutorials existed.
    NrbfBytes b;
    b.Header().Library();
    b.Class(1, GENERAL, {Sys("CompletedQuests", INT_LIST), Prim(GOLD), Text(SaveBase::SAVE_NAME_MEMBER)})
        .Ref(3)
        .I32(12)
        .String(4, "general.valkyn");
    // A list that is present but empty must stay distinct from a missing one: CompletedQuests
    // holds an empty vector, while the two lists not described above hold no value.
    b.IntList(3, 5, 0, 0).IntArray(5, {}).End();
    GeneralSave g = SaveFormat::Decode<GeneralSave>(b.bytes);
    EXPECT_FALSE(g.CompletedTutorials.has_value());
    EXPECT_EQ(g.CompletedQuests, std::vector<int32_t>{});
    EXPECT_FALSE(g.Characters.has_value());
    EXPECT_EQ(g.GoldCoins, 12);

    // Members left out are zero, not the defaults a new record starts with.
    NrbfBytes s;
    // A class with no members is complete as soon as it is described, so the end record can follow
    // it directly.
    s.Header().Library().Class(1, SETTINGS, {}).End();
    SettingsSave settings = SaveFormat::Decode<SettingsSave>(s.bytes);
    EXPECT_FALSE(settings.Audio);
    EXPECT_FALSE(settings.Achievements.has_value());
    EXPECT_FALSE(settings.SaveName.has_value());
}

TEST(NrbfReaderTest, EveryTruncationIsRefused) {
    for (const SaveRecord& r :
         std::vector<SaveRecord>{RunSave(), QuestRunSave(), AchievementSettings(), ProgressGeneral()}) {
        std::string bytes = SaveFormat::Encode(r);
        // The cuts run from the empty string to one byte short of the whole, so even the loss of
        // the last byte must be noticed. The printed n tells which length was accepted.
        for (size_t n = 0; n < bytes.size(); ++n)
            EXPECT_THROW(SaveFormat::DecodeAny(std::string_view(bytes).substr(0, n)), nrbf::FormatError) << n;
    }
}

// A stream whose root is a general record holding one int, built around a middle part.
std::string Gold(const std::function<void(NrbfBytes&)>& middle) {
    // With the default ids, the middle part has to write object 1 as the root and can use library
    // 2. Its first byte is at offset 93, after 17 header bytes and a 76-byte library record; the
    // offsets expected in the table below depend on that.
    NrbfBytes b;
    b.Header().Library();
    middle(b);
    b.End();
    return b.bytes;
}

// The message is matched as a substring, so a row can pin the offset or leave it open. The bytes
// are a std::string because a stream contains zero bytes, which would end a C string early.
struct Fault {
    const char* name;
    std::string bytes;
    const char* message;
};

// A fault ends the reading with an exception, so a row may leave its stream incomplete after the
// damage. The two-dimensional array, for example, stops after its rank, with no lengths or
// elements.
std::vector<Fault> Faults() {
    auto simple = [](int32_t gold) {
        return Gold([&](NrbfBytes& b) { b.Class(1, GENERAL, {Prim(GOLD)}).I32(gold); });
    };
    std::string trailing = simple(1) + "x";
    std::string noEnd = simple(1);
    // The end record is a single byte, so this removes exactly that record and leaves the root
    // object whole.
    noEnd.pop_back();
    std::string version = simple(1);
    // Byte 9 is the low byte of the major version, which turns version 1.0 into 2.0.
    version[9] = 2;

    std::string deep;
    {
        NrbfBytes b;
        b.Header().Library();
        // Each array has one element, which is the next array, so 70 of them pass the limit of 64
        // levels. The innermost lacks its element, so the depth check has to act before the data
        // runs out.
        for (int i = 0; i < 70; ++i)
            b.U8(16).I32(100 + i).I32(1);
        deep = b.bytes;
    }
    std::string longString(3000, 'x');
    std::string blowUp;
    {
        NrbfBytes b;
        b.Header().Library();
        b.Class(1, GENERAL, {Sys(CHARACTERS, STRING_LIST)}).Ref(3);
        b.StringList(3, 4, 3000, 0).StringArray(4, 3000).String(5, longString);
        // Each reference costs 5 bytes but stands for 3000 characters. The string record of 3007
        // bytes and the 2999 references of 14995 bytes together would decode to 9,000,000
        // characters, so the reader has to limit the expansion as well as the file size.
        for (int i = 1; i < 3000; ++i)
            b.Ref(5);
        b.End();
        blowUp = b.bytes;
    }
    // Adds nothing to Gold: the callback itself writes the settings class as object 1.
    auto settings = [](const std::function<void(NrbfBytes&)>& members) {
        return Gold([&](NrbfBytes& b) { members(b); });
    };

    // The two string length rows fail in different ways. FF FF 7F is a whole prefix meaning
    // 2097151, more than the data that follows, while FF FF FF FF 7F carries 35 bits and does not
    // fit a 32-bit length. The rows with a count of 1000000 claim members or elements that have no
    // bytes behind them.
    return {
        {"empty", "", "offset 0: the file is empty"},
        {"text", "hello", "offset 0: not a binary object stream"},
        {"version", version, "offset 9: unsupported format version 2.0"},
        {"trailing", trailing, "1 bytes follow the end record"},
        {"no end", noEnd, "the stream ends inside a record"},
        {"unknown record", Gold([](NrbfBytes& b) { b.U8(0x55); }), "offset 93: unknown record type 85"},
        {"method call", Gold([](NrbfBytes& b) { b.U8(21); }),
         "method call record where an object was expected"},
        {"untyped class", Gold([](NrbfBytes& b) { b.U8(3); }), "class without member types record"},
        {"string too long", Gold([](NrbfBytes& b) { b.U8(6).I32(3).U8(0xFF).U8(0xFF).U8(0x7F); }),
         "exceeds the"},
        {"length prefix too long",
         Gold([](NrbfBytes& b) { b.U8(6).I32(3).U8(0xFF).U8(0xFF).U8(0xFF).U8(0xFF).U8(0x7F); }),
         "length of a string is out of range"},
        {"ill-formed text", Gold([](NrbfBytes& b) {
             // C0 AF is an overlong form of '/', which UTF-8 forbids. The next row puts the same
             // bytes in a class name and expects each one replaced by U+FFFD (EF BF BD), so that
             // the message itself stays well-formed.
             b.Class(1, GENERAL, {Text(SaveBase::SAVE_NAME_MEMBER)}).String(3, "Bad\xC0\xAF");
         }),
         "a string is not well-formed UTF-8"},
        {"ill-formed name", Gold([](NrbfBytes& b) { b.Class(1, "Bad\xC0\xAF", {}); }),
         "the stream holds a Bad\xEF\xBF\xBD\xEF\xBF\xBD, which is not a save record"},
        {"id twice", Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {}).String(1, "x"); }),
         "object id 1 is defined twice"},
        {"id zero", Gold([](NrbfBytes& b) { b.String(0, "x"); }), "object id 0 is not valid"},
        {"undefined reference",
         Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {Text(SaveBase::SAVE_NAME_MEMBER)}).Ref(9); }),
         "reference to object 9, which the stream never defines"},
        {"description not yet defined", Gold([](NrbfBytes& b) { b.ClassWithId(1, 3).Class(3, GENERAL, {}); }),
         "class-with-id refers to object 3, which is not a class object defined before it"},
        {"description of a string", Gold([](NrbfBytes& b) { b.String(3, "x").ClassWithId(1, 3); }),
         "which is not a class object defined before it"},
        {"library undefined", Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {}, 5); }),
         "library id 5 is not defined before its use"},
        {"library twice", Gold([](NrbfBytes& b) { b.Library(); }), "library id 2 is defined twice"},
        {"negative member count", Gold([](NrbfBytes& b) { b.U8(5).I32(1).Str(GENERAL).I32(-1); }),
         "negative member count -1"},
        {"member count beyond the data", Gold([](NrbfBytes& b) { b.U8(5).I32(1).Str(GENERAL).I32(1000000); }),
         "member count 1000000 exceeds the"},
        {"unknown member type", Gold([](NrbfBytes& b) { b.U8(5).I32(1).Str(GENERAL).I32(1).Str("x").U8(9); }),
         "unknown member type 9"},
        {"decimal member", Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {Prim(GOLD, 5)}); }),
         "unsupported primitive type 5"},
        {"boolean byte",
         Gold([](NrbfBytes& b) { b.Class(1, SETTINGS, {Prim("<Audio>k__BackingField", 1)}).U8(2); }),
         "boolean byte 2 is neither 0 nor 1"},
        {"null run as a member",
         Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {Text(SaveBase::SAVE_NAME_MEMBER)}).Nulls(2); }),
         "null run outside an array"},
        {"null run past the end",
         Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {}).StringArray(3, 2).Nulls(3); }),
         "null run of 3 overruns the array's 2 remaining elements"},
        {"negative array length", Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {}).StringArray(3, -4); }),
         "negative array length -4"},
        {"primitive array beyond the data",
         Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {}).U8(15).I32(3).I32(1000000).U8(8); }),
         "array of 1000000 elements exceeds the"},
        {"two-dimensional array",
         Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {}).U8(7).I32(3).U8(2).I32(2); }),
         "array kind 2 is not supported"},
        {"deep nesting", deep, "objects nest deeper than 64 levels"},
        {"root missing",
         [&] {
             std::string s = simple(1);
             // Changes the low byte of the root id from 1 to 42. The stream still holds object 1,
             // but nothing with the id the header asks for, so the fault is reported at the header
             // field.
             s[1] = 42;
             return s;
         }(),
         "offset 1: the root object 42 is not in the stream"},
        {"root a string",
         [] {
             NrbfBytes b;
             // The root id does resolve here, but to a string, so finding the object is not
             // enough: its kind must be checked too.
             b.Header(3).Library().String(3, "x").End();
             return b.bytes;
         }(),
         "the root object is not a class object"},
        {"another class", Gold([](NrbfBytes& b) { b.Class(1, "Assets.Scripts.Models.Statistics", {}); }),
         "offset 93: the stream holds a Assets.Scripts.Models.Statistics, which is not a save record"},
        {"unknown member", Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {Prim("Bogus")}).I32(0); }),
         "offset 93: Assets.Scripts.Models.GeneralSave has a member 'Bogus' the record does not know"},
        {"member twice", Gold([](NrbfBytes& b) {
             // Both values are supplied, which leaves the repeated name as the only fault.
             b.Class(1, GENERAL, {Prim(GOLD), Prim(GOLD)}).I32(0).I32(0);
         }),
         "lists member '<GoldCoins>k__BackingField' twice"},
        {"member of another type", Gold([](NrbfBytes& b) { b.Class(1, GENERAL, {Text(GOLD)}).Null(); }),
         "member '<GoldCoins>k__BackingField' of Assets.Scripts.Models.GeneralSave is declared as String"},
        {"undefined enumeration value", settings([](NrbfBytes& b) {
             // The enumeration is written in place as a small class holding value__, not as a
             // reference. Its id of -3 is acceptable; the value 42 is what must be refused.
             b.Class(1, SETTINGS, {Cls("GearSet", "GearSet")})
                 .Class(-3, "GearSet", {Prim("value__")})
                 .I32(42);
         }),
         "42 is not a value of GearSet"},
        {"enumeration of another class", settings([](NrbfBytes& b) {
             // The member is declared as GearSet but the object is an EnemyType, so the object's
             // own class name has to be compared, not just the declaration.
             b.Class(1, SETTINGS, {Cls("GearSet", "GearSet")})
                 .Class(-3, "EnemyType", {Prim("value__")})
                 .I32(1);
         }),
         "expected a GearSet object, found a EnemyType"},
        {"list longer than its array", Gold([](NrbfBytes& b) {
             // The size is one more than the array's length. The opposite, a size below the
             // length, is ordinary spare capacity and is accepted.
             b.Class(1, GENERAL, {Sys("CompletedQuests", INT_LIST)})
                 .Ref(3)
                 .IntList(3, 4, 5, 5)
                 .IntArray(4, {1, 2, 3, 4});
         }),
         "list size 5 does not fit its array of 4"},
        {"negative list size", Gold([](NrbfBytes& b) {
             // The size must be tested for its sign as well as against the length, because -1 is
             // below the array's length of 0.
             b.Class(1, GENERAL, {Sys("CompletedQuests", INT_LIST)})
                 .Ref(3)
                 .IntList(3, 4, -1, 0)
                 .IntArray(4, {});
         }),
         "list size -1 does not fit"},
        {"null element", Gold([](NrbfBytes& b) {
             // The size of 2 covers "Witch" and the first null, so element 1 is at fault. The two
             // nulls after it lie beyond the size and would be harmless.
             b.Class(1, GENERAL, {Sys(CHARACTERS, STRING_LIST)})
                 .Ref(3)
                 .StringList(3, 4, 2, 2)
                 .StringArray(4, 4)
                 .String(5, "Witch")
                 .Nulls(3);
         }),
         "element 1 of a System.Collections.Generic.List`1[[System.String, mscorlib"},
        {"element array of another type", Gold([](NrbfBytes& b) {
             // The array has no elements, so the mismatch can only be found from the array's own
             // type.
             b.Class(1, GENERAL, {Sys("CompletedQuests", INT_LIST)})
                 .Ref(3)
                 .IntList(3, 4, 0, 0)
                 .StringArray(4, 0);
         }),
         "has the wrong type"},
        {"list without its array", Gold([](NrbfBytes& b) {
             b.Class(1, GENERAL, {Sys("CompletedQuests", INT_LIST)}).Ref(3);
             // Spelled out because IntList writes a reference for the array and cannot write a
             // null there.
             b.SystemClass(3, INT_LIST, {PrimArray("_items"), Prim("_size"), Prim("_version")})
                 .Null()
                 .I32(0)
                 .I32(0);
         }),
         "a list's element array is null"},
        {"date out of range", settings([](NrbfBytes& b) {
             // The libraries X and Y differ between the member's declaration and the list's own
             // name. The expected message is about the date, so the reader has to get past that
             // difference.
             b.Class(1, SETTINGS,
                     {Sys("<Achievements>k__BackingField",
                          "System.Collections.Generic.List`1[[AchievementSave, X]]")})
                 .Ref(3);
             b.SystemClass(3, "System.Collections.Generic.List`1[[AchievementSave, Y]]",
                           {Cls("_items", "AchievementSave[]"), Prim("_size"), Prim("_version")})
                 .Ref(4)
                 .I32(1)
                 .I32(1);
             // A general array record, by field: id 4, kind 0, rank 1, length 1, element type 4
             // with its class name and library 2. Its one element is a reference to object 5.
             b.U8(7).I32(4).U8(0).I32(1).I32(1).U8(4).Str("AchievementSave").I32(2).Ref(5);
             b.Class(5, "AchievementSave", {Sys("<Date>k__BackingField", "System.DateTimeOffset")});
             // The date is nested in place, as eight bytes of ticks and two bytes of offset. An
             // offset of 900 minutes is 15 hours, past the 14 that DateTimeOffset allows.
             b.SystemClass(-6, "System.DateTimeOffset", {Prim("DateTime", 13), Prim("OffsetMinutes", 7)})
                 .I64(0)
                 .I16(900);
         }),
         "date 0 with offset 900 is out of range"},
        {"shared string expanding", blowUp, "the stream refers to its objects too often for its size"},
        {"too large", std::string(SaveFormat::MAX_FILE_BYTES + 1, '\0'), "more than a save can be"},
    };
}

// Needs the exact exception type: another type escapes the catch and fails the test, and a stream
// that decodes reaches ADD_FAILURE. The trace adds the row's name to any failure.
TEST(NrbfReaderTest, FaultsAreRefusedWithOffsetAndReason) {
    for (const Fault& f : Faults()) {
        SCOPED_TRACE(f.name);
        try {
            SaveFormat::DecodeAny(f.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const nrbf::FormatError& e) {
            EXPECT_THAT(e.what(), ::testing::HasSubstr(f.message));
            // Holds for the rows whose expected message leaves the offset out, so each fault must
            // still say where it was found.
            EXPECT_THAT(e.what(), ::testing::StartsWith("offset "));
        }
    }
}

} // namespace
