/*
 * Checks the ini file reader and writer. The cases cover how bytes become lines, how sections and
 * keys are looked up, and how typed and multi-part values are read or fall back to a default. They
 * also cover how writes insert lines, how floats are formatted, and how files and streams are
 * loaded and saved with their encodings. Most cases fill Lines directly, so lookups are tested
 * apart from loading. The load cases show that LoadFromFile trims each line while LoadFromBuffer
 * keeps it as it is.
 */
#include "archive/KexIniFile.h"
#include "archive/KexResManager.h"
#include "core/Streams.h"

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using TLines = std::vector<std::string>;

// Sets Lines directly and skips loading, so each string is seen exactly as given, blanks included.
TKexIniFile FromLines(const TLines& lines)
{
    TKexIniFile ini;
    ini.Lines = lines;
    return ini;
}

// LoadFromBuffer splits and converts the bytes but does not trim the lines.
TKexIniFile FromBytes(const std::string& bytes)
{
    TKexIniFile ini;
    ini.LoadFromBuffer(bytes.data(), uint32_t(bytes.size()));
    return ini;
}
} // namespace

TEST(KexIniFile, BufferSplitsLinesTakingTwoBreakBytesAsOne)
{
    const struct
    {
        std::string Bytes;
        TLines Lines;
    } cases[] = {
        {"a=1\nb=2", {"a=1", "b=2"}},
        {"a=1\n\nb=2", {"a=1", "b=2"}}, // LF LF is one break
        {"a=1\n\rb=2", {"a=1", "b=2"}},
        {"a=1\r\rb=2", {"a=1", "b=2"}},
        {"a=1\r\n\nb=2", {"a=1", "", "b=2"}},
        {"a=1\r\n\r\nb=2", {"a=1", "", "b=2"}},
        {"a=1\r\n", {"a=1"}},
        {"\n", {""}},
        {"", {}},
        {"  [S]  \r\n", {"  [S]  "}}, // not trimmed
        {std::string("x\0y", 3), {std::string("x\0y", 3)}},
        {"\xE9t\xE9=\x80", {"\xC3\xA9t\xC3\xA9=\xE2\x82\xAC"}}, // Windows-1252 to UTF-8
    };
    // Any two break bytes in a row, CR or LF in either order, count as one break. "\r\n\n" is CR
    // LF and then a lone LF, which gives one empty line; a final break adds no line. Bytes are
    // read as Windows-1252 and stored as UTF-8, and a NUL byte stays in the line.
    for (const auto& c : cases)
        EXPECT_EQ(FromBytes(c.Bytes).Lines, c.Lines) << testing::PrintToString(c.Bytes);
}

TEST(KexIniFile, LookupFollowsTheLineGrammar)
{
    // Lines above the first header belong to no section, so "speed=1" is never found in Sky.
    const TKexIniFile ini = FromLines({
        "speed=1",
        "[Sky]",
        "fov = 60",
        ";speed=5",
        "",
        "topspeed=9",
        "speed=5",
        "gravity 3",
        "gravity\t= 32 ",
        "note=5 ; fast",
        "Name=Mixed Case",
        "[Ground]",
        "friction=0.8",
        "  [Other]  ",
        "colour=1",
    });
    const struct
    {
        const char* Section;
        const char* Key;
        const char* Value; // with default "D"
    } cases[] = {
        {"sky", "FOV", "60"},          // section and key ignore case
        {"Sky", "speed", "9"},         // found inside "topspeed", which comes first
        {"Sky", "gravity", "32"},      // a line without "=" after the key is skipped
        {"Sky", "note", "5 ; fast"},   // nothing after a value is a comment
        {"Sky", "name", "Mixed Case"}, // the value keeps its case
        {"Sky", "friction", "D"},      // the next header ends the section
        {"Ground", "friction", "0.8"}, //
        {"Ground", "colour", "1"},     // an indented header is no header
        {"Other", "colour", "D"},      // and cannot be found either
        {"Missing", "speed", "D"},     //
        {"Sky", "", "D"},              // an empty key needs a line starting with "="
    };
    // A lookup scans the section body from the top and takes the first non-comment line that holds
    // the key followed by "=" (blanks between are allowed), then trims the value. That is why
    // "topspeed=9" answers for "speed" before "speed=5" is reached, and ";speed=5" is passed over.
    for (const auto& c : cases)
        EXPECT_EQ(ini.ReadStringDef(c.Section, c.Key, "D"), c.Value) << c.Section << "/" << c.Key;
    EXPECT_EQ(ini.ReadString("Missing", "x"), "");
    // A file with no lines returns the default.
    EXPECT_EQ(TKexIniFile().ReadIntegerDef("S", "k", 7), 7); // never loaded
}

TEST(KexIniFile, LongValuesAreCutTo256CharactersBeforeTrimming)
{
    const std::string chars(250, 'x');
    // 250 x, 5 blanks, then more: the cut leaves 250 x and 6 characters, trimmed away.
    const TKexIniFile ini = FromLines({"[S]", "k=" + chars + "      tail"});
    EXPECT_EQ(ini.ReadString("S", "k"), chars);
    // Characters, not bytes: 300 two-byte characters give 256 of them.
    std::string wide;
    for (int i = 0; i < 300; ++i)
        wide += "\xC3\xA9";
    EXPECT_EQ(FromLines({"[S]", "k=" + wide}).ReadString("S", "k"), wide.substr(0, 512));
}

TEST(KexIniFile, TypedReadsConvertOrFallBack)
{
    const struct
    {
        const char* Value;
        bool Bool, BoolDefF, BoolDefT;
        int32_t Int; // default 7
        float Float; // default 2.5
    } cases[] = {
        {"1", true, false, false, 1, 1.0f},
        {"0", false, false, false, 0, 0.0f},
        {"True", true, true, true, 7, 2.5f},
        {"t", true, true, true, 7, 2.5f},
        {"False", false, false, false, 7, 2.5f},
        {"", false, false, true, 7, 2.5f},
        {"5 ; fast", false, false, false, 7, 2.5f},
        {"-3", false, false, false, -3, -3.0f},
        {"+4", false, false, false, 4, 4.0f},
        {"1.5e2", true, false, false, 7, 150.0f},
        {".5", false, false, false, 7, 0.5f},
        {"2.", false, false, false, 7, 2.0f},
        {"1e", true, false, false, 7, 2.5f},
        {"1,5", true, false, false, 7, 2.5f},
        {"0x10", false, false, false, 7, 2.5f},
        {"$10", false, false, false, 7, 2.5f},
        {"abc", false, false, false, 7, 2.5f},
        {"nan", false, false, false, 7, 2.5f},
        {"inf", false, false, false, 7, 2.5f},
        {"2147483647", false, false, false, 2147483647, 2147483647.0f},
        {"2147483648", false, false, false, 7, 2147483648.0f},
        {"-2147483648", false, false, false, INT32_MIN, -2147483648.0f},
        {"1e39", true, false, false, 7, 2.5f}, // beyond a 32-bit float
        {"1e-60", true, false, false, 7, 0.0f},
    };
    for (const auto& c : cases)
    {
        const TKexIniFile ini = FromLines({"[S]", std::string("k=") + c.Value});
        SCOPED_TRACE(c.Value);
        // ReadBool is true for the values here that start with 1, T or t, so "1e", "1,5" and
        // "1e39" count as true while "-3" and "2147483647" do not.
        EXPECT_EQ(ini.ReadBool("S", "k"), c.Bool);
        // ReadBoolDef differs: "1" reads false with either default, only "True" and "t" read true,
        // and the empty value gives the default.
        EXPECT_EQ(ini.ReadBoolDef("S", "k", false), c.BoolDefF);
        EXPECT_EQ(ini.ReadBoolDef("S", "k", true), c.BoolDefT);
        // An integer must be decimal text with an optional sign that fits in 32 bits; "1.5e2", "5
        // ; fast", hex and "2147483648" all give the default 7.
        EXPECT_EQ(ini.ReadIntegerDef("S", "k", 7), c.Int);
        // Floats accept a point and an exponent, but a comma, "nan", "inf", an incomplete exponent
        // or a value beyond float range gives 2.5; "1e-60" is well formed and reads as 0.
        EXPECT_EQ(ini.ReadFloatDef("S", "k", 2.5f), c.Float);
    }
    const TKexIniFile ini = FromLines({"[S]", "k=x"});
    // Without a default, a bad value reads as 0.
    EXPECT_EQ(ini.ReadInteger("S", "k"), 0);
    EXPECT_EQ(ini.ReadFloat("S", "k"), 0.0f);
}

TEST(KexIniFile, MultiPartValuesReadComponentByComponent)
{
    const TKexIniFile ini = FromLines({
        "[S]",
        "v1=1.5,,3",
        "v2=1, 2",
        "v3=x,-2,3,4",
        "c1=255,128,300",
        "c2=a,2",
        "c3=10",
        "r1=-10,20,30",
        "r2=(1; 2; 3; 4; 5)",
        "r3=none",
        "r4=99999999999,5",
        "q1=1,2,3,4",
        "q2=,0.5",
    });
    // Comma-separated components fill the vector in order. An empty, unreadable or missing
    // component keeps the default's value there, and extra components are ignored, so "1, 2" gives
    // (1, 2, 9).
    const TVector3f def{7, 8, 9};
    EXPECT_EQ(ini.ReadVectorDef("S", "v1", def), (TVector3f{1.5f, 8, 3}));
    EXPECT_EQ(ini.ReadVectorDef("S", "v2", def), (TVector3f{1, 2, 9}));
    EXPECT_EQ(ini.ReadVectorDef("S", "v3", def), (TVector3f{7, -2, 3}));
    EXPECT_EQ(ini.ReadVectorDef("S", "none", def), def);
    // ReadVector's default is zero, so the empty middle component reads as 0.
    EXPECT_EQ(ini.ReadVector("S", "v1"), (TVector3f{1.5f, 0, 3}));

    // A colour takes three components as red, green and blue in the low three bytes, with alpha 0.
    // Each component keeps only its low byte, so 300 becomes 44 (300 - 256).
    EXPECT_EQ(ini.ReadColorDef("S", "c1", 5), 255u | 128u << 8 | 44u << 16);
    // The default is used only when the key is missing; an unreadable component gives 0, so "a,2"
    // has red 0, not 5.
    EXPECT_EQ(ini.ReadColorDef("S", "c2", 5), 2u << 8);
    EXPECT_EQ(ini.ReadColorDef("S", "c3", 5), 10u);
    EXPECT_EQ(ini.ReadColorDef("S", "none", 0xFF000005u), 0xFF000005u);
    EXPECT_EQ(ini.ReadColor("S", "none"), 0u);

    const TIniRect rdef{-1, -2, -3, -4};
    // A minus sign is not taken, so "-10" reads as 10, and the missing fourth component keeps -4.
    EXPECT_EQ(ini.ReadRectDef("S", "r1", rdef), (TIniRect{10, 20, 30, -4}));
    // The parentheses and semicolons still yield 1, 2, 3, 4, and the fifth number is dropped.
    EXPECT_EQ(ini.ReadRectDef("S", "r2", rdef), (TIniRect{1, 2, 3, 4}));
    EXPECT_EQ(ini.ReadRectDef("S", "r3", rdef), rdef);
    // A component too large for 32 bits keeps its default, -1, while the next one still reads.
    EXPECT_EQ(ini.ReadRectDef("S", "r4", rdef), (TIniRect{-1, 5, -3, -4}));

    const TVector4f q1 = ini.ReadVector4Def("S", "q1", {});
    EXPECT_EQ((std::vector<float>{q1.x, q1.y, q1.z, q1.w}), (std::vector<float>{1, 2, 3, 4}));
    // Four-component vectors follow the same rule: ",0.5" replaces only y.
    const TVector4f q2 = ini.ReadVector4Def("S", "q2", MakeVector4(6, 7, 8, 9));
    EXPECT_EQ((std::vector<float>{q2.x, q2.y, q2.z, q2.w}), (std::vector<float>{6, 0.5f, 8, 9}));
}

TEST(KexIniFile, WritesPutTheNewestLineFirst)
{
    TKexIniFile ini;
    // Each write inserts its line directly below the section header, and adds the header at the
    // end when the section is missing. Later writes therefore sit above earlier ones, and an
    // existing key is never replaced, so a read meets the newest line first.
    ini.WriteString("S", "a", "1");
    ini.WriteString("S", "b", "2");
    ini.WriteString("T", "c", "3");
    ini.WriteString("s", "a", "4"); // the section is found in any case; nothing is replaced
    EXPECT_EQ(ini.Lines, (TLines{"[S]", "a=4", "b=2", "a=1", "[T]", "c=3"}));
    EXPECT_EQ(ini.ReadString("S", "a"), "4");
    // A line break in a value cannot sneak a line (or a section) into the file.
    ini.WriteString("T", "c", "5\r\n[S]\na=6");
    // Each break byte becomes one blank: CR LF gives two, LF gives one. The line sits at index 5,
    // right under the [T] header.
    EXPECT_EQ(ini.Lines[5], "c=5  [S] a=6");
    EXPECT_EQ(ini.ReadString("S", "a"), "4");

    // Every writer in its written form.
    TKexIniFile w;
    w.WriteBool("W", "bool", true);
    w.WriteBool("W", "bool", false);
    w.WriteBoolDigit("W", "digit", true);
    w.WriteBoolDigit("W", "digit", false);
    w.WriteInteger("W", "int", -42);
    w.WriteFloat("W", "float", 0.1f);
    w.WriteColor("W", "color", MakeColor(1, 2, 3, 4));
    w.WriteRect("W", "rect", {1, -2, 3, 4});
    w.WriteVector("W", "vec", {1, -0.5f, 1000});
    w.WriteVector4("W", "vec4", {1, 0.5f, 0.25f, 1});
    // Booleans are written as T or F, or as 1 or 0 by the digit writers. Floats get six decimals
    // and Vector4 components three. A colour is written as red, green and blue only, leaving out
    // its alpha 4, and a rectangle as integers.
    EXPECT_EQ(w.Lines,
              (TLines{"[W]", "vec4=1.000,0.500,0.250,1.000", "vec=1.000000,-0.500000,1000.000000",
                      "rect=1,-2,3,4", "color=1,2,3", "float=0.100000", "int=-42", "digit=0",
                      "digit=1", "bool=F", "bool=T"}));

    // The IfChanged writers write only what differs from the default.
    TKexIniFile c;
    // The third argument is the default and the fourth the value. A line is written only when they
    // differ, so these six calls add nothing, not even a header.
    c.WriteBoolIfChanged("C", "b", true, true);
    c.WriteBoolDigitIfChanged("C", "d", false, false);
    c.WriteIntegerIfChanged("C", "i", 3, 3);
    c.WriteFloatIfChanged("C", "f", 0.5f, 0.5f);
    c.WriteStringIfChanged("C", "s", "abc", "abc");
    c.WriteVectorIfChanged("C", "v", {1, 2, 3}, {1, 2, 3});
    EXPECT_TRUE(c.Lines.empty());
    c.WriteBoolIfChanged("C", "b", true, false);
    c.WriteBoolDigitIfChanged("C", "d", false, true);
    c.WriteIntegerIfChanged("C", "i", 3, 4);
    c.WriteFloatIfChanged("C", "f", 0.5f, 0.25f);
    c.WriteStringIfChanged("C", "s", "abc", "ABC");
    c.WriteVectorIfChanged("C", "v", {1, 2, 3}, {1, 2, 4});
    EXPECT_EQ(c.Lines, (TLines{"[C]", "v=1.000000,2.000000,4.000000", "s=ABC", "f=0.250000", "i=4",
                               "d=1", "b=F"}));
}

TEST(KexIniFile, FloatsAreWrittenWithSevenSignificantDigits)
{
    const struct
    {
        float Value;
        int Decimals;
        const char* Text;
    } cases[] = {
        {0.1f, 6, "0.100000"},
        {1.5f, 6, "1.500000"},
        {-2.25f, 6, "-2.250000"},
        {0.0f, 6, "0.000000"},
        {-0.0f, 6, "0.000000"},
        {123.456789f, 6, "123.456800"},
        {0.12345678f, 6, "0.123457"},
        {1e-7f, 6, "0.000000"},
        {-1e-7f, 6, "0.000000"},
        {9.9999999e-7f, 6, "0.000001"},
        {1234567.5f, 6, "1234568.000000"}, // an exact half rounds away from zero
        {1234566.5f, 6, "1234567.000000"},
        {9999999.0f, 6, "9999999.000000"},
        {9999999.5f, 6, "1.000000E+007"},
        {12345678.0f, 6, "1.234568E+007"},
        {-3.0e20f, 6, "-3.000000E+020"},
        {0.9999996f, 6, "1.000000"},
        {0.25f, 3, "0.250"},
        {0.0005f, 3, "0.001"},
        {-1234.5678f, 3, "-1234.568"},
        {NAN, 6, "NAN"},
        {INFINITY, 6, "INF"},
        {-INFINITY, 3, "-INF"},
    };
    // FormatIniFloat rounds to seven significant digits and then pads to the decimals asked for,
    // so 123.456789 becomes 123.4568 and then "123.456800". A value that rounds to eight integer
    // digits switches to a mantissa with a three-digit exponent, as 9999999.5 does when it becomes
    // 1.000000E+007. Values that round to zero print without a minus sign.
    for (const auto& c : cases)
        EXPECT_EQ(FormatIniFloat(c.Value, c.Decimals), c.Text) << c.Value;

    // What is written reads back (to the written precision) in every locale.
    TKexIniFile ini;
    for (const float v : {0.1f, -2.5e-3f, 3.14159274f, 12345678.0f, 1e30f})
    {
        ini.WriteFloat("S", "f", v);
        const float back = ini.ReadFloat("S", "f");
        // The allowed error is one millionth of the value plus 1e-6, which covers the seven
        // significant digits written.
        EXPECT_NEAR(back, v, std::fabs(v) * 1e-6 + 1e-6) << v;
    }
}

TEST(KexIniFile, QueriesAndSpacing)
{
    TKexIniFile ini =
        FromLines({"[A]", "a=1", "", "topspeed =2", "x y = 3", "[B]", "  [C]", "; c=1", "k"});
    EXPECT_EQ(ini.SectionBodyIndex("a"), 1);
    EXPECT_EQ(ini.SectionBodyIndex("B"), 6);
    EXPECT_EQ(ini.SectionBodyIndex("C"), -1);
    EXPECT_EQ(ini.FindKeyLine("A", "speed"), 3);
    EXPECT_EQ(ini.FindKeyLine("A", "y"), 4);
    EXPECT_EQ(ini.FindKeyLine("A", "missing"), -1);
    EXPECT_EQ(ini.FindKeyLine("B", "c"), -1); // stops at the indented header
    EXPECT_TRUE(ini.KeyExists("A", "SPEED"));
    EXPECT_FALSE(ini.KeyExists("A", "k"));
    // KeyExists only looks for the text in the body's lines, so the commented "c=1" and the bare
    // "k" both count.
    EXPECT_TRUE(ini.KeyExists("B", "c")); // anywhere in any line of the body
    EXPECT_TRUE(ini.KeyExists("B", "k"));

    // SpaceSections inserts one empty line above each header except the first, even when one is
    // already there, so two calls leave two blanks. The indented [C] gets none.
    ini.SpaceSections();
    EXPECT_EQ(ini.Lines, (TLines{"[A]", "a=1", "", "topspeed =2", "x y = 3", "", "[B]", "  [C]",
                                 "; c=1", "k"}));
    TKexIniFile twice = FromLines({"[A]", "a=1", "[B]"});
    twice.SpaceSections();
    twice.SpaceSections();
    EXPECT_EQ(twice.Lines, (TLines{"[A]", "a=1", "", "", "[B]"}));
}

TEST(KexIniFile, WholeKeyViewFindsAKeyThatEndsAnother)
{
    const TKexIniFile ini =
        FromLines({"[Flare]", "TargetPosition=1,2,3", "; Position=0,0,0", "position = 4,5,6",
                   "Position=7,8,9", "[Next]", "Position=0,0,1"});
    EXPECT_EQ(ini.ReadVector("Flare", "Position"), MakeVector(1, 2, 3)); // substring match
    // The view holds the header spelled as asked plus the first non-comment line whose key equals
    // the name in full, ignoring case and surrounding blanks. "TargetPosition" and the commented
    // line are passed over, and "Position=7,8,9" is not taken.
    const TKexIniFile view = ini.WholeKeyView("FLARE", "Position");
    EXPECT_EQ(view.Lines, (TLines{"[FLARE]", "position = 4,5,6"}));
    EXPECT_EQ(view.ReadVector("FLARE", "Position"), MakeVector(4, 5, 6));
    // With no whole match, or no such section, the view holds only the header, so reads fall back
    // to their defaults.
    EXPECT_EQ(ini.WholeKeyView("Flare", "Missing").ReadIntegerDef("Flare", "Missing", 7), 7);
    EXPECT_EQ(ini.WholeKeyView("None", "Position").Lines, TLines{"[None]"});
}

TEST(KexIniFile, FilesAreTrimmedOnLoadAndSavedAsWindowsText)
{
    TTempDir dir;
    const std::string file =
        dir.Write("a.ini", std::string("  [Sky]  \r\n\tfov = 60\n\n\xE9t\xE9=\x80\x81\rlast"));
    TKexIniFile ini;
    // LoadFromFile trims blanks and tabs from both ends of each line, which lets the header be
    // found, and converts bytes from Windows-1252 as buffers do.
    ini.LoadFromFile(file);
    EXPECT_EQ(ini.Lines,
              (TLines{"[Sky]", "fov = 60", "", "\xC3\xA9t\xC3\xA9=\xE2\x82\xAC\xC2\x81", "last"}));
    EXPECT_EQ(ini.ReadIntegerDef("sky", "FOV", 0), 60);
    // The same bytes as a buffer: the header keeps its blanks and is not found.
    const std::string bytes = ReadFileText(file);
    EXPECT_EQ(FromBytes(bytes).ReadIntegerDef("sky", "FOV", 0), 0);

    ini.SaveToFile(file);
    // Saving converts back to single bytes and ends every line, the last included, with CR LF, so
    // the non-ASCII bytes come back unchanged.
    EXPECT_EQ(ReadFileText(file), "[Sky]\r\nfov = 60\r\n\r\n\xE9t\xE9=\x80\x81\r\nlast\r\n");
    // No character is lost that the code page can hold; the rest become '?'.
    ini.Lines = {"\xE2\x88\x9E=\xC3\xBF"};
    ini.SaveToFile(file);
    EXPECT_EQ(ReadFileText(file), "?=\xFF\r\n");

    // A stream gets the same bytes, at its position.
    TMemoryStream stream(std::vector<uint8_t>{'#'});
    stream.Seek(0, TSeekOrigin::End);
    ini.SaveToStream(stream);
    // SaveToStream writes from the current position, here after the '#'.
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "#?=\xFF\r\n");

    // Neither failure touches a.ini: a missing file throws EFOpenError on load, and a missing
    // folder throws EStreamError on save.
    EXPECT_THROW(ini.LoadFromFile(dir.File("missing.ini")), EFOpenError);
    EXPECT_THROW(ini.SaveToFile(dir.File("no/folder/x.ini")), EStreamError);
    EXPECT_EQ(ReadFileText(file), "?=\xFF\r\n");
}

TEST(KexIniFile, ByteOrderMarksSelectTheEncoding)
{
    const struct
    {
        std::string Bytes;
        TLines Lines;
    } cases[] = {
        {"\xEF\xBB\xBF[S]\r\nk=\xC3\xA9", {"[S]", "k=\xC3\xA9"}},
        {std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\xE9\0", 16), {"[S]", "k=\xC3\xA9"}},
        {std::string("\xFE\xFF\0[\0S\0]\0\n\0k\0=\0\xE9", 16), {"[S]", "k=\xC3\xA9"}},
        {"\xEF\xBB[S]", {"\xC3\xAF\xC2\xBB[S]"}}, // not a whole mark: Windows-1252
    };
    // A UTF-8 mark, or a UTF-16 mark in either byte order, selects that encoding and is dropped.
    // Only two bytes of the three-byte UTF-8 mark are read as Windows-1252 text.
    for (const auto& c : cases)
    {
        TMemoryStream stream(std::vector<uint8_t>(c.Bytes.begin(), c.Bytes.end()));
        TKexIniFile ini;
        EXPECT_TRUE(ini.LoadFromStream(stream));
        EXPECT_EQ(ini.Lines, c.Lines) << testing::PrintToString(c.Bytes);
    }
    // A stream is read from where it stands.
    TMemoryStream stream(std::vector<uint8_t>{'x', 'x', '[', 'S', ']', '\n', 'k', '=', '1'});
    // Position 2 skips the two 'x' bytes, so reading starts at "[S]".
    stream.SetPosition(2);
    TKexIniFile ini;
    ASSERT_TRUE(ini.LoadFromStream(stream));
    EXPECT_EQ(ini.ReadInteger("S", "k"), 1);
}

TEST(KexIniFile, ResourcesAreNotReadFromAnEmptyResourceManager)
{
    THovIniFile ini;
    TKexResManager manager;
    EXPECT_FALSE(ini.LoadFromResources(manager, "sky.emt", 0)); // nothing mounted
}

TEST(KexIniFile, StringHelpers)
{
    const struct
    {
        const char* In;
        const char* Out;
    } quotes[] = {
        {"  \"a b\"  ", "a b"},
        {"'x'", "x"},
        {"\"only start", "only start"},
        {"end'", "end"},
        {"\"", ""},
        {"'\"", ""},
        {"", ""},
        {"a\"b", "a\"b"},
        {"\"'x'\"", "'x'"},
    };
    // StripQuotes trims blanks, then removes one leading and one trailing quote, single or double,
    // each on its own. Unmatched or mixed quotes go too, while inner ones stay, so "\"'x'\"" loses
    // only the outer pair.
    for (const auto& q : quotes)
        EXPECT_EQ(StripQuotes(q.In), q.Out) << q.In;
    // Each space becomes one underscore, so runs keep their length.
    EXPECT_EQ(SpacesToUnderscores("a b  c"), "a_b__c");
    // The first argument goes in the lowest byte and the last in the highest.
    EXPECT_EQ(MakeColor(0x11, 0x22, 0x33, 0x44), 0x44332211u);
}
