/*
 * Tests the streaming vbXml parser. Text is fed through ParseStart, then any number of Parse
 * calls, then ParseEnd, and the callbacks that reach an IvbXmlTarget are checked. XmlRecorder
 * turns each callback into one line made of a kind letter, the text and the position. A whole run
 * can therefore be compared as a vector of strings. Its onSection hook lets a test query the
 * sIvbXmlSource while that section's flags are still readable. Position values are given to
 * ParseStart as offset, column and line, and the tests check that events count on from them. Most
 * tests use the parse helpers; the rest drive vbXml directly to reach its target stack, its
 * position and its log output.
 */
#include "LogFileReader.h"

#include "vbColor.h"
#include "vbException.h"
#include "vbTypesTestUtil.h"
#include "vbXml.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using Events = std::vector<std::string>;

std::string posText(const vbXmlPos& p)
{
    return "@" + std::to_string(p.line) + ":" + std::to_string(p.column) + ":" + std::to_string(p.offset);
}

// Writes every event as one line of text; its reports answer "dealt with".
class XmlRecorder : public IvbXmlTarget {
public:
    // One entry per callback, in the order the parser made them.
    Events events;
    // The value CutSectionName returns for every section name.
    int cut = 0;
    // Called after the section's event is recorded, while src still describes that section.
    std::function<void(sIvbXmlSource*)> onSection;

    // The recorders live on the stack, so reference counting is a no-op here.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }

    void AddSection(sIvbXmlSource* src, const vbString& name, bool selfClosing, const vbXmlPos& pos) override
    {
        std::string e = "S " + std::string(name) + (selfClosing ? "/" : "");
        // Flags are indexed from 1 up to GetFlagCount, both ends included.
        for (int i = 1; i <= src->GetFlagCount(); ++i) {
            const vbXmlFlag* f = src->GetFlagPtr(i);
            e += " " + std::string(f->GetName());
            // A flag written without a value, such as a bare name, prints only its name.
            if (f->HasValue())
                e += "=" + std::string(f->GetValue());
        }
        events.push_back(e + posText(pos));
        if (onSection)
            onSection(src);
    }
    void AddSectionEnd(sIvbXmlSource*, const vbString& name, const vbXmlPos& pos) override
    {
        events.push_back("E " + std::string(name) + posText(pos));
    }
    void AddText(sIvbXmlSource*, const vbString& text, const vbXmlPos& pos) override
    {
        events.push_back("T " + std::string(text) + posText(pos));
    }
    int CutSectionName(sIvbXmlSource*, const vbString&, bool, bool) override { return cut; }
    bool Warning(const vbString&, int column, int line, const vbString& message) override
    {
        events.push_back("W " + std::string(message) + "@" + std::to_string(line) + ":" + std::to_string(column));
        // Returning true tells the parser the report was handled; a false return sends it to the
        // release log instead.
        return true;
    }
    bool Error(const vbString&, int column, int line, const vbString& message) override
    {
        events.push_back("X " + std::string(message) + "@" + std::to_string(line) + ":" + std::to_string(column));
        return true;
    }
    void EndParse(sIvbXmlSource*) override { events.push_back("END"); }
};

Events parse(const std::string& doc, XmlRecorder& r, bool trim = true)
{
    vbXml x;
    x.ParseStart(&r, "doc.xml", nullptr, 0, 0, 1);
    x.SetTextTrim(trim);
    x.Parse(doc.data(), static_cast<DWORD>(doc.size()));
    x.ParseEnd();
    return r.events;
}

Events parse(const std::string& doc, bool trim = true)
{
    XmlRecorder r;
    return parse(doc, r, trim);
}

TEST(vbXml, TextIsTrimmedAndLineBreaksBecomeOneBlank)
{
    EXPECT_EQ(parse("  a  b\n  c <x>"), (Events{"T a  b c@1:3:2", "S x@2:5:11", "END"}));
    // Without trimming, the text reaches the target unchanged and is positioned at its first byte.
    EXPECT_EQ(parse("  a  b\n  c <x>", false), (Events{"T   a  b\n  c @1:1:0", "S x@2:5:11", "END"}));
    // A CR LF followed by a tab also collapses into a single blank.
    EXPECT_EQ(parse("a\r\n\tb"), (Events{"T a b@1:1:0", "END"}));
}

TEST(vbXml, PositionsCountFromTheStartValues)
{
    XmlRecorder r;
    vbXml x;
    x.ParseStart(&r, "f", nullptr, 100, 5, 10);
    x.Parse("ab\n", 3);
    vbXmlPos p = x.GetCurrentPosition();
    EXPECT_EQ(p.line, 11);
    EXPECT_EQ(p.column, 0);
    EXPECT_EQ(p.offset, 102u);
    x.Parse("<y>", 3);
    x.ParseEnd();
    EXPECT_EQ(r.events, (Events{"T ab@10:6:100", "S y@11:1:103", "END"}));
}

TEST(vbXml, AnyChunkingGivesTheSameEvents)
{
    // Mixes double and single quotes, backslash escapes, a bare flag, a self-closing section, an
    // end section, tabs and text on both sides of the tags.
    const std::string doc = "head <menu id=\"m 1\" c='x\\'y' on>\n  <item v=a\\\"b/> tail\t</menu> <s a=1 b=2/>";
    const Events whole = parse(doc);
    ASSERT_GE(whole.size(), 6u);
    auto chunked = [&](const std::vector<size_t>& cuts) {
        XmlRecorder r;
        vbXml x;
        x.ParseStart(&r, "doc.xml", nullptr, 0, 0, 1);
        size_t from = 0;
        for (size_t c : cuts) {
            x.Parse(doc.data() + from, static_cast<DWORD>(c - from));
            from = c;
        }
        x.Parse(doc.data() + from, static_cast<DWORD>(doc.size() - from));
        x.ParseEnd();
        return r.events;
    };
    std::vector<size_t> bytes;
    // One chunk per byte, which puts every token and string across a chunk boundary.
    for (size_t i = 1; i < doc.size(); ++i)
        bytes.push_back(i);
    EXPECT_EQ(chunked(bytes), whole);
    // A single split at every index, including 0 and the full length, so empty chunks are fed too.
    for (size_t i = 0; i <= doc.size(); ++i)
        EXPECT_EQ(chunked({i}), whole) << "split at " << i;
}

TEST(vbXml, SectionsAndTheirFlags)
{
    struct Case {
        const char* doc;
        const char* event;
    };
    // A self-closing section prints as "s/". In "a=b=c", a loses its value and "b=c" becomes the
    // next flag. A quoted flag name loses its quotes, and no blank is needed after a closing
    // quote. A comment is not special: it comes out as a section named "!--".
    const Case cases[] = {
        {"<s a=1 b=2>", "S s a=1 b=2@1:1:0"},
        {"<s v=\"x y\">", "S s v=x y@1:1:0"},
        {"<s v=\"a\\\"b\">", "S s v=a\\\"b@1:1:0"},
        {"<s a=1/>", "S s/ a=1@1:1:0"},
        {"<s v=\"1\"/>", "S s/ v=1@1:1:0"},
        {"<s/>", "S s/@1:1:0"},
        {"<s />", "S s/@1:1:0"},
        {"<s flag>", "S s flag@1:1:0"},
        {"<s a = 1>", "S s a=1@1:1:0"},
        {"<s a=b=c>", "S s a b=c@1:1:0"},
        {"<s 'q'=\"v\">", "S s q=v@1:1:0"},
        {"<s a=\"1\"b=2>", "S s a=1 b=2@1:1:0"},
        {"<!-- x -->", "S !-- x --@1:1:0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parse(c.doc), (Events{c.event, "END"})) << c.doc;
    // An end tag with no matching start still produces an end event.
    EXPECT_EQ(parse("</s>"), (Events{"E s@1:1:0", "END"}));
}

TEST(vbXml, EscapedQuotesStayInTheValueAndUnescapeOnDemand)
{
    XmlRecorder r;
    vbString unesc;
    // The raw value keeps the backslash; GetUnescValue removes it and leaves a\"b.
    r.onSection = [&](sIvbXmlSource* src) { unesc = src->GetFlagPtr(1)->GetUnescValue(); };
    parse("<s v=\"a\\\"b\">", r);
    EXPECT_STREQ(unesc, "a\"b");
}

TEST(vbXml, TheTargetCutsSectionNames)
{
    XmlRecorder r;
    // In these cases the name keeps cut - 1 characters and the rest is read as a flag. For
    // example, cut 3 on "abcd" gives the name "ab" and a flag "cd". A cut past the end of the name
    // leaves it whole.
    r.cut = 2;
    EXPECT_EQ(parse("<ax=5>", r), (Events{"S a x=5@1:1:0", "END"}));
    XmlRecorder r2;
    r2.cut = 3;
    EXPECT_EQ(parse("<abcd e=1>", r2), (Events{"S ab cd e=1@1:1:0", "END"}));
    XmlRecorder r3;
    r3.cut = 9;
    EXPECT_EQ(parse("<abcd>", r3), (Events{"S abcd@1:1:0", "END"}));
}

TEST(vbXml, FaultsAreReportedAndTheRunGoesOn)
{
    // Each error report comes before the events of the span it is about and carries that span's
    // line and column. The parser then carries on and still delivers what it read.
    EXPECT_EQ(parse("<s <t>"), (Events{"X XML section 's' not closed@1:1", "T <st>@1:1:0", "END"}));
    EXPECT_EQ(parse("<s v=\"a\nb\">"),
        (Events{"X XML section 's' / string on multiple lines@1:6", "S s v=a\nb@1:1:0", "END"}));
    EXPECT_EQ(parse("x<s a=1"), (Events{"X XML section 's' not closed !@1:2", "T x@1:1:0", "S s a=1@1:2:1", "END"}));
    // An unclosed string is reported at its opening quote in column 6, followed by a report for
    // the unclosed section. The section is still delivered with the value read so far.
    EXPECT_EQ(parse("<s a=\"1"), (Events{"X XML section 's' / string not closed !@1:6",
                                         "X XML section 's' not closed !@1:1", "S s a=1@1:1:0", "END"}));
    EXPECT_EQ(parse("<s a=\"1\\"), (Events{"X XML section 's' / string not closed and escape sequence not terminated !@1:6",
                                           "X XML section 's' not closed !@1:1", "S s a=1@1:1:0", "END"}));
}

TEST(vbXml, TargetStackAndMisuse)
{
    XmlRecorder outer, inner, other;
    vbXml x;
    // Parse and SetTextTrim fail before ParseStart has set a target.
    vbtest::expectEsys([&] { x.Parse("a", 1); }, E_FAIL, "vbXml::Parse() : Target no set");
    vbtest::expectEsys([&] { x.SetTextTrim(true); }, E_FAIL,
        "vbXml::checkInit() : object not initialized : ParseStart() not called");

    x.ParseStart(&outer, "menu.xml", nullptr, 0, 0, 1);
    // The message texts are matched exactly as the parser writes them.
    vbtest::expectEsys([&] { x.PopTarget(&outer); }, E_FAIL, "bXml::PopTarget() : too many end section");
    x.PushTarget(&inner);
    EXPECT_EQ(x.GetTarget(), &inner);
    vbtest::expectEsys([&] { x.PopTarget(&other); }, E_FAIL,
        "vbXml::PopTarget() without its corresponding PushTarget()");
    // Popping the top target returns the one below it.
    EXPECT_EQ(x.PopTarget(&inner), &outer);
    x.PushTarget(&inner);
    x.PushTarget(&other);
    x.Parse("<a>", 3);
    x.ParseEnd();
    // Events go to the top of the target stack, and the report of missing end sections comes after
    // END.
    EXPECT_EQ(other.events, (Events{"S a@1:1:0", "END", "X 2 end section(s) </...> missing !@1:3"}));
    // After ParseEnd no target is set, so a second ParseEnd fails.
    vbtest::expectEsys([&] { x.ParseEnd(); }, E_FAIL, "vbXml::ParseEnd(menu.xml) : Target no set");
}

TEST(vbXml, TextExceptionsOfTheParserBecomeReports)
{
    struct Thrower : XmlRecorder {
        void AddText(sIvbXmlSource*, const vbString&, const vbXmlPos&) override
        {
            // The exception is thrown by pointer, as the parser expects. Its message reaches the
            // target as an Error, that text event is lost, and the section after it still arrives.
            throw new vbExmlParser(vbString("bad text"));
        }
    } r;
    EXPECT_EQ(parse("abc<x>", r), (Events{"X bad text@1:6", "S x@1:4:3", "END"}));
}

TEST(vbXml, FlagGetters)
{
    XmlRecorder r;
    std::vector<std::string> got;
    r.onSection = [&](sIvbXmlSource* src) {
        LONG l = -1;
        // hex=0x10 gives 16. "OCT" finds oct, and its leading zero makes '010' read as 8. "12abc"
        // gives its leading digits, 12. An empty value returns the default 42. The pointer
        // overload returns 0 and leaves l at -1.
        got.push_back(std::to_string(src->GetFlagLong("hex", 0)) + " " + std::to_string(src->GetFlagLong("OCT", 0)) +
            " " + std::to_string(src->GetFlagLong("mixed", 0)) + " " + std::to_string(src->GetFlagLong("empty", 42)) +
            " " + std::to_string(src->GetFlagLong("empty", &l)) + std::to_string(l));

        bool b = false;
        std::string bools;
        // For each name, the result shows found and then value. yes gives 11, no gives 10, a bare
        // flag gives 11, and a missing flag gives 00 with b left false.
        for (const char* n : {"yes", "no", "bare", "missing"}) {
            b = false;
            bool found = src->GetFlagBool(n, &b);
            bools += std::to_string(found) + std::to_string(b) + " ";
        }
        bools += std::to_string(src->GetFlagBool("bare", false)) + std::to_string(src->GetFlagBool("yes", false));
        got.push_back(bools);

        std::string states;
        // A bare flag and "T" give state 1, an empty value and "Default" give 2, and "x" gives 0.
        // The default stays set in every case.
        for (const char* n : {"bare", "empty", "dflt", "t", "x"}) {
            vbBool v(7);
            v.SetDefault(true);
            src->GetFlagBool(n, &v);
            states += std::to_string(v.GetState());
            EXPECT_TRUE(v.GetDefault());
        }
        got.push_back(states);

        vbColor c(0x123456);
        EXPECT_TRUE(src->GetFlagColor("navy", &c));
        EXPECT_TRUE(c == 0x00800000u);
        vbColor keep(0x123456);
        // An unknown colour name still returns true but keeps the old colour; a flag without a
        // value returns false.
        EXPECT_TRUE(src->GetFlagColor("bogus", &keep));
        EXPECT_TRUE(keep == 0x123456u);
        EXPECT_FALSE(src->GetFlagColor("bare", &keep));

        vbString v("old");
        // A flag without a value returns false and writes the default into v.
        EXPECT_FALSE(src->GetFlagValue("bare", &v, "dflt"));
        EXPECT_STREQ(v, "dflt");
        EXPECT_STREQ(src->GetFlagStr("missing", nullptr), "");
        EXPECT_EQ(src->GetFlagPtr(99), nullptr);
        // SectionAsText rebuilds the section with each value's original quoting.
        EXPECT_STREQ(src->SectionAsText(), "s hex=0x10 oct='010' mixed=12abc empty=\"\" yes=yes no=no bare dflt=Default "
                                           "t=T x=x navy=navy bogus=bogus");
    };
    parse("<s hex=0x10 oct='010' mixed=12abc empty=\"\" yes=yes no=no bare dflt=Default t=T x=x navy=navy "
          "bogus=bogus>",
        r);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "16 8 12 42 0-1");
    EXPECT_EQ(got[1], "11 10 11 00 01");
    EXPECT_EQ(got[2], "12210");
}

TEST(vbXml, CaseSensitivityOfFlagNames)
{
    XmlRecorder r;
    bool foldFound = false, exactFound = true;
    r.onSection = [&](sIvbXmlSource* src) {
        // Flag lookups ignore case until SetCaseSensitive(true) is called on the source.
        foldFound = src->GetFlagPtr("NAME") != nullptr;
        src->SetCaseSensitive(true);
        exactFound = src->GetFlagPtr("NAME") != nullptr;
        // Compare looks only at the given number of characters, so "abcX" and "abcY" match over 3
        // characters.
        EXPECT_EQ(src->Compare("abcX", "abcY", 3), 0);
        EXPECT_NE(src->Compare("abc", "ABC", 3), 0);
    };
    parse("<s name=1>", r);
    EXPECT_TRUE(foldFound);
    EXPECT_FALSE(exactFound);
}

TEST(vbXml, ReportsATargetLeavesGoToTheReleaseLog)
{
    struct Silent : XmlRecorder {
        bool Warning(const vbString&, int, int, const vbString&) override { return false; }
        bool Error(const vbString&, int, int, const vbString&) override { return false; }
    } r;
    vbXml x;
    x.ParseStart(&r, "menu.xml", nullptr, 0, 0, 1);
    x.Parse("ab\ncd", 5);
    // Passing -1 as the line takes the parser's current line, which is 2 after "ab\ncd", as the
    // log shows.
    x.warning("odd flag", 4, -1);
    // The log line shows that the first two vbXmlPos arguments are the column and then the line.
    x.error("bad", vbXmlPos(2, 7, 0, 1));
    x.ParseEnd();
    const std::string log = readLogFile();
    EXPECT_NE(log.find("menu.xml(2) : column = 4, vbXml::warning : odd flag\n"), std::string::npos) << log;
    EXPECT_NE(log.find("menu.xml(7) : column = 2, vbXml::ERROR : bad\n"), std::string::npos) << log;
}

TEST(vbXml, SectionIgnoreTurnsSectionsIntoText)
{
    XmlRecorder r;
    vbXml x;
    x.ParseStart(&r, "f", nullptr, 0, 0, 1);
    // Start tags become part of the text, but the end tag "</d>" still produces an end event at
    // column 6.
    x.SetSectIgnore(true);
    const char doc[] = "a<b>c</d>";
    x.Parse(doc, sizeof doc - 1);
    x.ParseEnd();
    EXPECT_EQ(r.events, (Events{"T a<b>c@1:1:0", "E d@1:6:5", "END"}));
}

} // namespace
